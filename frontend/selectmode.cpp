/*
 * Stores the chosen difficulty and keeps one selectmode reachable through `instance` across scene
 * changes. The first one started on a non-persistent object creates a persistent keeper, and
 * on_destroy() passes the speed and the instance to it.
 */
#include "frontend/selectmode.h"

#include "engine/engine.h"
#include "engine/log.h"
#include "engine/registry.h"

#include "core/scene_names.h"

namespace lifesim {

void selectmode::start() {
    speed = prefs().get_int(kDifficultyKey);
    if (is_keeper_) return;
    instance = this;
    if (!keeper_ && !game_object().persistent()) {
        GameObject& o = world().create(kKeeperName);
        o.set_persistent(true);
        selectmode& k = o.add_component<selectmode>();
        // start() reads this flag, so it must be set before the keeper's own start() runs, or the
        // keeper would take the instance.
        k.is_keeper_ = true;
        keeper_ = &k;
    }
}

// The instance is going with its scene: hand it to the keeper, which carries the same difficulty on.
void selectmode::on_destroy() {
    // If a newer selectmode has already taken the instance, there is nothing to hand over.
    if (instance.try_get() != this) return;
    selectmode* k = keeper_.try_get();
    if (!k || k == this) return;
    k->speed = speed;
    instance = k;
}

void selectmode::easy() {
    log::info("clicked");
    choose(kEasy);
}

void selectmode::medium() { choose(kMedium); }

void selectmode::difficult() { choose(kDifficult); }

void selectmode::choose(int32_t difficulty) {
    speed = difficulty;
    prefs().set_int(kDifficultyKey, difficulty);
    engine().scenes().load(kLoadingScene);
}

void selectmode::describe(ClassBuilder<selectmode>& c) {
    c.field("speed", &selectmode::speed)
        .op("easy", &selectmode::easy)
        .op("medium", &selectmode::medium)
        .op("difficult", &selectmode::difficult);
}

}  // namespace lifesim
