/*
 * Keeps the player's progress in the preferences and paints the level select buttons from it. The
 * static functions read and write the open level, the selected level and the star ratings without
 * an instance. start() creates the two progress keys on a first run before it reads them, then
 * combines the open level with the level catalog to choose each button's look. A press goes
 * through setupLevel() to setLevel(), which repeats both tests, so the painted look is not what
 * keeps a level shut.
 */
#include "frontend/levelmanager.h"

#include <string>

#include "engine/animator.h"
#include "engine/engine.h"
#include "engine/input.h"
#include "engine/log.h"
#include "engine/registry.h"
#include "engine/ui.h"

#include "core/scene_names.h"
#include "frontend/level_catalog.h"

namespace lifesim {

namespace {

// "★★☆" on the button's "Stars" label; hidden when the level has no rating.
void paint_stars(GameObject& button, int32_t stars) {
    Ref<GameObject> holder = button.find("Stars");
    if (!holder) return;
    Ref<Text> label = holder->get_component<Text>();
    if (!label) return;
    // A rating of 0 hides the whole holder, so an open level not yet rated shows no row of empty
    // stars.
    holder->set_active(stars > 0);
    std::string s;
    for (int32_t k = 0; k < 3; ++k) s += k < stars ? "\u2605" : "\u2606";
    label->text = s;
}

// The caption of a level the game does not have yet: shown on the button's "Soon" child.
void paint_coming_soon(GameObject& button) {
    if (Ref<GameObject> soon = button.find("Soon")) soon->set_active(true);
}

}  // namespace

// With "openlevel" at 3, level 3 passes the first test and level 4 returns. The content test
// applies from 1 up, because is_playable() refuses every lower number.
void levelmanager::setLevel(int32_t selectedLevel) {
    if (selectedLevel > prefs().get_int(kOpenLevelKey)) return;  // still locked
    // A level with no content would load the level scene with nothing to play.
    if (selectedLevel >= 1 && !level_catalog::is_playable(selectedLevel)) {
        log::info("level " + std::to_string(selectedLevel) + " is not ready yet");
        return;
    }
    // The selection is written before the scene change, so GetLevel() already returns it to
    // whatever runs in the next scene.
    prefs().set_int(kSelectedLevelKey, selectedLevel);
    engine().scenes().load(kLoadingScene);
}

void levelmanager::UpdateLevel(int32_t levelNo) {
    if (prefs().get_int(kOpenLevelKey) >= levelNo) return;
    prefs().set_int(kOpenLevelKey, levelNo);
    log::info(std::to_string(levelNo));
}

int32_t levelmanager::GetLevel() { return prefs().get_int(kSelectedLevelKey); }

std::string levelmanager::best_stars_key(int32_t levelNo) { return "stars" + std::to_string(levelNo); }

int32_t levelmanager::BestStars(int32_t levelNo) { return prefs().get_int(best_stars_key(levelNo)); }

void levelmanager::RecordStars(int32_t levelNo, int32_t stars) {
    // With 2 stars kept, 1 and 2 return here and 3 is written. A missing rating reads as 0, so a
    // result of 0 stars never creates a key.
    if (stars < 0 || stars > 3 || stars <= BestStars(levelNo)) return;
    prefs().set_int(best_stars_key(levelNo), stars);
}

void levelmanager::back() {
    engine().scenes().load(kMenuScene);
}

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
        // Children count from 0, so with level 2 selected this is child 2, the button of level 3.
        // The test for a negative level stops the cast from turning it into a huge index, and the
        // null test covers a selection with no button after it.
        if (GameObject* next = container->child(size_t(level))) {
            if (Ref<Animator> anim = next->get_component<Animator>()) anim->set_enabled(true);
        }
    }

    // Read after the first-run block, so a new player gets 1 here and the first button can be
    // painted open.
    const int32_t open = prefs().get_int(kOpenLevelKey);
    const size_t count = container->child_count();
    for (size_t i = 0; i < count; ++i) {
        GameObject& button = *container->child(i);
        Ref<Image> face{"Image on a level button"};
        face = button.get_component<Image>();
        const int32_t number = int32_t(i) + 1;
        const bool ready = level_catalog::is_playable(number);
        // Index i is level i + 1, so i < open means the level is at most "openlevel": with 3 open,
        // indexes 0 to 2 pass. The signed cast keeps a negative stored value from comparing as a
        // huge unsigned one.
        if (int64_t(i) < open && ready) {
            if (i < levelIcons.size()) face->set_sprite(levelIcons[i].name);
            paint_stars(button, BestStars(number));
        } else {
            // A level that has content but is still locked gets the lock picture without the
            // caption.
            if (!ready) paint_coming_soon(button);
            // The picture lists may be shorter than the row of buttons; a button beyond the end
            // keeps the picture it has.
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
        .op("setupLevel", &levelmanager::setupLevel)
        .op("back", &levelmanager::back);
}

}  // namespace lifesim
