/*
 * Walks characters between waypoints, lets two kinds of guard follow and catch the player, and
 * plays a timed classroom opening. The patrolling behaviours share one cycle: `update` sees that
 * the agent has arrived, sets `go` and starts a sequence that waits, gives the agent its next
 * destination and clears `go`. The guards run that cycle while the player is out of reach; when
 * following, they move their object directly instead of through the agent. Most updates end by
 * passing the agent's velocity to the animator. Agents and animators are fetched in `start`, so
 * they have to sit on the same object.
 */
#include "activities/npc_activities.h"

#include <string>

#include "engine/engine.h"
#include "engine/log.h"
#include "engine/registry.h"

#include "core/game_manager.h"
#include "core/hud_popup_manager.h"
#include "core/level_start_cutscene.h"
#include "core/scene_names.h"
#include "frontend/levelmanager.h"
#include "frontend/selectmode.h"

namespace lifesim {

namespace {

constexpr float kArrivedDistance = 0.5f;
constexpr float kWaypointWait = 4;
constexpr float kTurnRadiansPerSecond = 15;
constexpr float kStraightWalkSpeed = 1;  // m/s, guards walking at the player off the mesh

// Every frame: the agent's velocity into the animator floats "x" and "y".
void write_velocity(Animator& anim, const NavMeshAgent& agent) {
    const Vec3 v = agent.velocity();
    anim.set_float("x", v.x);
    anim.set_float("y", v.y);
}

// Standing at the destination with no waypoint change under way. An agent with no destination
// passes too, which is what sends a patrol off to its first waypoint.
bool arrived(const NavMeshAgent& agent, bool go) {
    // `go` covers the four-second wait; without it an agent standing at its waypoint would start
    // another sequence every frame. The pending check covers the moment after a new destination is
    // set, when the remaining distance does not yet describe the new path.
    return !agent.path_pending() && agent.remaining_distance() < kArrivedDistance && !go;
}

// The waypoint change shared by the patrolling behaviours: after the wait, head for a random
// waypoint (never the last) or for destPoint, and advance destPoint when MoveToStart is set.
// References are fetched again after the wait: the behaviour may have lost them meanwhile.
template <class P>
Sequence goto_next_point(P& self) {
    co_await seconds(kWaypointWait);
    const int32_t n = static_cast<int32_t>(self.points.size());
    if (n > 0) {
        // The upper bound is exclusive: with four points the random draw gives 0, 1 or 2.
        const int32_t index = self.isRandom ? engine().random().range_int(0, n - 1) : self.destPoint;
        // `destPoint` can be set from outside, so it may lie beyond the list; the agent then
        // simply gets no new destination this round.
        if (index >= 0 && index < n) self.agent->set_destination(self.points[size_t(index)]->position());
        // With four points, 3 is followed by 4 % 4 = 0. Without `MoveToStart` the index stays put,
        // so a patrol that is not random keeps heading for the same point.
        if (self.MoveToStart) self.destPoint = (self.destPoint + 1) % n;
    }
    // Cleared even when there are no points or no destination was set; otherwise `arrived` would
    // stay false and the patrol would never move on.
    self.go = false;
}

// Turns `obj` to face `target` on the ground plane, by at most this frame's share of 15 rad/s.
void turn_towards(GameObject& obj, Vec3 target) {
    Vec3 dir = target - obj.position();
    // Dropping the height keeps the character upright when the target stands higher or lower.
    dir.y = 0;
    // Directly above or below the target there is no direction to normalize. The limit is on the
    // squared length, so it corresponds to 0.0001 m.
    if (dir.length_squared() < 1e-8f) return;
    // 15 rad/s is about 859 degrees per second: a frame of 0.02 s allows some 17 degrees, and a
    // half turn takes about 0.2 s.
    const float max_degrees = kTurnRadiansPerSecond * kRadToDeg * game_time().delta;
    obj.set_rotation(rotate_towards(obj.rotation(), Quat::look_rotation(dir.normalized()), max_degrees));
}

// Moves in all three axes, height included, and stops on the target without overshooting. A frame
// of 0.02 s gives 2 cm.
void walk_straight_at(GameObject& obj, Vec3 target) {
    obj.set_position(move_towards(obj.position(), target, kStraightWalkSpeed * game_time().delta));
}

}  // namespace

// =============================================================================================
// [Walkers]
// =============================================================================================

void NM_MoveToDes::start() {
    agent = game_object().get_component<NavMeshAgent>();
    anim = game_object().get_component<Animator>();
    // The goal's position is read once, so a goal that moves later is not followed.
    agent->set_destination(goal->position());
}

void NM_MoveToDes::update() { write_velocity(anim.get(), agent.get()); }

void NM_MoveToDes::describe(ClassBuilder<NM_MoveToDes>& c) {
    c.field("goal", &NM_MoveToDes::goal)
        .state("agent", &NM_MoveToDes::agent)
        .state("anim", &NM_MoveToDes::anim);
}

void NM_Patrol::start() {
    agent = game_object().get_component<NavMeshAgent>();
    anim = game_object().get_component<Animator>();
}

void NM_Patrol::update() {
    if (arrived(agent.get(), go)) {
        // Set before the sequence starts because the sequence is what clears it again.
        go = true;
        start_sequence(GotoNextPoint());
    }
    write_velocity(anim.get(), agent.get());
}

Sequence NM_Patrol::GotoNextPoint() { return goto_next_point(*this); }

void NM_Patrol::describe(ClassBuilder<NM_Patrol>& c) {
    using Self = NM_Patrol;
    c.field("points", &Self::points)
        .field("destPoint", &Self::destPoint)
        .state("agent", &Self::agent)
        .field("MoveToStart", &Self::MoveToStart)
        .field("isRandom", &Self::isRandom)
        .state("anim", &Self::anim)
        .state("go", &Self::go);
}

// Draws one spot for the object's whole life, replacing any value set beforehand; on reaching it
// the object stays there.
void patrol::start() { randomspot = engine().random().range_int(0, static_cast<int32_t>(movespots.size())); }

void patrol::update() {
    if (randomspot < 0 || static_cast<size_t>(randomspot) >= movespots.size()) return;  // no spots
    Vec3 to = movespots[size_t(randomspot)]->position();
    Vec3 from = game_object().position();
    // Both depths are flattened, so the object lands on z = 0 in its first moving frame and the
    // speed counts in x and y alone. From (0, 0, 5) to a spot at (3, 4, 9) the way is 5 long,
    // takes 2.5 s at speed 2 and ends at (3, 4, 0).
    from.z = 0;
    to.z = 0;
    game_object().set_position(move_towards(from, to, speed * game_time().delta));
}

void patrol::describe(ClassBuilder<patrol>& c) {
    c.field("speed", &patrol::speed)
        .field("movespots", &patrol::movespots)
        .field("randomspot", &patrol::randomspot);
}

// Hangs `startNM` on the start popup's OK button, so the tagged object, its GameManager, the popup
// manager and the button all have to exist by now.
void startNavmesh::start() {
    Ref<GameObject> holder{"object tagged \"GameManager\""};
    holder = world().find_with_tag(kGameManagerTag);
    GM = holder->get_component<GameManager>();
    GM->hudPopupManager->StartOKButton->onClick.add_listener(this, [this] { startNM(); });
}

// Either walker may be absent from the object; those present are enabled.
void startNavmesh::startNM() {
    if (NM_Patrol* p = game_object().get_component<NM_Patrol>().try_get()) p->set_enabled(true);
    if (NM_MoveToDes* m = game_object().get_component<NM_MoveToDes>().try_get()) m->set_enabled(true);
}

void startNavmesh::describe(ClassBuilder<startNavmesh>& c) {
    c.state("GM", &startNavmesh::GM).op("startNM", &startNavmesh::startNM);
}

// =============================================================================================
// [Guards]
// =============================================================================================

void teachercaught::start() {
    agent = game_object().get_component<NavMeshAgent>();
    anim = game_object().get_component<Animator>();
}

void teachercaught::update() {
    level = prefs().get_int(levelmanager::kSelectedLevelKey);
    // The level is read again every frame, and it decides how far off this guard notices the
    // player.
    x = level == kWideRadiusLevel ? kWideRadius : kRadius;

    GameObject& me = game_object();
    GameObject& player = mplayer.get();
    const Vec3 to_player = player.position() - me.position();
    const float d = to_player.length();
    // Compares the direction from the guard to the player with the way the player looks: 1 when
    // the player looks straight away from the guard, -1 when looking straight at it. With the
    // guard at the origin and the player at (0, 0, 2) looking along +z, it is 1. At distance 0 it
    // is set to 0, which avoids dividing by zero.
    const float f = d > 0 ? dot(to_player / d, player.forward()) : 0;

    // This branch runs again in every frame in which the player is still close and turned away;
    // `a` limits the freeze to one sequence. The agent is switched off and not switched on again
    // here, which ends the patrol.
    if (f > kFacingAway && d < kCatchDistance) {
        anim->set_trigger("talk");
        turn_towards(me, player.position());
        GameManager::Instance->onFail();
        fAILSOUND->set_active(false);
        // The freeze is timed from the first catch; starting it again every frame would only pile
        // up waits that a frozen game never finishes.
        if (!a) start_sequence(timescale0());
        Sound1->set_active(true);
        sound2->set_active(false);
        agent->set_enabled(false);
        a = true;
        return;
    }
    const float heights = me.position().y + player.position().y;
    // The chase needs the player's back turned, like the catch. Once the player looks round or
    // gets out of range, the branch below restores the sounds and resumes the waypoints.
    if (d < float(x) && d > kCatchDistance && f > kFacingAway && heights < 3) {
        walk_straight_at(me, player.position());
        turn_towards(me, player.position());
        // After a catch the sounds stay as the catch left them.
        if (!a) {
            Sound1->set_active(false);
            sound2->set_active(true);
        }
    } else {
        Sound1->set_active(true);
        sound2->set_active(false);
        if (arrived(agent.get(), go)) {
            go = true;
            start_sequence(GotoNextPoint());
        }
    }
    write_velocity(anim.get(), agent.get());
}

Sequence teachercaught::GotoNextPoint() { return goto_next_point(*this); }

Sequence teachercaught::timescale0() {
    // Counted in game time, so the freeze falls four seconds after the first catch and the "talk"
    // animation has that long to play.
    co_await seconds(4);
    game_time().time_scale = 0;
}

void teachercaught::describe(ClassBuilder<teachercaught>& c) {
    using Self = teachercaught;
    c.field("points", &Self::points)
        .field("destPoint", &Self::destPoint)
        .state("agent", &Self::agent)
        .field("MoveToStart", &Self::MoveToStart)
        .field("isRandom", &Self::isRandom)
        .state("anim", &Self::anim)
        .state("go", &Self::go)
        .field("mplayer", &Self::mplayer)
        .field("fAILSOUND", &Self::fAILSOUND)
        .field("Sound1", &Self::Sound1)
        .field("sound2", &Self::sound2)
        .state("a", &Self::a)
        .state("level", &Self::level)
        .state("x", &Self::x);
}

// The result is compared with the distance to the player, so a higher difficulty catches from
// further off: at 4.5 the player is caught on difficult but not on medium.
int32_t teachercaught11::catch_radius(int32_t difficulty) {
    switch (difficulty) {
        case selectmode::kMedium:
            return 4;
        case selectmode::kDifficult:
            return 5;
        default:
            return 2;  // easy, and anything never chosen
    }
}

void teachercaught11::start() {
    // The level begins frozen, and nothing in this class sets the time scale back. A later guard
    // of this kind replaces the earlier one in `instacce`.
    game_time().time_scale = 0;
    instacce = this;
    log::info(std::to_string(x));
    agent = game_object().get_component<NavMeshAgent>();
    anim = game_object().get_component<Animator>();
}

void teachercaught11::update() {
    const int32_t difficulty = prefs().get_int(selectmode::kDifficultyKey);
    // The difficulty screen's instance outlives its scene (its keeper takes over), but a level
    // started without the level select ever running has none: the pursuer then goes on without it.
    if (selectmode* s = selectmode::instance.try_get()) s->speed = difficulty;
    x = catch_radius(difficulty);

    GameObject& me = game_object();
    GameObject& player = mplayer.get();
    const float d = distance(me.position(), player.position());

    if (d < float(x)) {
        // The turn comes before the player is moved, since it needs the place where they were
        // caught.
        turn_towards(me, player.position());
        failcam->set_active(true);
        GameManager::Instance->onFail();
        // No latch guards this branch; moving the player away is what ends it. The respawn place
        // therefore has to lie outside the catch radius, up to 5, or the next frame fails again.
        player.set_position(playerrespwanposition->position());
        fAILSOUND->set_active(false);
        return;
    }
    // Distances below `x` have already returned, so following begins at the catch radius: on
    // medium 3.9 is a catch, and following starts at 4. Unlike `teachercaught`, this guard does
    // not care which way the player looks.
    if (d < kFollowDistance && d > 2) {
        log::info("follow");
        walk_straight_at(me, player.position());
        turn_towards(me, player.position());
    } else if (arrived(agent.get(), go)) {
        go = true;
        start_sequence(GotoNextPoint());
    }
    write_velocity(anim.get(), agent.get());
}

Sequence teachercaught11::GotoNextPoint() { return goto_next_point(*this); }

// Takes down the failure camera and both popups, brings the HUD back and puts the player at the
// respawn place once more, so any movement since the catch is undone. The time scale is left as it
// is.
void teachercaught11::onfailresume() {
    failcam->set_active(false);
    fAILSOUND->set_active(false);
    HUD_PopupManager& hud = HUD_PopupManager::Instance.get();
    hud.LevelFailPopup->set_active(false);
    hud.PopCanvas->set_enabled(false);
    hud.onShowHUD();
    mplayer->set_position(playerrespwanposition->position());
    failpopup->set_active(false);
}

void teachercaught11::describe(ClassBuilder<teachercaught11>& c) {
    using Self = teachercaught11;
    c.field("points", &Self::points)
        .field("destPoint", &Self::destPoint)
        .state("agent", &Self::agent)
        .field("MoveToStart", &Self::MoveToStart)
        .field("isRandom", &Self::isRandom)
        .state("anim", &Self::anim)
        .state("go", &Self::go)
        .field("mplayer", &Self::mplayer)
        .field("fAILSOUND", &Self::fAILSOUND)
        .field("failcam", &Self::failcam)
        .state("x", &Self::x)
        .field("playerrespwanposition", &Self::playerrespwanposition)
        .field("failpopup", &Self::failpopup)
        .op("onfailresume", &Self::onfailresume);
}

// =============================================================================================
// [Classroom opening]
// =============================================================================================

void Lvl3scr::start() { start_sequence(opening()); }

// Holds the quiz back until the opening has played, then stops the teacher's animator and shows
// the quiz. The camera's cutscene component is enabled last, so it has to be disabled in the scene
// for its start to wait for this moment.
Sequence Lvl3scr::opening() {
    co_await seconds(kOpeningSeconds);
    Ref<Animator> teacher_anim{"Animator on Lvl3scr.teacher"};
    teacher_anim = teacher->get_component<Animator>();
    teacher_anim->set_enabled(false);
    quizgame->set_active(true);
    Ref<LevelStartCutscene> cutscene{"LevelStartCutscene on Lvl3scr.cam"};
    cutscene = cam->get_component<LevelStartCutscene>();
    cutscene->set_enabled(true);
}

void Lvl3scr::describe(ClassBuilder<Lvl3scr>& c) {
    c.field("quizgame", &Lvl3scr::quizgame).field("teacher", &Lvl3scr::teacher).field("cam", &Lvl3scr::cam);
}

void teacheranim::start() {
    // Fetched before the sequence starts, because `greet` uses it five seconds later.
    anim = game_object().get_component<Animator>();
    start_sequence(greet());
}

Sequence teacheranim::greet() {
    co_await seconds(5);
    anim->set_trigger("a");
}

void teacheranim::describe(ClassBuilder<teacheranim>& c) { c.state("anim", &teacheranim::anim); }

}  // namespace lifesim
