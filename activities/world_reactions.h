// Small scripted behaviours that level scenes place on their objects to react to the level being
// played.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/assets.h"
#include "engine/behaviour.h"
#include "engine/game_object.h"
#include "engine/math.h"
#include "engine/physics.h"
#include "engine/ui_layout.h"

namespace lifesim {

// Picks the content of the selected level in the single level scene: when its object is created it
// activates entry (level number - 1) of `lvls`, the level number being `key` when `UseMyKey` is set,
// else the selected level of the preferences (whose entry name it logs). A number with no entry, or
// with an empty one (a level whose content is not in the scene), activates nothing and warns.
// an empty entry, activates nothing.
class lvl : public Behaviour {
public:
    std::vector<Ref<GameObject>> lvls;
    bool UseMyKey = false;
    int32_t key = 0;

    void awake() override;
    static void describe(ClassBuilder<lvl>& c);
    static void check_wiring(const lvl& l, WiringCheck& w);
};

// ---- Classroom and crossing reactions ----------------------------------------------------------

// The flag ceremony in the yard: on start it enables the animator of `flaganimator` and, 12 seconds
// later, `win` calls onSuccess on the GameManager of `gamemanager`, whatever the player does.
class Lvl4scr : public Behaviour {
public:
    static constexpr float kCeremonySeconds = 12;

    Ref<GameObject> gamemanager;
    Ref<GameObject> flaganimator;

    void win();

    void start() override;
    static void describe(ClassBuilder<Lvl4scr>& c);
};

// Stops walkers at its trigger volume: an object tagged "ped" that enters has its NM_MoveToDes
// disabled and its animator switched to the state "HumanoidIdle". The agent itself is left alone.
class stop_kids : public Behaviour {
public:
    void on_trigger_enter(Collider& other) override;
    static void describe(ClassBuilder<stop_kids>& c);
};

// --- Driving levels: projectiles, a moving platform, obstacles that damage the truck -------------

// A projectile: removed `lifeTime` seconds after it starts, or at once when it hits a solid.
class Bullet : public Behaviour {
public:
    float lifeTime = 3;

    void start() override;
    void on_collision_enter(Collision& collision) override;
    static void describe(ClassBuilder<Bullet>& c);
};

// Moves its object towards `uppos` at 2 m/s (stopping exactly on it). On start `uppos` is placed at
// the world position (-12, -12.28, 8): the platform sinks there whatever the scene put. `downpos` is
// not read.
class elevator : public Behaviour {
public:
    Ref<GameObject> uppos;
    Ref<GameObject> downpos;

    void start() override;
    void update() override;
    static void describe(ClassBuilder<elevator>& c);
};

// An obstacle that damages the truck: a collider tagged "Player" entering it turns this object's own
// mesh to the colour `mat` and lowers the truck's damage bar (truckhealth's single instance) by 0.5.
class playerdetection : public Behaviour {
public:
    Color mat;

    void on_trigger_enter(Collider& other) override;
    static void describe(ClassBuilder<playerdetection>& c);
};

// --- Night level: the world switched to night, and the fail zone ------------------------------

// Switches the world at the start: activates `env` and deactivates `preenv` (for example the night
// sky and lights in place of the day's).
class envchange : public Behaviour {
public:
    Ref<GameObject> env, preenv;

    void start() override;
    static void describe(ClassBuilder<envchange>& c);
};

// The player (on foot or in the car) walking in switches `env1` off half a second later.
class changeenv : public Behaviour {
public:
    std::string tagname;          // not used
    Ref<GameObject> env1, env2;   // only env1 is used

    void on_trigger_enter(Collider& other) override;
    void st();
    static void describe(ClassBuilder<changeenv>& c);
};

// Logs every body that enters; a body tagged "Item" fails the level's way: shows `levelfail` and
// takes the `controls` away.
class fail : public Behaviour {
public:
    Ref<GameObject> levelfail, controls;

    void on_trigger_enter(Collider& other) override;
    static void describe(ClassBuilder<fail>& c);
};

// =============================================================================================
// Park, gym and party reactions; house, sky and clothes switches
// =============================================================================================

// Turns its object about its own up axis by `speed` degrees per second.
class rotate : public Behaviour {
public:
    int32_t speed = 0;
    void update() override;
    static void describe(ClassBuilder<rotate>& c);
};

// Takes the object's Euler angles on start, then turns it 100 degrees per second about the vertical
// axis (x and z stay as they were on start).
class Rotate : public Behaviour {
public:
    static constexpr float kDegreesPerSecond = 100;
    Vec3 angle;
    void start() override;
    void update() override;
    static void describe(ClassBuilder<Rotate>& c);
};

// Every physics step moves its object a tenth of the way towards (target x, own height,
// target z + ZOffset), so it trails the target at a constant height.
class CameraFollow : public Behaviour {
public:
    static constexpr float kFollowFraction = 0.1f;
    Ref<GameObject> target;
    float ZOffset = 0;
    void fixed_update() override;
    static void describe(ClassBuilder<CameraFollow>& c);
};

// A "banana" entering: the trigger "bana" on `ped`, the objective countdown stops, the level is won.
// Fires on every entry.
class ballcol : public Behaviour {
public:
    Ref<GameObject> ped;
    void on_trigger_enter(Collider& other) override;
    static void describe(ClassBuilder<ballcol>& c);
};

// The player pushing: the animator bool "pushball" of `myplayer` is set while a "Player" is in the
// volume and cleared when it leaves.
class ballmove : public Behaviour {
public:
    Ref<GameObject> myplayer;
    void on_trigger_enter(Collider& other) override;
    void on_trigger_exit(Collider& other) override;
    static void describe(ClassBuilder<ballmove>& c);
};

// A "banana" entering: the trigger "bana" on `ped`, `laugh` on, the level is won. Every entry.
class ballroll : public Behaviour {
public:
    Ref<GameObject> ped;
    Ref<GameObject> moral;  // nothing uses it
    Ref<GameObject> laugh;
    void on_trigger_enter(Collider& other) override;
    static void describe(ClassBuilder<ballroll>& c);
};

// The first "banana" entering: the trigger "bana" on `myPlayer`, the event camera on, the level won,
// the success sound object on. It never fires again.
class bannafall : public Behaviour {
public:
    Ref<GameObject> myPlayer;
    Ref<GameObject> sucesssound;
    bool a = false;
    Ref<GameObject> evcam;
    void on_trigger_enter(Collider& other) override;
    static void describe(ClassBuilder<bannafall>& c);
};

// A "b" entering swaps the walking character for the slipping one.
class slip : public Behaviour {
public:
    Ref<GameObject> sliperplayer;
    Ref<GameObject> walkingplayer;
    void on_trigger_enter(Collider& other) override;
    static void describe(ClassBuilder<slip>& c);
};

// "b" entering switches `boy` off, "g" switches `girl` off, "boxx" switches this object off (and so
// ends its reactions).
class setoff : public Behaviour {
public:
    Ref<GameObject> boy;
    Ref<GameObject> girl;
    void on_trigger_enter(Collider& other) override;
    static void describe(ClassBuilder<setoff>& c);
};

// The "Player" entering wins the level when `go` is set and loses it otherwise (the game manager on
// `gamemanager`). Every entry.
class Lvl6scr : public Behaviour {
public:
    Ref<GameObject> gamemanager;
    bool go = false;
    void on_trigger_enter(Collider& other) override;
    static void describe(ClassBuilder<Lvl6scr>& c);
};

// Keeps an interface element turning: `rectComponent` (its own rectangle, taken on start) turns about
// its z axis by `rotateSpeed` degrees per second.
class revolveingg : public Behaviour {
public:
    Ref<RectTransform> rectComponent;
    float rotateSpeed = 200;
    int32_t spinSpeed = 30;  // nothing uses it
    void start() override;
    void update() override;
    static void describe(ClassBuilder<revolveingg>& c);
};

// On start makes `secondskybox` the scene's sky.
class changeskybox : public Behaviour {
public:
    MaterialRef secondskybox;
    void start() override;
    static void describe(ClassBuilder<changeskybox>& c);
};

// On start shows the house of the selected level: entry 0 for levels 1-4, 1 for 5-8, 2 for 9-12,
// the other two hidden; any other level changes nothing.
class changehouse : public Behaviour {
public:
    std::vector<Ref<GameObject>> houses;
    void start() override;
    static void describe(ClassBuilder<changehouse>& c);
};

// On start gives material i of `chmats` the main texture i of `chtexts`, for every index both have.
class lvl1scr : public Behaviour {
public:
    std::vector<MaterialRef> chmats;
    std::vector<SpriteRef> chtexts;
    void start() override;
    static void describe(ClassBuilder<lvl1scr>& c);
};

// On start switches `cam` off.
class cameraefectlvl1 : public Behaviour {
public:
    Ref<GameObject> cam;
    void start() override;
    static void describe(ClassBuilder<cameraefectlvl1>& c);
};

}  // namespace lifesim

// =============================================================================================
// Funfair reactions: the cage, the level-won marker and the controls switches
// =============================================================================================

namespace lifesim {

// The funfair cage. The player stepping in fails the level; the caught character `pedop` inside it
// (within 1 unit of `cubep`) while the player keeps more than 3 units away wins it, every frame the
// condition holds, and so does any body tagged "ped" that stays in the volume. `cageoon()` shows
// the `cage` itself, for scene wiring.
class cageon : public Behaviour {
public:
    static constexpr float kCaughtDistance = 1, kPlayerClear = 3;

    Ref<GameObject> cubep, pedop, mplayer;
    Ref<GameObject> eventcam, laugh, moral, gameplaymusic;
    bool b = false;  // not used
    Ref<GameObject> cage;
    Ref<GameObject> myPlayer;  // not used

    void cageoon();

    void update() override;
    void on_trigger_enter(Collider& other) override;
    void on_trigger_stay(Collider& other) override;
    static void describe(ClassBuilder<cageon>& c);
};

// Wins the level as soon as its object becomes active.
class levelcomp : public Behaviour {
public:
    void start() override;
    static void describe(ClassBuilder<levelcomp>& c);
};

// Hides the player's controls once, on start.
class offcontroll : public Behaviour {
public:
    void start() override;
    static void describe(ClassBuilder<offcontroll>& c);
};

// Hides the player's controls on start and keeps them hidden every frame while it is active.
class controloff : public Behaviour {
public:
    void start() override;
    void update() override;
    static void describe(ClassBuilder<controloff>& c);
};

// Scene markers with no behaviour of their own.
class bath : public Behaviour {
public:
    static void describe(ClassBuilder<bath>& c);
};

class cameraplaychk : public Behaviour {
public:
    static void describe(ClassBuilder<cameraplaychk>& c);
};

}  // namespace lifesim
