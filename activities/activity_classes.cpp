#include "activities/activity_classes.h"

#include "engine/registry.h"

#include "activities/exercise_routines.h"
#include "activities/level_panels.h"
#include "activities/world_reactions.h"

namespace lifesim {

void register_activity_classes() {
    Registry& r = Registry::get();
    r.add<lvl>("lvl", &lvl::describe);
    // Exercise routines
    r.add<joging>("joging", &joging::describe);
    r.add<gyn>("gyn", &gyn::describe);
    r.add<btnjog>("btnjog", &btnjog::describe);
    r.add<forcePT>("forcePT", &forcePT::describe);
    r.add<levelthingsworking>("levelthingsworking", &levelthingsworking::describe);
    // World reactions of the gym, the park and the party; house, sky and clothes switches
    r.add<rotate>("rotate", &rotate::describe);
    r.add<Rotate>("Rotate", &Rotate::describe);
    r.add<CameraFollow>("CameraFollow", &CameraFollow::describe);
    r.add<ballcol>("ballcol", &ballcol::describe);
    r.add<ballmove>("ballmove", &ballmove::describe);
    r.add<ballroll>("ballroll", &ballroll::describe);
    r.add<bannafall>("bannafall", &bannafall::describe);
    r.add<slip>("slip", &slip::describe);
    r.add<setoff>("setoff", &setoff::describe);
    r.add<Lvl6scr>("Lvl6scr", &Lvl6scr::describe);
    r.add<revolveingg>("revolveingg", &revolveingg::describe);
    r.add<changeskybox>("changeskybox", &changeskybox::describe);
    r.add<changehouse>("changehouse", &changehouse::describe);
    r.add<lvl1scr>("lvl1scr", &lvl1scr::describe);
    r.add<cameraefectlvl1>("cameraefectlvl1", &cameraefectlvl1::describe);
    // Level panels and the dance game
    r.add<Lvl7scr>("Lvl7scr", &Lvl7scr::describe);
    r.add<gogles>("gogles", &gogles::describe);
    r.add<texturechange>("texturechange", &texturechange::describe);
    r.add<charactercanvon>("charactercanvon", &charactercanvon::describe);
    r.add<ControlObjectives>("ControlObjectives", &ControlObjectives::describe);
    r.add<ControlsShift>("ControlsShift", &ControlsShift::describe);
    r.add<textureforplayer>("textureforplayer", &textureforplayer::describe);
}

}  // namespace lifesim
