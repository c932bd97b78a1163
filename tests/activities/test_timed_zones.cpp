// The catcher's countdown and stamina bar, and the footprint trail.
#include <gtest/gtest.h>

#include "engine/physics.h"

#include "activities/activity_classes.h"
#include "activities/timed_zones.h"
#include "core/level_fixture.h"

namespace lifesim {
namespace {

// Runs a catchplayer on a level rig whose touches are handed straight to its trigger handler, so
// no test relies on colliders overlapping. The frames and the moral start hidden, which makes
// their later activation visible to the tests. The pointers below are borrowed from components in
// the world.
class CatcherTest : public test::LevelTest {
protected:
    CatcherTest() {
        GameObject& o = w().create("Catcher");
        catcher = &o.add_component<catchplayer>();
        catcher->timeText = &w().create("Clock").add_component<Text>();
        catcher->Mask = &w().create("Bar").add_component<Image>();
        catcher->AM = audio;
        catcher->progresBarr = &hidden("BarFrame", nullptr);
        catcher->timeeText = &hidden("ClockFrame", nullptr);
        catcher->moral = &hidden("Moral", nullptr);
        toucher = &player->add_component<SphereCollider>();
        GameObject& ball = w().create("Ball");
        ball.set_tag("ball");
        other = &ball.add_component<SphereCollider>();
    }
    void touch(Collider& c) { catcher->on_trigger_enter(c); }
    catchplayer* catcher = nullptr;
    Collider* toucher = nullptr;
    Collider* other = nullptr;
};

TEST_F(CatcherTest, FifthTouchEmptiesTheBarAndFailsEveryFrameAfter) {
    begin();
    EXPECT_FALSE(hud->PauseButton->game_object().active_self());
    EXPECT_TRUE(catcher->progresBarr->active_self());
    touch(*other);  // only the player counts
    EXPECT_EQ(catcher->Mask->fill_amount(), 1);
    // Four touches take the bar from 1 to just under 0.2, because the repeated 32-bit steps round
    // slightly low. The fifth must still end at exactly 0.
    for (int i = 0; i < 4; ++i) {
        touch(*toucher);
        frames(1);
    }
    EXPECT_GT(catcher->Mask->fill_amount(), 0.19f);
    EXPECT_LT(catcher->Mask->fill_amount(), 0.2f);
    EXPECT_EQ(ads.shown, 0);
    touch(*toucher);
    EXPECT_EQ(catcher->Mask->fill_amount(), 0);
    frames(1);
    EXPECT_EQ(ads.shown, 1);
    run_for(2.1);
    EXPECT_TRUE(hud->LevelFailPopup->active_self());
    EXPECT_EQ(plays("Win"), 0u);
}

TEST_F(CatcherTest, SurvivingTheCountdownWinsOnceInTheFrameAfterZero) {
    catcher->timeRemaining = 1;
    begin();
    EXPECT_EQ(catcher->timeText->text, "1.00");
    // Takes a piece off the bar first, so that the full bar checked after the win shows a real
    // refill.
    touch(*toucher);
    game_time().time_scale = 0;
    run_for(1);
    EXPECT_NEAR(catcher->timeRemaining, 1 - 1.0f / 60, 1e-5) << "frozen at time scale 0";
    game_time().time_scale = 1;
    // One of the sixty steps in the second is already spent, which leaves 59 plus the winning
    // frame: 60. Rounding can leave a tiny positive rest that costs one more frame, 61. The cap of
    // 200 ends the loop if the win never comes.
    int frames_to_win = 0;
    while (!catcher->moral->active_self() && frames_to_win < 200) {
        frames(1);
        ++frames_to_win;
    }
    EXPECT_GE(frames_to_win, 60);
    EXPECT_LE(frames_to_win, 61);
    EXPECT_EQ(catcher->timeText->text.substr(0, 4), "-0.0") << "the last value, written before the win";
    EXPECT_EQ(logged("Time has run out!"), 1u);
    EXPECT_EQ(catcher->Mask->fill_amount(), 1) << "the bar is full again";
    EXPECT_TRUE(event_camera->active_self());
    frames(1);
    EXPECT_EQ(catcher->timeText->text, "0.00");
    run_for(3);
    EXPECT_EQ(plays("Win"), 1u);
    EXPECT_EQ(logged("Time has run out!"), 1u);
    EXPECT_TRUE(hud->LevelUpPopup->active_self());
}

// The template has to be on disk before the EngineTest base is constructed with this path.
// Function statics are initialised once, in the order written, so the directory exists before the
// write and both last until the program exits.
const std::string& footprint_dir() {
    static const test::TempDir dir("footprints");
    // Exists for its initialiser: the comma expression writes the template on the first call and
    // yields true.
    static const bool written =
        (dir.write("templates/Footprint.json", R"({"name": "Footprint", "tag": "print"})"), true);
    (void)written;
    static const std::string path = dir.str();
    return path;
}

class FootprintTest : public test::EngineTest {
protected:
    FootprintTest() : EngineTest(footprint_dir()) { register_activity_classes(); }
};

TEST_F(FootprintTest, OneEveryThreeSecondsAfterTenEachGoneTenSecondsLater) {
    GameObject& walker = w().create("Walker");
    auto& trail = walker.add_component<footstepsinitiate>();
    trail.footprint.name = "Footprint";
    trail.feetposition = &walker;
    trail.feetrot = &walker;
    auto count = [&] { return w().find_all_with_tag(intern_tag("print")).size(); };
    const struct {
        double at;
        size_t prints;
    } timeline[] = {{9.9, 0}, {10.1, 1}, {13.1, 2}, {19.1, 4}, {20.05, 3}, {30.5, 3}};
    double now = 0;
    for (auto [at, prints] : timeline) {
        walker.set_position({float(at), 0, 0});
        // Adding 0.5 rounds to the nearest frame. The 0.2 s from 9.9 to 10.1 could otherwise
        // truncate from 11.99 to 11 frames.
        frames(int((at - now) * 60 + 0.5));
        now = at;
        EXPECT_EQ(count(), prints) << at;
    }
    auto prints = w().find_all_with_tag(intern_tag("print"));
    ASSERT_FALSE(prints.empty());
    EXPECT_GT(prints.front()->position().x, 20) << "placed where the feet were at that moment";
}

}  // namespace
}  // namespace lifesim
