// Characters that walk on the navigation mesh (to one goal, or round a list of waypoints), the two
// guards that watch the player while they patrol, and the timed opening of the classroom.
//
// Walkers write the animator floats "x" and "y" every frame from their agent's velocity (y is the
// vertical component). Whether the character shows walking is the engine's AgentWalkAnimation, which
// reads the agent's speed.
//
// Sections: [Walkers] [Guards] [Classroom opening]
#pragma once

#include <cstdint>
#include <vector>

#include "engine/animator.h"
#include "engine/behaviour.h"
#include "engine/game_object.h"
#include "engine/navigation.h"

namespace lifesim {

class GameManager;

// =============================================================================================
// [Walkers]
// =============================================================================================

// Walks to `goal`: on start it takes its own agent and animator and sets the destination once.
class NM_MoveToDes : public Behaviour {
public:
    Ref<GameObject> goal;
    Ref<NavMeshAgent> agent;  // run time: the object's own agent
    Ref<Animator> anim;       // run time: the object's own animator

    void start() override;
    void update() override;
    static void describe(ClassBuilder<NM_MoveToDes>& c);
};

// Walks round `points`. Each time it stands at its destination (no path pending, less than 0.5 m to
// go) it waits 4 seconds and leaves for the next waypoint: in order (wrapping round while
// `MoveToStart` is set, else always waypoint `destPoint`), or at random among all but the last one.
// An agent with no destination counts as arrived, so patrolling starts by itself 4 seconds in.
class NM_Patrol : public Behaviour {
public:
    std::vector<Ref<GameObject>> points;
    int32_t destPoint = 0;
    Ref<NavMeshAgent> agent;  // run time
    bool MoveToStart = false;
    bool isRandom = false;
    Ref<Animator> anim;  // run time
    bool go = false;     // a waypoint change is under way

    void start() override;
    void update() override;
    static void describe(ClassBuilder<NM_Patrol>& c);

private:
    Sequence GotoNextPoint();
};

// Slides its object in a straight line (not on the mesh) towards one of `movespots`, chosen at
// random on start, at `speed` m/s in the x-y plane; z becomes 0. It never picks another spot.
class patrol : public Behaviour {
public:
    float speed = 0;
    std::vector<Ref<GameObject>> movespots;
    int32_t randomspot = 0;

    void start() override;
    void update() override;
    static void describe(ClassBuilder<patrol>& c);
};

// Keeps the walkers of its object disabled until the start popup's OK: on start it adds startNM as a
// listener of the game manager's start button.
class startNavmesh : public Behaviour {
public:
    Ref<GameManager> GM;  // run time: found on the object tagged "GameManager"

    // Enables the NM_Patrol and the NM_MoveToDes of its own object, each only if there is one.
    void startNM();

    void start() override;
    static void describe(ClassBuilder<startNavmesh>& c);
};

// =============================================================================================
// [Guards]
// =============================================================================================

// The classroom teacher. Every frame it measures d, the distance to the player, and f, how much the
// player faces away from it (the player's forward against the direction from the teacher to the
// player: 1 is straight away).
//   catch   f > 0.8 and d < 2: trigger "talk", turn to the player, GameManager.onFail (every frame
//           while it holds), fAILSOUND off, agent off; 4 seconds after the first catch the time
//           scale goes to 0.
//   follow  f > 0.8 and 2 < d < x (x is 7 on level 4, else 5) and both heights add up below 3: walk
//           straight at the player at 1 m/s, turning to face them; sound2 on instead of Sound1.
//   else    Sound1 on, sound2 off, and patrol as NM_Patrol does.
class teachercaught : public Behaviour {
public:
    static constexpr float kCatchDistance = 2;
    static constexpr float kFacingAway = 0.8f;
    static constexpr int32_t kWideRadiusLevel = 4;
    static constexpr int32_t kWideRadius = 7, kRadius = 5;

    std::vector<Ref<GameObject>> points;
    int32_t destPoint = 0;
    Ref<NavMeshAgent> agent;  // run time
    bool MoveToStart = false;
    bool isRandom = false;
    Ref<Animator> anim;  // run time
    bool go = false;
    Ref<GameObject> mplayer;
    Ref<GameObject> fAILSOUND;
    Ref<GameObject> Sound1;
    Ref<GameObject> sound2;
    bool a = false;     // the player has been caught
    int32_t level = 0;  // the selected level, read every frame
    int32_t x = 0;      // follow radius

    void start() override;
    void update() override;
    static void describe(ClassBuilder<teachercaught>& c);

private:
    Sequence GotoNextPoint();
    Sequence timescale0();
};

// A pursuer whose catch radius x comes from the difficulty (easy 2, medium 4, difficult 5, anything
// else 2). Inside x it catches: fail camera on, GameManager.onFail, the player put back at
// `playerrespwanposition`. Inside 7 m (and beyond 2) it walks straight at the player at 1 m/s.
// Otherwise it patrols. On start it sets the time scale to 0: the start popup's OK sets it back.
class teachercaught11 : public Behaviour {
public:
    static constexpr float kFollowDistance = 7;

    std::vector<Ref<GameObject>> points;
    int32_t destPoint = 0;
    Ref<NavMeshAgent> agent;  // run time
    bool MoveToStart = false;
    bool isRandom = false;
    Ref<Animator> anim;  // run time
    bool go = false;
    Ref<GameObject> mplayer;
    Ref<GameObject> fAILSOUND;
    Ref<GameObject> failcam;
    static inline Ref<teachercaught11> instacce{"teachercaught11.instacce"};
    int32_t x = 0;  // catch radius
    Ref<GameObject> playerrespwanposition;
    Ref<GameObject> failpopup;

    // The catch radius for a difficulty value.
    static int32_t catch_radius(int32_t difficulty);

    // Reopens play after a catch: fail camera, fail sound and the fail popups off, the HUD on, the
    // player back at the respawn point.
    void onfailresume();

    void start() override;
    void update() override;
    static void describe(ClassBuilder<teachercaught11>& c);

private:
    Sequence GotoNextPoint();
};

// =============================================================================================
// [Classroom opening]
// =============================================================================================

// 12 seconds after it starts: the teacher's animator off, `quizgame` on, and the start cutscene on
// `cam` enabled.
class Lvl3scr : public Behaviour {
public:
    static constexpr float kOpeningSeconds = 12;

    Ref<GameObject> quizgame;
    Ref<GameObject> teacher;
    Ref<GameObject> cam;

    void start() override;
    static void describe(ClassBuilder<Lvl3scr>& c);

private:
    Sequence opening();
};

// 5 seconds after it starts, sets the trigger "a" on its own animator.
class teacheranim : public Behaviour {
public:
    Ref<Animator> anim;  // run time

    void start() override;
    static void describe(ClassBuilder<teacheranim>& c);

private:
    Sequence greet();
};

}  // namespace lifesim
