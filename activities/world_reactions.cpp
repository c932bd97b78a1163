#include "activities/world_reactions.h"

#include "engine/log.h"
#include "engine/registry.h"
#include "frontend/levelmanager.h"

namespace lifesim {

void lvl::awake() {
    const int32_t number = UseMyKey ? key : levelmanager::GetLevel();
    if (number < 1 || static_cast<size_t>(number) > lvls.size()) {
        // No such entry: the scene plays without level content, which a player would not understand.
        std::string known;
        for (size_t i = 1; i <= lvls.size(); ++i) known += (i > 1 ? ", " : "") + std::to_string(i);
        log::warning("lvl: there is no level " + std::to_string(number) +
                     (known.empty() ? std::string(" (no levels are listed)") : " (levels: " + known + ")"));
        return;
    }
    GameObject& entry = lvls[static_cast<size_t>(number - 1)].get();
    if (!UseMyKey) log::info(entry.name());
    entry.set_active(true);
}

void lvl::describe(ClassBuilder<lvl>& c) {
    c.field("lvls", &lvl::lvls).field("UseMyKey", &lvl::UseMyKey).field("key", &lvl::key);
}

}  // namespace lifesim
