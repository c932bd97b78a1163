// Choice-driven activities (sorting objects into categories, placing them in order, the bath routine,
// the stranger-safety lesson, calling the police) and the level's teleport points. The scene binds
// their public operations to buttons and drop slots; no game code calls them.
//
// Sections: [Sorting] [Ordering] [Bath] [Stranger lesson] [Police call] [Teleport point]
#pragma once

#include <cstdint>
#include <vector>

#include "engine/behaviour.h"
#include "engine/game_object.h"
#include "engine/ui.h"

#include "core/audio_manager.h"

namespace lifesim {

class GameManager;
class LevelManager;

// =============================================================================================
// [Sorting]
// =============================================================================================

// Presents `Draggables` one at a time, in an order drawn on start (a permutation of 1..N kept in
// `list`), for the player to place in the right category (Slotted) or a wrong one (NotSlotted, the
// same object stays). Eight right placements win, two wrong ones lose: the checks run every frame,
// so onSuccess / onFail repeat while they hold. Placing the last object completes the activity,
// which switches its own object off; the end checks run once more first, so the placement that
// completes the activity can still win it.
class ClassificationActivity : public Behaviour {
public:
    static constexpr int32_t kRightToWin = 8, kWrongToLose = 2;

    Ref<AudioManager> AM;
    Ref<GameObject> RightImage;
    Ref<GameObject> wrongimage;
    Ref<GameManager> gm;
    std::vector<Ref<GameObject>> Draggables;
    Ref<Button> TaptoStart;
    int32_t RightDecisions = 0;
    int32_t WrongDecision = 0;
    int32_t Rand = 0;
    int32_t currentIndex = 0;
    std::vector<int32_t> list;
    bool d = false;  // the lose sound has been played
    bool e = false;  // the win sound has been played

    void TaptooStart();
    void Slotted();
    void NotSlotted();
    // Logs "<name> is completed" and switches its own object off.
    void ActivityCompleted();

    void start() override;
    void update() override;
    static void describe(ClassBuilder<ClassificationActivity>& c);

private:
    void check_end();
    GameObject* draggable(int32_t number) const;  // 1-based; nullptr when out of range
    Sequence NewActivity();
    Sequence rightco();
    Sequence wrongco();
};

// =============================================================================================
// [Ordering]
// =============================================================================================

// Stages (`Order`) shown one after the other, each needing `OrderSlotLength` right placements;
// wrong placements are counted and change nothing. After the last stage `NextObject` is shown and
// the activity switches its own object off. It reports nothing to the level.
class PlaceInOrder : public Behaviour {
public:
    std::vector<Ref<GameObject>> Order;
    int32_t OrderSlotLength = 0;
    Ref<Button> TaptoStart;
    Ref<GameObject> NextObject;
    int32_t RightDecisions = 0;
    int32_t WrongDecision = 0;
    int32_t currentIndex = 0;  // right placements in the current stage
    int32_t OrderIndex = 0;    // the current stage

    void TaptooStart();
    void Slotted();
    void NotSlotted();
    void ActivityCompleted();

    void start() override;
    static void describe(ClassBuilder<PlaceInOrder>& c);

private:
    Sequence NewActivity();
};

// =============================================================================================
// [Bath]
// =============================================================================================

// The bath in a fixed order, one handler for the three item buttons: `checker` is the step (0
// shampoo, 1 soap, 2 towel, then back to 0). Every frame only the button of the current step is
// pressable; at step 0 that is the shampoo button, so a finished round can always start again.
class OnclickBoutton : public Behaviour {
public:
    Ref<GameObject> Soap;
    Ref<GameObject> Shampo;
    Ref<GameObject> Towel;
    Ref<GameObject> BtnMenuPanel;
    Ref<GameObject> SoapBtn;
    Ref<GameObject> ShampoBtn;
    Ref<GameObject> TowelBtn;
    float checker = 0;
    static inline Ref<OnclickBoutton> InstanceClick{"OnclickBoutton.InstanceClick"};

    // Picks the item of the current step; a step that is not 0, 1 or 2 does nothing.
    void Onclick1();
    void PickShmpo();  // "pick" logged, shampoo shown, menu hidden, step 1
    void PickSoap();   // shampoo hidden, soap shown, menu hidden, step 2
    void PickTowel();  // towel shown, menu hidden, step 0

    void start() override;
    void update() override;
    static void describe(ClassBuilder<OnclickBoutton>& c);
};

// =============================================================================================
// [Stranger lesson]
// =============================================================================================

// Near a suspicious person: `btn` shows while the player is in the trigger volume; the right choice
// shows the moral, switches on the level's event camera and wins, the wrong one loses. Tipp shows
// `Tip` for 10 seconds (each call its own 10 seconds).
class pedofilesidentify : public Behaviour {
public:
    static constexpr float kTipSeconds = 10;

    Ref<Button> btn;
    Ref<GameObject> Tip;
    Ref<GameObject> canvass;
    Ref<GameObject> moralimage;

    void wrongbtn();
    void rightbtn();
    void Tipp();

    void start() override;
    void on_trigger_enter(Collider& other) override;
    void on_trigger_exit(Collider& other) override;
    static void describe(ClassBuilder<pedofilesidentify>& c);

private:
    Sequence mytipp();
};

// =============================================================================================
// [Police call]
// =============================================================================================

// `policebtn` shows while the player is in the trigger volume. policesound() calls the police: the
// music gives way to the siren, and 3 seconds later the person runs off (the level timer stops),
// 3 more the player dances ("SkiDanceLoop"), 3 more the moral shows and the level is won.
class followeroff : public Behaviour {
public:
    static constexpr float kStepSeconds = 3;

    Ref<Button> policebtn;
    Ref<GameObject> policesoundobj;
    Ref<GameObject> gameplaymusic;
    Ref<GameObject> pedosit;
    Ref<GameObject> pedorun;
    Ref<GameObject> myplayer;
    Ref<GameObject> moral;

    void policesound();

    void on_trigger_enter(Collider& other) override;
    void on_trigger_exit(Collider& other) override;
    static void describe(ClassBuilder<followeroff>& c);

private:
    Sequence pedorunn();
};

// =============================================================================================
// [Teleport point]
// =============================================================================================

// When the player enters its trigger volume: the screen covers (1 s), half a second later the player
// stands at `TargetLocation` and the surroundings swap (`OldEnv` / `NewEnv`, whichever is on goes
// off), half a second later the next teleport point is switched on, and the screen uncovers (1 s).
// Teleport points are siblings, the live one first: each use switches on the one after it and
// removes itself; the last one stays and teleports every time.
class Transponder : public Behaviour {
public:
    static constexpr float kFadeSeconds = 1, kHalfWait = 0.5f;

    Ref<GameObject> TargetLocation;
    Ref<LevelManager> LM;  // run time, found on start
    Ref<GameObject> OldEnv;
    Ref<GameObject> NewEnv;

    // Switches on the next sibling and removes this point, when there is a next sibling.
    void ActivateNext();

    void start() override;
    void on_trigger_enter(Collider& other) override;
    static void describe(ClassBuilder<Transponder>& c);

private:
    Sequence Transpond(Ref<GameObject> body);
};

}  // namespace lifesim
