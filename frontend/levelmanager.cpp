#include "frontend/levelmanager.h"

#include <string>

#include "engine/animator.h"
#include "engine/engine.h"
#include "engine/input.h"
#include "engine/log.h"
#include "engine/registry.h"
#include "engine/ui.h"

#include "core/scene_names.h"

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

void levelmanager::setupLevel(int32_t selectedLevel) { setLevel(selectedLevel); }

void levelmanager::start() {
    game_time().time_scale = 1;
    engine().set_orientation(ScreenOrientation::LandscapeLeft);

    // First run: level 1 is open and selected.
    if (!prefs().has_key(kOpenLevelKey)) {
        prefs().set_int(kOpenLevelKey, 1);
        prefs().set_int(kSelectedLevelKey, 1);
        log::info("doesnt have key");
    }
    level = prefs().get_int(kSelectedLevelKey);
    log::info(std::to_string(level));

    // The button at index `level` (the level after the selected one) may carry an animation.
    if (level >= 0) {
        if (GameObject* next = container->child(size_t(level))) {
            if (Ref<Animator> anim = next->get_component<Animator>()) anim->set_enabled(true);
        }
    }

    const int32_t open = prefs().get_int(kOpenLevelKey);
    const size_t count = container->child_count();
    for (size_t i = 0; i < count; ++i) {
        GameObject& button = *container->child(i);
        Ref<Image> face{"Image on a level button"};
        face = button.get_component<Image>();
        if (int64_t(i) < open) {
            if (i < levelIcons.size()) face->set_sprite(levelIcons[i].name);
        } else {
            if (i < lockImage.size()) face->set_sprite(lockImage[i].name);
            Ref<GameObject> unlockedOnly{"first child of a level button"};
            unlockedOnly = button.child(0);
            unlockedOnly->set_active(false);
        }
    }
}

void levelmanager::update() {
    if (input().get_key(Key::Escape)) engine().scenes().load(kMenuScene);
}

void levelmanager::describe(ClassBuilder<levelmanager>& c) {
    c.field("level", &levelmanager::level)
        .field("levelIcons", &levelmanager::levelIcons)
        .field("container", &levelmanager::container)
        .field("lockImage", &levelmanager::lockImage)
        .op("setupLevel", &levelmanager::setupLevel);
}

}  // namespace lifesim
