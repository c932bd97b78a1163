// The level rig of tests/core (game manager, HUD, sounds, level manager, player) plus helpers the
// activity tests share: characters whose animators know the activities' parameters, and the end of
// the level as the player sees it.
#pragma once

#include <string>
#include <vector>

#include "engine/animator.h"
#include "engine/render_components.h"

#include "core/level_fixture.h"

namespace lifesim::test {

class ActivityTest : public LevelTest {
protected:
    // A character whose animator has these parameters (triggers unless named in `bools`).
    Animator& character(const char* name, std::initializer_list<const char*> triggers,
                        std::initializer_list<const char*> bools = {}) {
        // Built inactive: the controller is compiled when the animator wakes.
        GameObject& o = w().create(name);
        o.set_active(false);
        Animator& an = o.add_component<Animator>();
        for (const char* t : triggers)
            an.controller.parameters.push_back({t, AnimatorParameterType::Trigger});
        for (const char* b : bools) an.controller.parameters.push_back({b, AnimatorParameterType::Bool});
        an.controller.layers.push_back(layer("Base", {"Idle"}));
        o.set_active(true);
        return an;
    }
    static AnimatorLayer layer(std::string name, std::initializer_list<const char*> states) {
        AnimatorLayer l;
        l.name = std::move(name);
        for (const char* n : states) {
            AnimatorState st;
            st.name = n;
            l.states.push_back(st);
        }
        return l;
    }
    static Material material(std::string name) {
        Material m;
        m.name = std::move(name);
        return m;
    }
    // Clears every trigger, so the next check sees only what was set since.
    static void clear(Animator& an, std::initializer_list<const char*> triggers) {
        for (const char* t : triggers) an.reset_trigger(t);
    }
    // The end popups show 2 s after the report.
    bool won() const { return hud->LevelUpPopup->active_self(); }
    bool lost() const { return hud->LevelFailPopup->active_self(); }
    // Every success or failure report asks for an interstitial.
    int reports() const { return ads.shown; }
    bool controls_shown() const { return hud->PlayerControls->enabled(); }
};

}  // namespace lifesim::test
