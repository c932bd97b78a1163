// Presence zones with a clock: a catcher the player must keep away from for a countdown, and a trail
// of footprints left behind a walking character.
#pragma once

#include <string>

#include "engine/behaviour.h"
#include "engine/game_object.h"
#include "engine/ui.h"

#include "core/audio_manager.h"

namespace lifesim {

// A survival countdown on a catcher (trigger volume, solid collider or both). The countdown starts at
// `timeRemaining` (60 s) and shows in `timeText` with two decimals, written before the frame's
// decrement. Each touch by the object tagged "Player" lowers the stamina bar `Mask` by 0.2 (plus
// delta/100, so the fifth touch always empties it). While the bar is empty GameManager.onFail is
// called every frame; the first frame that begins with the countdown at or below 0 wins once (bar
// full again, `moral` and the event camera on, the Win clip through `AM`). The bar is not tied to the
// clock: touches after the win still lower it and can still lose.
class catchplayer : public Behaviour {
public:
    static constexpr float kTouchCost = 0.2f;

    bool timerIsRunning = false;
    float timeRemaining = 60;
    Ref<Text> timeText;
    Ref<Image> Mask;
    Ref<AudioManager> AM;
    Ref<GameObject> progresBarr;
    Ref<GameObject> moral;
    Ref<GameObject> timeeText;
    bool d = false;  // the win sound has been played

    void start() override;
    void update() override;
    void on_trigger_enter(Collider& other) override;
    void on_collision_enter(Collision& collision) override;
    static void describe(ClassBuilder<catchplayer>& c);

private:
    void touched(const GameObject& other);
    std::string label_;  // reused every frame
};

// Leaves footprints: 10 seconds after it starts, and then every 3 seconds for as long as it lives,
// `myf` places a copy of `footprint` at `feetposition` (read at that moment) turned like `feetrot`,
// and removes the copy 10 seconds later, so at most four lie on the ground at once. `playerin` tracks
// whether the player stands in this object's trigger volume; the trail does not depend on it.
class footstepsinitiate : public Behaviour {
public:
    static constexpr float kFirstStep = 10, kStepPeriod = 3, kLifetime = 10;

    TemplateRef footprint;
    Ref<GameObject> feetposition;
    Ref<GameObject> feetrot;
    bool playerin = false;

    // Spawns one footprint.
    void myf();

    void start() override;
    void on_trigger_enter(Collider& other) override;
    void on_trigger_exit(Collider& other) override;
    static void describe(ClassBuilder<footstepsinitiate>& c);
};

}  // namespace lifesim
