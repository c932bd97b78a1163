#include "activities/world_reactions.h"

#include "engine/log.h"
#include "engine/registry.h"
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
    c.field("lvls", &lvl::lvls).field("UseMyKey", &lvl::UseMyKey).field("key", &lvl::key);
}

}  // namespace lifesim
