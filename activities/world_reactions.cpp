#include "activities/world_reactions.h"

#include "engine/log.h"
#include "engine/registry.h"
#include "engine/scene_check.h"

#include "core/level_manager.h"
#include "frontend/levelmanager.h"

namespace lifesim {

void lvl::awake() {
    const int32_t number = UseMyKey ? key : levelmanager::GetLevel();
    if (number < 1 || static_cast<size_t>(number) > lvls.size()) return;  // no such entry
    GameObject& entry = lvls[static_cast<size_t>(number - 1)].get();
    if (!UseMyKey) log::info(entry.name());
    entry.set_active(true);
}

void lvl::describe(ClassBuilder<lvl>& c) {
    c.field("lvls", &lvl::lvls)
        .field("UseMyKey", &lvl::UseMyKey)
        .field("key", &lvl::key)
        .check(&lvl::check_wiring);
}

// Each level entry holds its own level manager somewhere below it; an entry without one switches on
// content that nothing plays.
void lvl::check_wiring(const lvl& l, WiringCheck& w) {
    for (size_t i = 0; i < l.lvls.size(); ++i) {
        GameObject* entry = w.target(l.lvls[i]);
        if (!entry) {
            w.warning("level entry " + std::to_string(i + 1) + " of \"lvls\" is empty");
        } else if (!WiringCheck::find_below(*entry, class_of<LevelManager>())) {
            w.warning("level entry " + std::to_string(i + 1) + " (\"" + entry->path() +
                      "\") has no LevelManager under it");
        }
    }
}

}  // namespace lifesim
