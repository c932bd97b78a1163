// The game's answer to the application pause notice: a level being played pauses as the pause
// button does; anything else is left alone.
#include <gtest/gtest.h>

#include "core/app_pause.h"
#include "core/level_fixture.h"

namespace lifesim {
namespace {

using test::LevelTest;

TEST_F(LevelTest, AppPauseNoticePausesOnlyALevelBeingPlayed) {
    register_app_pause_listener(e());
    begin();
    hud->StartOKButton->game_object().set_active(true);

    // Not started yet (the start press is still awaited): nothing changes.
    e().notify_app_paused(true);
    EXPECT_FALSE(hud->PausePopup->active_self());
    EXPECT_EQ(e().time().time_scale, 1);

    gm->StartOK();
    ASSERT_TRUE(gm->gamestart);
    e().notify_app_paused(false);  // coming back while playing changes nothing either
    EXPECT_FALSE(hud->PausePopup->active_self());

    e().notify_app_paused(true);
    EXPECT_FALSE(gm->gamestart);
    EXPECT_TRUE(hud->PausePopup->active_self());
    EXPECT_EQ(e().time().time_scale, 0);

    // Back in front: the pause popup stays until the player resumes.
    e().notify_app_paused(false);
    EXPECT_TRUE(hud->PausePopup->active_self());
    EXPECT_EQ(e().time().time_scale, 0);
}

TEST(AppPause, WithoutALevelTheNoticeIsHarmless) {
    register_engine_classes();
    EngineConfig cfg;
    cfg.prefs_file = "memory";
    Engine engine(cfg);
    register_app_pause_listener(engine);
    engine.notify_app_paused(true);
    engine.notify_app_paused(false);
    EXPECT_EQ(engine.time().time_scale, 1);
}

}  // namespace
}  // namespace lifesim
