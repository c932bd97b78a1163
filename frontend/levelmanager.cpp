#include "frontend/levelmanager.h"

#include <string>

#include "core/scene_names.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "engine/registry.h"

namespace lifesim {

void levelmanager::setLevel(int32_t selectedLevel) {
    if (selectedLevel > prefs().get_int(kOpenLevelKey)) return;  // still locked
    prefs().set_int(kSelectedLevelKey, selectedLevel);
    engine().scenes().load(kLoadingScene);
}

void levelmanager::UpdateLevel(int32_t levelNo) {
    if (prefs().get_int(kOpenLevelKey) >= levelNo) return;
    prefs().set_int(kOpenLevelKey, levelNo);
    log::info(std::to_string(levelNo));
}

int32_t levelmanager::GetLevel() { return prefs().get_int(kSelectedLevelKey); }

void levelmanager::describe(ClassBuilder<levelmanager>&) {}

}  // namespace lifesim
