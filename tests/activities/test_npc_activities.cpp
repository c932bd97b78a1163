// Walking characters and guards on a flat navigation mesh, inside the level rig.
#include <vector>

#include <gtest/gtest.h>

#include "engine/animator.h"
#include "engine/navigation.h"
#include "engine/physics.h"
#include "engine/walk_animation.h"

#include "activities/npc_activities.h"
#include "activities/world_reactions.h"
#include "core/level_fixture.h"
#include "frontend/levelmanager.h"
#include "frontend/selectmode.h"

namespace lifesim {
namespace {

using test::named_state;

// Exercises walking characters, guards and scripted scenes with simulated time on a flat mesh.
// Each test builds its characters with character() or plain objects, adds the scripts under test,
// steps frames, then reads agents, animators, panels or logs. Tests that loop over cases share one
// world, player and preferences, so settings are stored before a character is created and the
// character is destroyed at the end of its case. Guard tests place the player themselves, since
// the fixture leaves it 20 m off.
class NpcTest : public test::LevelTest {
protected:
    NpcTest() {
        init_navigation(e());
        w().create("Ground").add_component<NavMeshSurface>().size = {60, 0, 60};
        player->set_position({0, 0, 20});
    }

    // A character with an agent and an animator with the walkers' parameters, at `at`.
    GameObject& character(const char* name, Vec3 at) {
        GameObject& o = w().create(name);
        o.set_active(false);  // the animator compiles its controller when it wakes
        o.set_position(at);
        o.add_component<NavMeshAgent>();
        Animator& anim = o.add_component<Animator>();
        for (const char* p : {"x", "y"})
            anim.controller.parameters.push_back({p, AnimatorParameterType::Float});
        for (const char* t : {"talk", "a"})
            anim.controller.parameters.push_back({t, AnimatorParameterType::Trigger});
        anim.controller.parameters.push_back({"Walking", AnimatorParameterType::Bool});
        anim.controller.layers.push_back({"Base", "", 1, {named_state("Idle")}, {}});
        o.set_active(true);
        return o;
    }
    std::vector<Ref<GameObject>> waypoints(std::vector<Vec3> at) {
        std::vector<Ref<GameObject>> out;
        for (Vec3 p : at) {
            GameObject& o = w().create("Waypoint");
            o.set_position(p);
            out.emplace_back(&o);
        }
        return out;
    }
    // The waypoint index of each new destination the agent is given within `seconds`.
    std::vector<int> destinations(const NavMeshAgent& agent, const std::vector<Ref<GameObject>>& points,
                                  double seconds) {
        // Steps 60 frames for each second and reports only changes: a destination set again to the
        // same spot is skipped, so a walker sent repeatedly to waypoint 0 yields {0}, not {0, 0,
        // 0}.
        std::vector<int> out;
        Vec3 last{1e9f, 0, 0};
        bool had = false;
        for (int f = 0; f < int(seconds * 60); ++f) {
            frames(1);
            // A frame without a destination is skipped but last is kept, so a pause between two
            // orders to the same point doesn't count as a change.
            if (!agent.has_destination()) continue;
            const Vec3 d = agent.destination();
            if (had && distance(d, last) < 0.01f) continue;
            had = true;
            last = d;
            // Height is dropped from the destination but not from the waypoint, so waypoints must
            // lie near y = 0 to be matched.
            for (size_t i = 0; i < points.size(); ++i)
                if (distance({d.x, 0, d.z}, points[i]->position()) < 0.2f) out.push_back(int(i));
        }
        return out;
    }
};

TEST_F(NpcTest, PatrolWaitsFourSecondsThenWalksTheWaypointsInOrder) {
    struct Case {
        bool move_to_start;
        std::vector<int> expected;
    };
    // Each leg is 3 m (under a second) plus the 4-second wait, so 22 s hold four waypoint changes.
    const Case cases[] = {{true, {0, 1, 2, 0}}, {false, {0}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.move_to_start);
        GameObject& walker = character("Walker", {0, 0, 0});
        NM_Patrol& patrol = walker.add_component<NM_Patrol>();
        patrol.points = waypoints({{3, 0, 0}, {3, 0, 3}, {0, 0, 3}});
        patrol.MoveToStart = c.move_to_start;
        begin();
        run_for(3.9);
        EXPECT_FALSE(patrol.agent->has_destination()) << "no destination before the first wait is over";
        // 3.9 s have already run, so 18.5 s more makes 22.4 s, and the window opens just before
        // the first wait ends at 4 s.
        std::vector<int> seen = destinations(patrol.agent.get(), patrol.points, 18.5);
        // Without MoveToStart the walker keeps being sent to waypoint 0, where it already stands.
        EXPECT_EQ(seen, c.expected);
        // destPoint holds the next index: after the visits 0, 1, 2, 0 it is 1. Without MoveToStart
        // it has not advanced.
        EXPECT_EQ(patrol.destPoint, c.move_to_start ? 1 : 0);
        w().destroy(&walker);
    }
}

TEST_F(NpcTest, RandomPatrolNeverPicksTheLastWaypoint) {
    GameObject& walker = character("Walker", {0, 0, 0});
    NM_Patrol& patrol = walker.add_component<NM_Patrol>();
    patrol.points = waypoints({{2, 0, 0}, {0, 0, 2}, {-2, 0, 0}});
    patrol.isRandom = true;
    begin();
    // Two picks of the same waypoint in a row show up as one entry here, so the lower bound of
    // four counts changes rather than picks; a minute leaves room for them.
    std::vector<int> seen = destinations(patrol.agent.get(), patrol.points, 60);
    std::vector<int> count(3, 0);
    for (int i : seen) ++count[size_t(i)];
    EXPECT_GT(count[0] + count[1], 3);
    EXPECT_EQ(count[2], 0);
}

TEST_F(NpcTest, WalkersStayOffUntilTheStartPress) {
    GameObject& walker = character("Walker", {0, 0, 0});
    auto& starter = walker.add_component<startNavmesh>();
    auto& move = walker.add_component<NM_MoveToDes>();
    auto& patrol = walker.add_component<NM_Patrol>();
    move.goal = waypoints({{5, 0, 0}})[0];
    move.set_enabled(false);
    patrol.set_enabled(false);
    begin();
    EXPECT_EQ(starter.GM.try_get(), gm);
    hud->StartOKButton->game_object().set_active(true);
    hud->StartOKButton->click();
    EXPECT_TRUE(move.enabled());
    EXPECT_TRUE(patrol.enabled());
    // The patrol is enabled too but has no points, so it must not disturb the walk; the 5 m
    // covered come from move.goal.
    run_for(3);
    EXPECT_NEAR(walker.position().x, 5, 0.1);
}

// The teacher at the origin, the player 'd' metres north of it, facing north (away) or south.
TEST_F(NpcTest, TeacherCatchesFromBehindAndFollowsWithinTheLevelsRadius) {
    // d is the distance along z and y the player's height, both from the teacher. caught expects
    // the flag a and a disabled agent; follows expects sound2 on and some movement towards the
    // player. The last row is 5.7 m away in a straight line, inside the 7 m radius, yet must not
    // be followed because of its height.
    struct Case {
        int level;
        float d, y;
        bool away;
        bool caught, follows;
    };
    const Case cases[] = {
        {3, 1.5f, 0, false, false, false},  // facing the teacher: neither
        {3, 1.5f, 0, true, true, false},    // turned away: caught at once
        {4, 6.5f, 0, true, false, true},    // level 4 follows from 7 m
        {3, 6.5f, 0, true, false, false},   // other levels from 5 m
        {3, 4.5f, 0, true, false, true},     {4, 6.5f, 0, false, false, false},  // facing it: not followed
        {4, 4.5f, 3.5f, true, false, false},                                     // too high up together
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.level << " " << c.d << " " << c.away);
        // Stored before the guard exists, because the radius x checked below depends on the level.
        e().prefs().set_int(levelmanager::kSelectedLevelKey, c.level);
        GameObject& teacher = character("Teacher", {0, 0, 0});
        auto& guard = teacher.add_component<teachercaught>();
        guard.mplayer = player;
        guard.fAILSOUND = &w().create("FailSound");
        guard.Sound1 = &w().create("Sound1");
        guard.sound2 = &w().create("Sound2");
        player->set_position({0, c.y, c.d});
        // Yaw 0 looks along +z, away from the teacher at the origin; 180 looks back at it.
        player->set_euler_angles({0, c.away ? 0.0f : 180.0f, 0});
        frames(2);
        EXPECT_EQ(guard.x, c.level == 4 ? 7 : 5);
        EXPECT_EQ(guard.a, c.caught);
        EXPECT_EQ(guard.agent->enabled(), !c.caught);
        EXPECT_EQ(guard.sound2->active_self(), c.follows);
        EXPECT_EQ(teacher.position().z > 0.01f, c.follows) << teacher.position().z;
        w().destroy(&teacher);
        frames(1);
    }
}

TEST_F(NpcTest, TeachersCatchFailsOnceAndFreezesTheGameFourSecondsLater) {
    GameObject& teacher = character("Teacher", {0, 0, 0});
    auto& guard = teacher.add_component<teachercaught>();
    guard.mplayer = player;
    guard.fAILSOUND = &w().create("FailSound");
    guard.Sound1 = &w().create("Sound1");
    guard.sound2 = &w().create("Sound2");
    player->set_position({0, 0, 1});
    begin();
    EXPECT_TRUE(guard.a);
    EXPECT_FALSE(guard.fAILSOUND->active_self());
    // Two delays run from the catch: the fail popup is up by 2.1 s, and by 4.1 s the time scale is
    // 0.
    run_for(2.1);
    EXPECT_TRUE(hud->LevelFailPopup->active_self());
    run_for(2);
    EXPECT_EQ(e().time().time_scale, 0);
    run_for(3);  // still caught, reported every frame, at time scale 0
    EXPECT_EQ(ads.shown, 1) << "one failure ending for a catch that holds";
}

TEST_F(NpcTest, PursuerCatchRadiusFollowsTheDifficulty) {
    // The rows for 0 and 7 show that stray numbers give the smallest radius, 2, the same as kEasy.
    const int radius[][2] = {
        {selectmode::kEasy, 2}, {selectmode::kMedium, 4}, {selectmode::kDifficult, 5}, {0, 2}, {7, 2}};
    for (auto [difficulty, r] : radius) EXPECT_EQ(teachercaught11::catch_radius(difficulty), r) << difficulty;

    struct Case {
        int difficulty;
        float d;
        bool caught, follows;
    };
    // At 3.5 m the difficulty decides: 3 catches, while 2 only follows. For difficulty 4 the
    // player is outside the catch radius at 6 m but still followed, and at 8 m ignored.
    const Case cases[] = {
        {3, 3.5f, true, false}, {2, 3.5f, false, true}, {4, 6, false, true}, {4, 8, false, false}};
    GameObject& respawn = w().create("Respawn");
    respawn.set_position({20, 0, 20});
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.difficulty << " " << c.d);
        // Emptied for each case, since follows is judged by the "follow" messages logged in this
        // case alone.
        log::clear_capture();
        e().prefs().set_int(selectmode::kDifficultyKey, c.difficulty);
        GameObject& pursuer = character("Pursuer", {0, 0, 0});
        auto& guard = pursuer.add_component<teachercaught11>();
        guard.mplayer = player;
        guard.fAILSOUND = &w().create("FailSound");
        guard.failcam = &hidden("FailCam", nullptr);
        guard.failpopup = &w().create("FailPopup");
        guard.playerrespwanposition = &respawn;
        player->set_position({0, 0, c.d});
        // begin() isn't called, so time stands still; following is read from the log, not from
        // movement, and a catch must still take effect.
        frames(1);
        EXPECT_EQ(e().time().time_scale, 0) << "it waits for the start press";
        // The static reference must move on to the guard just made, since the previous case
        // destroyed its own.
        EXPECT_EQ(teachercaught11::instacce.try_get(), &guard);
        EXPECT_EQ(guard.failcam->active_self(), c.caught);
        EXPECT_EQ(distance(player->position(), respawn.position()) < 0.01f, c.caught);
        EXPECT_EQ(logged("follow") > 0, c.follows);
        if (c.caught) {
            guard.onfailresume();
            EXPECT_FALSE(guard.failcam->active_self());
            EXPECT_FALSE(guard.failpopup->active_self());
            EXPECT_TRUE(hud->HUD->enabled());
        }
        w().destroy(&pursuer);
        frames(1);
    }
}

TEST_F(NpcTest, ClassroomOpensAfterTwelveSecondsAndTheTeacherGreetsAfterFive) {
    GameObject& teacher = character("Teacher", {0, 0, 0});
    Animator& anim = *teacher.get_component<Animator>();
    teacher.add_component<teacheranim>();
    GameObject& opening = w().create("Opening");
    auto& script = opening.add_component<Lvl3scr>();
    script.teacher = &teacher;
    script.quizgame = &hidden("Quiz", nullptr);
    script.cam = &hidden("Cam", nullptr);
    auto& cutscene = script.cam->add_component<LevelStartCutscene>();
    cutscene.set_enabled(false);
    begin();
    // Both delays count from begin(): the greeting is bracketed by 4.9 and 5.1 s, the quiz by 11.9
    // and 12.1 s.
    run_for(4.9);
    EXPECT_FALSE(anim.get_trigger("a"));
    run_for(0.2);
    EXPECT_TRUE(anim.get_trigger("a"));
    run_for(6.8);
    EXPECT_FALSE(script.quizgame->active_self());
    run_for(0.2);
    EXPECT_TRUE(script.quizgame->active_self());
    EXPECT_FALSE(anim.enabled());
    EXPECT_TRUE(cutscene.enabled());
}

// The walking animation follows the agent: on while it walks to its goal, off once it stands there.
TEST_F(NpcTest, WalkerShowsWalkingWhileItMovesAndIdleWhenItArrives) {
    GameObject& walker = character("Walker", {0, 0, 0});
    walker.add_component<AgentWalkAnimation>();
    auto& move = walker.add_component<NM_MoveToDes>();
    move.goal = waypoints({{4, 0, 0}})[0];
    Animator& anim = *walker.get_component<Animator>();
    begin();
    // Half a second is too short for the 4 m, so the walker is still under way. It moves along +x,
    // which is why the x parameter must be positive.
    run_for(0.5);
    EXPECT_TRUE(anim.get_bool("Walking"));
    EXPECT_GT(anim.get_float("x"), 0.5f) << "the agent's velocity reaches the animator";
    run_for(4);
    EXPECT_NEAR(walker.position().x, 4, 0.1);
    EXPECT_FALSE(anim.get_bool("Walking"));
}

// A crossing guard's volume stops walkers tagged "ped" in their idle pose; other tags walk on.
TEST_F(NpcTest, StopKidsHaltsOnlyPedestrians) {
    GameObject& guard = w().create("Crossing");
    auto& stop = guard.add_component<stop_kids>();
    const char* tags[] = {"ped", "Player"};
    for (const char* tag : tags) {
        SCOPED_TRACE(tag);
        GameObject& kid = character("Kid", {0, 0, 0});
        kid.get_component<Animator>()->controller.layers[0].states.push_back(named_state("HumanoidIdle"));
        kid.set_tag(tag);
        auto& move = kid.add_component<NM_MoveToDes>();
        // Its own position as goal keeps the kid in place; the test compares only whether the
        // walking script stays enabled.
        move.goal = &kid;
        Collider& body = kid.add_component<SphereCollider>();
        frames(1);
        stop.on_trigger_enter(body);
        const bool ped = std::string(tag) == "ped";
        EXPECT_EQ(move.enabled(), !ped);
        w().destroy(&kid);
        frames(1);
    }
}

TEST_F(NpcTest, FlagCeremonyWinsTwelveSecondsAfterItBegins) {
    GameObject& flag = hidden("Flag", nullptr);
    Animator& anim = flag.add_component<Animator>();
    anim.set_enabled(false);
    flag.set_active(true);
    // The ceremony stays inactive through begin(), so the 12 s are counted from its activation and
    // not from the start of the level.
    GameObject& ceremony = hidden("Ceremony", nullptr);
    auto& script = ceremony.add_component<Lvl4scr>();
    script.gamemanager = &gm->game_object();
    script.flaganimator = &flag;
    begin();
    ceremony.set_active(true);
    frames(1);
    EXPECT_TRUE(anim.enabled());
    run_for(11.9);
    EXPECT_FALSE(hud->LevelUpPopup->active_self());
    EXPECT_EQ(ads.shown, 0);
    // 11.9 + 0.2 passes the 12 s mark, when success is reported and the ad shown; the popup needs
    // about two seconds more.
    run_for(0.2);
    EXPECT_EQ(ads.shown, 1) << "onSuccess asks for an ad";
    run_for(2.1);
    EXPECT_TRUE(hud->LevelUpPopup->active_self());
}

}  // namespace
}  // namespace lifesim
