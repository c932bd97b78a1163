/*
 * Keeps the player's traffic and detail choices as integer preferences and turns level objects and
 * control tips on or off to match. trafficonoff writes the preferences from the menu and
 * trafficiniffmain reads them in its start(). The preferences are all the two share, so a later
 * change is applied only when a trafficiniffmain starts again. controlinstructions picks at most
 * one tip in start(), then follows the HUD in update(), while close() stores a mark for the level
 * that later starts check first.
 */
#include "frontend/settings.h"

#include <string>

#include "engine/controls.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "engine/registry.h"

#include "core/hud_popup_manager.h"
#include "core/level_manager.h"
#include "frontend/levelmanager.h"

namespace lifesim {

// --- trafficonoff ----------------------------------------------------------------------------

// The panel starts from the player's stored choices and shows them; it never resets them, so a
// visit of the menu keeps what the player chose for the levels.
void trafficonoff::start() {
    insatnce = this;
    // Only a stored 1 counts as on; any other number is mirrored as 0. Exactly one of o and f is
    // therefore shown, and the same holds for deton and detoff.
    trafficonofff = prefs().get_int(kTrafficKey) == 1 ? 1 : 0;
    lowhigh = prefs().get_int(kDensityKey);
    details = prefs().get_int(kDetailKey) == 1 ? 1 : 0;
    o->set_active(trafficonofff == 0);
    f->set_active(trafficonofff == 1);
    deton->set_active(details == 0);
    detoff->set_active(details == 1);
}

void trafficonoff::trafic() { t->set_active(true); }

// Traffic is stored as on before a density is picked. If the popup is left unanswered, the
// previously stored density stays in force.
void trafficonoff::traficon() {
    t->set_active(false);
    o->set_active(false);
    lowhighpopup->set_active(true);
    f->set_active(true);
    trafficonofff = 1;
    prefs().set_int(kTrafficKey, 1);
}

// The density preference is left alone, so turning traffic on again starts from the last one
// chosen.
void trafficonoff::traficoff() {
    t->set_active(false);
    f->set_active(false);
    o->set_active(true);
    trafficonofff = 0;
    prefs().set_int(kTrafficKey, 0);
}

void trafficonoff::lowtrafic() { set_density(kLowDensity); }
void trafficonoff::hightrafic() { set_density(kHighDensity); }
void trafficonoff::traficmedium() { set_density(kMediumDensity); }

// Common end of the three density operations: it closes the popup that traficon() opened and keeps
// the mirror and the preference equal. For example, traficmedium() passes 2, so both lowhigh and
// "lh" become 2.
void trafficonoff::set_density(int32_t density) {
    lowhighpopup->set_active(false);
    lowhigh = density;
    prefs().set_int(kDensityKey, density);
}

void trafficonoff::detailon() {
    detoff->set_active(true);
    deton->set_active(false);
    // A detail choice also closes the traffic choice panel, in case trafic() left it open.
    t->set_active(false);
    details = 1;
    prefs().set_int(kDetailKey, 1);
}

void trafficonoff::detailoff() {
    detoff->set_active(false);
    deton->set_active(true);
    t->set_active(false);
    details = 0;
    prefs().set_int(kDetailKey, 0);
}

// Scene data refers to fields and operations by these strings, so their spelling must stay in step
// with the scenes. set_density() is not registered; it is reached through the three density
// operations.
void trafficonoff::describe(ClassBuilder<trafficonoff>& c) {
    c.field("trafficonofff", &trafficonoff::trafficonofff)
        .field("lowhigh", &trafficonoff::lowhigh)
        .field("details", &trafficonoff::details)
        .field("o", &trafficonoff::o)
        .field("f", &trafficonoff::f)
        .field("t", &trafficonoff::t)
        .field("lowhighpopup", &trafficonoff::lowhighpopup)
        .field("deton", &trafficonoff::deton)
        .field("detoff", &trafficonoff::detoff)
        .op("trafic", &trafficonoff::trafic)
        .op("traficon", &trafficonoff::traficon)
        .op("traficoff", &trafficonoff::traficoff)
        .op("lowtrafic", &trafficonoff::lowtrafic)
        .op("hightrafic", &trafficonoff::hightrafic)
        .op("traficmedium", &trafficonoff::traficmedium)
        .op("detailon", &trafficonoff::detailon)
        .op("detailoff", &trafficonoff::detailoff);
}

// --- trafficiniffmain ------------------------------------------------------------------------

void trafficiniffmain::start() {
    const int32_t traffic = prefs().get_int(kTrafficKey);
    const int32_t density = prefs().get_int(kDensityKey);
    const int32_t detail = prefs().get_int(kDetailKey);
    log::info(std::to_string(density));

    // A value other than 0 or 1 matches neither branch and leaves the groups as the scene has
    // them. The detail checks below work the same way.
    if (traffic == 0) {
        traffic1->set_active(false);
        trafficcont->set_active(false);
    }
    if (traffic == 1) {
        traffic1->set_active(true);
        // The density numbers do not rise with the amount of traffic (medium is 2, high is 1), so
        // compare them for equality, not by range. With density 2, trafficcont is cycled and
        // halftrafic1 turned on, while halftrafic2 keeps its scene state.
        if (density == kLowDensity) trafficcont->set_active(false);
        if (density == kMediumDensity) {
            // Off and on again: the group's behaviours go through their disable and enable steps.
            trafficcont->set_active(false);
            trafficcont->set_active(true);
            for (Ref<GameObject>& group : halftrafic1) group->set_active(true);
        }
        if (density == kHighDensity) {
            for (Ref<GameObject>& group : halftrafic1) group->set_active(true);
            for (Ref<GameObject>& group : halftrafic2) group->set_active(true);
        }
    }

    if (detail == 0) {
        obj1->set_active(false);
        obj2->set_active(false);
        obj3->set_active(false);
        obj4->set_active(false);
    }
    // Only obj1 and obj2 follow the setting; obj3 and obj4 are switched off for both values.
    if (detail == 1) {
        obj1->set_active(true);
        obj2->set_active(true);
        obj3->set_active(false);
        obj4->set_active(false);
    }
}

void trafficiniffmain::describe(ClassBuilder<trafficiniffmain>& c) {
    c.field("traffic1", &trafficiniffmain::traffic1)
        .field("trafficcont", &trafficiniffmain::trafficcont)
        .field("obj1", &trafficiniffmain::obj1)
        .field("obj2", &trafficiniffmain::obj2)
        .field("obj3", &trafficiniffmain::obj3)
        .field("obj4", &trafficiniffmain::obj4)
        .field("halftrafic1", &trafficiniffmain::halftrafic1)
        .field("halftrafic2", &trafficiniffmain::halftrafic2);
}

// --- controlinstructions ---------------------------------------------------------------------

std::string controlinstructions::closed_key(int32_t level) { return "tip" + std::to_string(level); }

// Tips that do not resolve are skipped, so a scene need not set all four. The key must be built as
// in start() for the mark to be found: closing on level 3 stores 1 under "tip3".
void controlinstructions::close() {
    for (Ref<GameObject>* tip : {&btncontrol, &staering, &tiltcont, &walking})
        if (GameObject* o = tip->try_get()) o->set_active(false);
    prefs().set_int(closed_key(levelmanager::GetLevel()), 1);
}

void controlinstructions::start() {
    if (prefs().get_int(closed_key(levelmanager::GetLevel())) == 1) return;  // closed before
    // The level's start mode is scene data, readable before the level manager starts.
    if (walking) {
        // Each lookup may come back empty. In that case, or when the level does not start on foot,
        // control falls through to the tip for the driving mode.
        const GameObject* holder = world().find_with_tag("LevelManager").try_get();
        const LevelManager* lm = holder ? holder->get_component<LevelManager>().try_get() : nullptr;
        if (lm && lm->PlayerStartState == PlayerState::onFoot) {
            walking->set_active(true);
            return;
        }
    }
    switch (controls::mobile_control_mode()) {
        case controls::TouchButtons:
            btncontrol->set_active(true);
            break;
        case controls::Tilt:
            tiltcont->set_active(true);
            break;
        case controls::SteeringWheel:
            staering->set_active(true);
            break;
        default:
            break;  // the joystick has no instructions
    }
}

void controlinstructions::update() {
    if (!canvas_) {
        canvas_ = game_object().get_component<Canvas>();
        // The search is repeated on each update until a canvas is found, then the result is kept.
        if (!canvas_) return;  // a tip without its own canvas is always drawn
    }
    const HUD_PopupManager* hud = HUD_PopupManager::Instance.try_get();
    if (!hud) return;
    const Canvas* walking_controls = hud->PlayerControls.try_get();
    const Canvas* driving_controls = hud->VehicleCanvas.try_get();
    const bool controls_up = (walking_controls && ui_visible(walking_controls->game_object())) ||
                             (driving_controls && ui_visible(driving_controls->game_object()));
    // Only the canvas is switched, and only on a change. The tips' own active states stay as
    // start() or close() left them, so a closed tip does not return with the controls.
    if (canvas_->enabled() != controls_up) canvas_->set_enabled(controls_up);
}

void controlinstructions::describe(ClassBuilder<controlinstructions>& c) {
    c.field("btncontrol", &controlinstructions::btncontrol)
        .field("staering", &controlinstructions::staering)
        .field("tiltcont", &controlinstructions::tiltcont)
        .field("walking", &controlinstructions::walking)
        .op("close", &controlinstructions::close);
}

// --- forbtnslidercheck -----------------------------------------------------------------------

void forbtnslidercheck::start() { HUD_PopupManager::Instance->onhideControl(); }

// There is nothing to register: the class only acts in start(), which needs
// HUD_PopupManager::Instance to be set by then.
void forbtnslidercheck::describe(ClassBuilder<forbtnslidercheck>&) {}

}  // namespace lifesim
