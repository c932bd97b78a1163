// Button-driven exercise routines: the yoga routine (`joging`), the gym routine with its held
// exercise (`gyn`, `btnjog`), the reaction drill (`forcePT`) and a chore's progress slider
// (`levelthingsworking`). Their public operations are bound to on-screen buttons by the scene.
//
// The tap bar of `joging` and `gyn` is an image whose fill amount (0..1) is the bar's level. It
// starts at 0.3, drains by delta/100 + 0.00005 every frame and rises by delta/100 + 0.01 per tap, so
// an untouched bar empties in about 23 s at 60 frames per second.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/animator.h"
#include "engine/behaviour.h"
#include "engine/event.h"
#include "engine/game_object.h"
#include "engine/ui.h"
#include "engine/ui_widgets.h"

namespace lifesim {

class AudioManager;
class GameManager;
class LevelManager;

// The tap bar's rule, shared by the yoga and gym routines.
struct TapBar {
    static constexpr float kStart = 0.3f;
    static constexpr double kFull = 0.95;  // compared in double precision
    static void drain(Image& bar, float delta);
    static void tap(Image& bar, float delta);
};

// Yoga with three companions. Each tap (`btn`) raises the bar and sets the pose trigger "yoga", then
// "yoga1", then "yoga" again ... on the player and the companions. Every frame, with the bar empty it
// sets "Idle" on the player, reports failure and logs "level fail"; with the bar at 0.95 or more it
// sets "Idle", reports success and logs "level clear". Both reports repeat every frame their
// condition holds; the lose and win sounds play once each.
//
// `onBarFull`: when it has calls or listeners it is invoked instead of the success report, so a
// level can go on to its next stage when the bar is full (its calls should switch this routine off,
// since it runs every frame the bar stays full). Left empty, the routine wins the level.
class joging : public Behaviour {
public:
    Ref<::lifesim::AudioManager> AM;
    Ref<GameObject> myPlayer;
    Ref<GameObject> y1, y2, y3;
    Ref<GameObject> GM;  // carries the level's GameManager
    Ref<Image> Mask;     // the tap bar
    bool a = true;       // next pose: "yoga" when set, "yoga1" when clear
    bool d = false;      // the lose sound has been played
    bool e = false;      // the win sound has been played
    Event onBarFull;

    void btn();
    void start() override;
    void update() override;
    static void describe(ClassBuilder<joging>& c);
};

// The gym routine: four warm-up taps (`gym1`..`gym4`) fill the bar and set the triggers "gym1"..
// "gym4"; the first `gym3` also fades the screen (covered for a second) and every `gym3` shows
// `weighlong`. With the bar at 0.95 or more the player goes "Idle" and `btn1` (the warm-up buttons) is
// hidden; the bar wins or loses nothing. `gym5` starts (or resumes) the 10-second hold and
// `gym5fail` ends it: ended with time left, the level is lost and `btn` and the countdown text are
// hidden; after a won hold it does nothing. The countdown shows with two decimals once `gym5` ran.
// When it reaches 0 the player goes "Idle", "Time has run out!" is logged, the level is won, the
// level's event camera switches on and the win sound plays once.
//
// `onHoldWon`: when it has calls or listeners it is invoked instead of the success report, so a
// level can follow the hold with another stage. Left empty, the hold wins the level.
class gyn : public Behaviour {
public:
    Ref<LevelManager> LM;
    float timeRemaining = 10;
    Ref<Text> timeText;
    Ref<GameManager> GM;
    Ref<Image> Mask;
    Ref<GameObject> myplayer;
    Ref<GameObject> btn;   // hidden when the hold fails
    Ref<GameObject> btn1;  // hidden once the bar is nearly full
    Ref<::lifesim::AudioManager> AM;
    Ref<GameObject> weighlong;
    bool c = true;  // the first gym3 has not yet faded
    bool a = false;
    bool timerIsRunning = false;
    bool d = false;
    Event onHoldWon;

    void gym1();
    void gym2();
    void gym3();
    void gym4();
    void gym5();
    void gym5fail();
    void start() override;
    void update() override;
    static void describe(ClassBuilder<gyn>& c);

private:
    Sequence fadee();
    void warm_up(const char* trigger);
    char shown_[32] = {};
};

// Hold timing for a held exercise: `pointerDown` sets the trigger "gym5" on `myplayer` and the
// class-wide pressed flag, `pointerUp` clears it, resets `timeMouseDown` and reports failure to the
// game manager's single instance. While pressed, every frame adds the delta to `timeMouseDown`.
class btnjog : public Behaviour {
public:
    Ref<GameObject> myplayer;
    float timeMouseDown = 0;
    static inline bool pressed = false;

    void pointerDown();
    void pointerUp();
    void update() override;
    static void describe(ClassBuilder<btnjog>& c);
};

// The reaction drill. Light-up cycles run back to back: 4 s after a cycle starts one of the four
// buttons (drawn at random) becomes pressable for 2 s, then all are unpressable and "caseK" is
// logged. A tap on a lit button (`situpss`, `pushups`, `circless`, `bellys`) sets its exercise
// trigger on every animator of `anim` and owes 10 points, paid in the first frame in which a button
// is pressable; a tap while points are owed plays nothing and adds nothing. 100 points win the level
// (reported every frame while they stay at 100) and hide `btnsss`.
class forcePT : public Behaviour {
public:
    std::vector<Ref<Animator>> anim;
    std::vector<Ref<Button>> btns;  // at least four
    bool IsActiveNot = true;
    bool a = true;
    int32_t scorevalue = 0;
    Ref<Text> score;
    Ref<GameObject> GM;  // carries the level's GameManager
    Ref<GameObject> btnsss;
    Ref<GameObject> controlss;

    void situpss();
    void pushups();
    void circless();
    void bellys();
    void clickk();
    void start() override;
    void update() override;
    static void describe(ClassBuilder<forcePT>& c);

private:
    Sequence btnchk();
    void exercise(const char* trigger, std::initializer_list<int> listeners);
    void show_score();
    char shown_[16] = {};
};

// A chore: each `starttask` advances the slider by a twentieth (hiding the controls); the twentieth
// tap (twenty 32-bit additions of 0.05 give 1.0000001) gives the controls back and hides the task
// button, the slider and the chore's animation. It reports nothing to the level.
class levelthingsworking : public Behaviour {
public:
    Ref<GameObject> workinganim;
    Ref<Button> playtask;
    Ref<Slider> slide;
    float currentValue = 0;
    bool a = true;

    void starttask();
    static void describe(ClassBuilder<levelthingsworking>& c);
};

}  // namespace lifesim
