/*
 * Ties the string name of each level behaviour to its C++ type and to the static describe function
 * that lists the type's fields and operations. One function does all of it, writing to the single
 * Registry that Registry::get() returns, and it keeps no state of its own. It has to run before
 * anything asks the registry for one of these classes by name. The entries are grouped by the
 * activity header they belong to only loosely, so an include may serve several blocks.
 */
#include "activities/activity_classes.h"

#include "engine/registry.h"

#include "activities/exercise_routines.h"
#include "activities/inventory.h"
#include "activities/level_panels.h"
#include "activities/npc_activities.h"
#include "activities/sorting_tasks.h"
#include "activities/timed_zones.h"
#include "activities/vehicle_tasks.h"
#include "activities/world_reactions.h"

namespace lifesim {

// To add a behaviour, include the header that declares it, give the class a static describe taking
// a ClassBuilder of its own type, and add one entry here. A class without an entry still compiles,
// but it cannot be found by name.
void register_activity_classes() {
    Registry& r = Registry::get();
    // The string is the lookup key and repeats the spelling of the type. A typo in the type is
    // normally caught by the compiler, whereas a typo in the string still builds and only shows
    // when the name is looked up.
    r.add<lvl>("lvl", &lvl::describe);
    // Timed presence zones.
    r.add<catchplayer>("catchplayer", &catchplayer::describe);
    r.add<footstepsinitiate>("footstepsinitiate", &footstepsinitiate::describe);
    // Classroom and walking characters.
    r.add<NM_MoveToDes>("NM_MoveToDes", &NM_MoveToDes::describe);
    r.add<NM_Patrol>("NM_Patrol", &NM_Patrol::describe);
    r.add<patrol>("patrol", &patrol::describe);
    r.add<startNavmesh>("startNavmesh", &startNavmesh::describe);
    r.add<teachercaught>("teachercaught", &teachercaught::describe);
    r.add<teachercaught11>("teachercaught11", &teachercaught11::describe);
    r.add<Lvl3scr>("Lvl3scr", &Lvl3scr::describe);
    r.add<teacheranim>("teacheranim", &teacheranim::describe);
    // Sorting tasks, lessons and teleporters.
    r.add<ClassificationActivity>("ClassificationActivity", &ClassificationActivity::describe);
    r.add<PlaceInOrder>("PlaceInOrder", &PlaceInOrder::describe);
    r.add<OnclickBoutton>("OnclickBoutton", &OnclickBoutton::describe);
    r.add<pedofilesidentify>("pedofilesidentify", &pedofilesidentify::describe);
    r.add<followeroff>("followeroff", &followeroff::describe);
    r.add<Transponder>("Transponder", &Transponder::describe);
    // World reactions.
    r.add<Lvl4scr>("Lvl4scr", &Lvl4scr::describe);
    r.add<stop_kids>("stop_kids", &stop_kids::describe);
    r.add<Bullet>("Bullet", &Bullet::describe);
    r.add<elevator>("elevator", &elevator::describe);
    r.add<playerdetection>("playerdetection", &playerdetection::describe);

    // Vehicle tasks. The parking spot's frame step runs after the damage bar's (a wrecked truck
    // empties the parking bar before the spot reads it).
    r.add<parkhere>("parkhere", &parkhere::describe);
    r.add<truckhealth>("truckhealth", &truckhealth::describe);
    r.add<parkhere1>("parkhere1", &parkhere1::describe);
    r.add<truckload>("truckload", &truckload::describe);
    r.add<collisionchase>("collisionchase", &collisionchase::describe);
    r.add<RaceDestination>("RaceDestination", &RaceDestination::describe);
    r.add<rigi>("rigi", &rigi::describe);
    r.add<carstop>("carstop", &carstop::describe);
    r.add<cardrag>("cardrag", &cardrag::describe);
    r.add<drag0>("drag0", &drag0::describe);
    r.add<balon>("balon", &balon::describe);
    r.add<tyrebrust>("tyrebrust", &tyrebrust::describe);
    r.add<fuel>("fuel", &fuel::describe);
    r.add<fuelbar>("fuelbar", &fuelbar::describe);
    r.add<nextvehiclesc>("nextvehiclesc", &nextvehiclesc::describe);
    // The quest classes below depend on this one at run time: bloodbowldrop and lastmission reach
    // it through the static inventory::instamce, which inventory::start sets. A scene that uses
    // them therefore needs a started inventory as well.
    r.add<inventory>("inventory", &inventory::describe);
    r.add<firstaidgive>("firstaidgive", &firstaidgive::describe);
    r.add<fuseplce>("fuseplce", &fuseplce::describe);
    // This is the trigger class. inventory has an operation with the same name, which its own
    // describe registers, so the two do not clash.
    r.add<bloodbowldrop>("bloodbowldrop", &bloodbowldrop::describe);
    r.add<lastmission>("lastmission", &lastmission::describe);
    r.add<itemson>("itemson", &itemson::describe);
    r.add<envchange>("envchange", &envchange::describe);
    r.add<changeenv>("changeenv", &changeenv::describe);
    r.add<fail>("fail", &fail::describe);
    // Exercise routines
    r.add<joging>("joging", &joging::describe);
    r.add<gyn>("gyn", &gyn::describe);
    // Works beside gyn but keeps its own pressed flag and reports a release directly to
    // GameManager::Instance.
    r.add<btnjog>("btnjog", &btnjog::describe);
    r.add<forcePT>("forcePT", &forcePT::describe);
    r.add<levelthingsworking>("levelthingsworking", &levelthingsworking::describe);
    // World reactions of the gym, the park and the party; house, sky and clothes switches
    r.add<rotate>("rotate", &rotate::describe);
    // Differs from the entry before it only in the case of the first letter. They are two types
    // with two keys, so names must be compared with case intact.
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
    // Funfair reactions: the cage, the level-won marker and the controls switches
    r.add<cageon>("cageon", &cageon::describe);
    r.add<levelcomp>("levelcomp", &levelcomp::describe);
    r.add<controloff>("controloff", &controloff::describe);
    r.add<offcontroll>("offcontroll", &offcontroll::describe);
    r.add<bath>("bath", &bath::describe);
    r.add<cameraplaychk>("cameraplaychk", &cameraplaychk::describe);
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
