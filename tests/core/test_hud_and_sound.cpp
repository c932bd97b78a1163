// The HUD's operations (messages, controls, fader) and the sound effect player.
#include <gtest/gtest.h>

#include "core/level_fixture.h"
#include "engine/log.h"

namespace lifesim {
namespace {

using test::LevelTest;

TEST_F(LevelTest, ALaterMessageIsHiddenByTheEarlierCallsTimer) {
    begin();
    hud->ShowMessage("first", 2);
    EXPECT_TRUE(hud->SpecialMessage->game_object().active_self());
    run_for(1);
    hud->ShowMessage("second", 2);
    EXPECT_EQ(hud->SpecialMessage->text, "second");
    run_for(0.95);
    EXPECT_TRUE(hud->SpecialMessage->game_object().active_self());
    run_for(0.1);  // 2 s after the first call
    EXPECT_FALSE(hud->SpecialMessage->game_object().active_self());

    hud->ShowMessage("text only");
    EXPECT_EQ(hud->SpecialMessage->text, "text only");
    EXPECT_FALSE(hud->SpecialMessage->game_object().active_self());
    run_for(1.1);  // the second call's HideMessage comes and hides it again
    EXPECT_FALSE(hud->SpecialMessage->game_object().active_self());
}

TEST_F(LevelTest, HidingTheControlsStopsWalkingAndShowingThemFollowsThePlayersMode) {
    begin();
    e().input().set_axis("Horizontall", 0.7f);
    e().input().set_axis("Verticall", -0.4f);
    e().input().set_touches_as_mouse(false);
    hud->onhideControl();
    EXPECT_FALSE(hud->PauseButton->game_object().active_self());
    EXPECT_FALSE(hud->PlayerControls->enabled());
    EXPECT_FALSE(hud->VehicleCanvas->enabled());
    EXPECT_TRUE(stick->domove);
    EXPECT_EQ(e().input().axis("Horizontall"), 0);
    EXPECT_EQ(e().input().axis("Verticall"), 0);
    EXPECT_TRUE(e().input().touches_as_mouse());

    // Riding: only the driving controls come back, with the pause button.
    lm->SetPlayerState(PlayerState::onRide);
    hud->onshowcontrol();
    EXPECT_TRUE(hud->VehicleCanvas->enabled());
    EXPECT_TRUE(hud->PauseButton->game_object().active_self());
    EXPECT_FALSE(hud->PlayerControls->enabled());
    EXPECT_TRUE(stick->domove);

    // On foot: only the walking controls; the driving ones go.
    lm->SetPlayerState(PlayerState::onFoot);
    hud->PlayerControls->game_object().set_active(false);
    hud->onshowcontrol();
    EXPECT_TRUE(hud->PauseButton->game_object().active_self());
    EXPECT_TRUE(hud->PlayerControls->enabled());
    EXPECT_TRUE(hud->PlayerControls->game_object().active_self());
    EXPECT_FALSE(hud->VehicleCanvas->enabled());
    EXPECT_FALSE(stick->domove);
}

TEST_F(LevelTest, HudShowAndHideSwitchOnlyTheHudCanvas) {
    begin();
    hud->onShowHUD();
    EXPECT_TRUE(hud->HUD->enabled());
    hud->onHideHUD();
    EXPECT_FALSE(hud->HUD->enabled());
    EXPECT_TRUE(hud->VehicleCanvas->enabled());
    EXPECT_TRUE(hud->PlayerControls->enabled());
    EXPECT_TRUE(hud->PopCanvas->enabled());
}

// Without a fader in the scene the HUD makes one from its template, else the default one.
TEST_F(LevelTest, TheHudMakesAFaderWhenTheSceneHasNone) {
    for (const char* prefab : {"LevelFader", ""}) {
        SCOPED_TRACE(prefab);
        engine_.reset();
        engine_ = std::make_unique<Engine>(EngineConfig{.prefs_file = "memory", .data_dir = test::level_data_dir()});
        build();
        w().destroy(&fader->game_object());
        frames(1);  // swept; the rig's behaviours start in this frame too, so build a fresh HUD
        GameObject& holder = w().create("HUD holder");
        HUD_PopupManager& second = holder.add_component<HUD_PopupManager>();
        second.HUD = hud->HUD;
        second.faderPrefab.name = prefab;
        frames(1);
        ASSERT_TRUE(second.fader);
        EXPECT_NE(second.fader.try_get(), fader);
        EXPECT_EQ(second.fader->pending(), 1u);  // uncovering
    }
}

TEST_F(LevelTest, PlaySoundPlaysOneShotsAndIgnoresAMissingClip) {
    begin();
    EXPECT_EQ(AudioManager::instance.try_get(), audio);
    audio_recording().clear();
    audio->PlaySound(ClipRef{});
    EXPECT_EQ(audio_recording().events().size(), 0u);
    audio->PlaySound(audio->Win);
    audio->PlaySound(audio->Click);
    EXPECT_EQ(plays("Win"), 1u);
    EXPECT_EQ(plays("Click"), 1u);
    EXPECT_EQ(source->one_shots_playing(), 2u);
}

}  // namespace
}  // namespace lifesim
