// The funfair's cage, the level-won marker and the controls switches, and the catcher's countdown
// once the level is lost.
#include <gtest/gtest.h>

#include "engine/physics.h"

#include "activities/activity_fixture.h"
#include "activities/timed_zones.h"
#include "activities/world_reactions.h"

namespace lifesim {
namespace {

// Checks the cage, the win marker, the two control switches and the catcher's countdown, partly by
// stepping frames and partly by calling the trigger handlers with a tagged body, which needs no
// physics contact. The cage has two routes to a result, distances measured each frame and bodies
// in its trigger, and each gets its own test. Reports only count up and cover wins and losses
// alike, so tests compare counts before and after a step, then let the level run on before reading
// the outcome.
class FunfairTest : public test::ActivityTest {
protected:
    Collider& body(const char* tag) {
        GameObject& o = w().create(std::string("Body ") + tag);
        o.set_tag(tag);
        return o.add_component<BoxCollider>();
    }
};

TEST_F(FunfairTest, CageWinsWhileThePursuerStaysInAndThePlayerKeepsAway) {
    GameObject& point = w().create("CagePoint");
    GameObject& pursuer = w().create("Pursuer");
    auto& cage = point.add_component<cageon>();
    cage.cubep = &point;
    cage.pedop = &pursuer;
    cage.mplayer = player;
    cage.eventcam = &hidden("EvCam", nullptr);
    cage.laugh = &hidden("Laugh", nullptr);
    cage.moral = &hidden("Moral", nullptr);
    cage.gameplaymusic = &w().create("Music");
    cage.cage = &hidden("Bars", nullptr);
    begin();

    struct Case {
        float pursuer, player;
        bool wins;
    };
    // The pursuer must be within 1 m of the point and the player more than 3 m away.
    const Case cases[] = {{0.5f, 5, true}, {1.0f, 5, false}, {0.5f, 3, false}, {0.2f, 3.1f, true}};
    // Both limits are strict: exactly 1.0 m or exactly 3 m gives no win. The third case also shows
    // that the player's distance is taken from the point, because from the pursuer it would be
    // sqrt(0.25 + 9) = 3.04 m and would win.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.pursuer << " " << c.player);
        pursuer.set_position({c.pursuer, 0, 0});
        player->set_position({0, 0, c.player});
        const int before = reports();
        frames(1);
        EXPECT_EQ(reports() - before, c.wins ? 1 : 0);
    }
    EXPECT_TRUE(cage.eventcam->active_self());
    EXPECT_TRUE(cage.laugh->active_self());
    EXPECT_TRUE(cage.moral->active_self());
    EXPECT_FALSE(cage.gameplaymusic->active_self());

    // Every frame the pursuer stays caught reports again; the level still ends once.
    pursuer.set_position({0, 0, 0});
    player->set_position({0, 0, 10});
    const int before = reports();
    frames(3);
    // One report for each of the three frames, so the level itself has to cope with repeats and
    // settle on one outcome.
    EXPECT_EQ(reports() - before, 3);
    run_for(2.5);
    EXPECT_TRUE(won());
    EXPECT_FALSE(lost());

    // Winning leaves the bars hidden; they appear only through the separate call to cageoon().
    EXPECT_FALSE(cage.cage->active_self());
    cage.cageoon();
    EXPECT_TRUE(cage.cage->active_self());
}

TEST_F(FunfairTest, SteppingIntoTheCageLosesAndACaughtCharacterInsideWins) {
    GameObject& point = w().create("CagePoint");
    auto& cage = point.add_component<cageon>();
    cage.cubep = &point;
    cage.pedop = &w().create("FarAway");
    // 50 m is far outside the 1 m limit, so the distance rule cannot win and the reports below
    // come from the trigger handlers alone.
    cage.pedop->set_position({50, 0, 0});
    cage.mplayer = player;
    cage.eventcam = &hidden("EvCam", nullptr);
    begin();
    cage.on_trigger_stay(body("Player"));
    cage.on_trigger_enter(body("ped"));
    EXPECT_EQ(reports(), 0) << "only a staying \"ped\" wins, only an entering player loses";
    cage.on_trigger_stay(body("ped"));
    EXPECT_EQ(reports(), 1);
    EXPECT_TRUE(cage.eventcam->active_self());
    cage.on_trigger_enter(body("Player"));
    // The loss is reported even though a win was reported just before: the cage does not remember
    // that it has already ended the level.
    EXPECT_EQ(reports(), 2);
}

TEST_F(FunfairTest, LevelcompWinsWhenShownAndTheControlSwitchesHideTheControls) {
    begin();
    GameObject& marker = hidden("Won", nullptr);
    marker.add_component<levelcomp>();
    GameObject& once = hidden("Once", nullptr);
    once.add_component<offcontroll>();
    GameObject& always = hidden("Always", nullptr);
    always.add_component<controloff>();
    frames(1);
    EXPECT_EQ(reports(), 0) << "nothing happens while they are hidden";

    // The first frame after activation runs the component's start, which hides the controls.
    // Showing them again then tells a one-time switch from one that acts each frame.
    once.set_active(true);
    frames(1);
    EXPECT_FALSE(controls_shown());
    hud->onshowcontrol();
    frames(1);
    EXPECT_TRUE(controls_shown()) << "offcontroll hides them only on start";

    always.set_active(true);
    frames(1);
    // Shown between two frames, so the next update of controloff has something to undo.
    hud->onshowcontrol();
    frames(1);
    EXPECT_FALSE(controls_shown()) << "controloff hides them again every frame";

    // The marker wins by becoming active, with no other call; the level then needs time to deliver
    // the outcome.
    marker.set_active(true);
    frames(1);
    run_for(2.5);
    EXPECT_TRUE(won());
}

TEST_F(FunfairTest, CatchersCountdownStopsOnceTheBarIsEmpty) {
    GameObject& o = w().create("Catcher");
    auto& catcher = o.add_component<catchplayer>();
    // Short on purpose: the 3 s run below would use it up and log the time-out if the countdown
    // were still going.
    catcher.timeRemaining = 1;
    catcher.timeText = &w().create("Clock").add_component<Text>();
    catcher.Mask = &w().create("Bar").add_component<Image>();
    catcher.AM = audio;
    catcher.progresBarr = &hidden("BarFrame", nullptr);
    catcher.timeeText = &hidden("ClockFrame", nullptr);
    catcher.moral = &hidden("Moral", nullptr);
    Collider& me = player->add_component<SphereCollider>();
    begin();
    // Five entries are enough to empty the bar. The handler is called directly, and the frame
    // after it is where the countdown is seen to have stopped.
    for (int i = 0; i < 5; ++i) catcher.on_trigger_enter(me);
    frames(1);
    EXPECT_FALSE(catcher.timerIsRunning);
    // Read after the stop, because the frames up to here may already have taken some time off;
    // from now on the value must not change at all.
    const float left = catcher.timeRemaining;
    run_for(3);
    EXPECT_EQ(catcher.timeRemaining, left);
    EXPECT_FALSE(catcher.moral->active_self());
    EXPECT_EQ(logged("Time has run out!"), 0u);
    EXPECT_TRUE(lost());
    EXPECT_FALSE(won()) << "a lost level is never reported as won";
}

}  // namespace
}  // namespace lifesim
