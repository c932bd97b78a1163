// Sound: the built-in clips, AudioSource playback as the recording backend sees it, and mixing.
#include <algorithm>
#include <cmath>

#include <gtest/gtest.h>

#include "engine/audio.h"
#include "engine/scene_loader.h"

#include "support/engine_fixture.h"

namespace lifesim {
namespace {

class AudioTest : public test::EngineTest {
protected:
    AudioTest() {
        register_audio_classes();
        set_audio_backend(nullptr);
        audio_recording().clear();
    }
    ~AudioTest() override { set_audio_backend(nullptr); }
    static std::span<const AudioEvent> events() { return audio_recording().events(); }
    // A source on a new object, set up while the object is inactive so that playOnAwake sees the fields.
    AudioSource& source(const char* name, const char* clip, bool loop = false, bool play_on_awake = false) {
        GameObject& o = w().create(name);
        o.set_active(false);
        auto& s = o.add_component<AudioSource>();
        s.clip.name = clip;
        s.loop = loop;
        s.playOnAwake = play_on_awake;
        o.set_active(true);
        return s;
    }
};

TEST_F(AudioTest, BuiltInClipsAreShortAudibleMonoPcm) {
    const char* names[] = {"Click", "Win",   "Lose", "popUpSound", "TaskSound", "correct",
                           "wrong", "Music", "Door", "Horn",       "Siren"};
    for (const char* n : names) {
        SCOPED_TRACE(n);
        const AudioClip* c = find_clip(n);
        ASSERT_NE(c, nullptr);
        EXPECT_GT(c->length(), 0.02f);
        EXPECT_LT(c->length(), 6.0f);
        float peak = 0;
        for (float s : c->samples) peak = std::max(peak, std::fabs(s));
        EXPECT_GT(peak, 0.1f);
        EXPECT_LE(peak, 1.0f);
        EXPECT_EQ(c->pcm16().size(), c->samples.size());
    }
    // The music loop is a few seconds long and its wrap is silent, so looping does not click.
    const AudioClip* m = find_clip("Music");
    EXPECT_GE(m->length(), 2.0f);
    EXPECT_LT(std::fabs(m->samples.front()), 0.01f);
    EXPECT_LT(std::fabs(m->samples.back()), 0.01f);
    // Made the same way every run.
    EXPECT_FALSE(add_clip("Click", {}));
    EXPECT_EQ(clip_names().size() >= 11, true);
}

TEST_F(AudioTest, PlayStopAndLoopAreRecordedWithSourceAndTime) {
    AudioSource& horn = source("Car", "Horn");
    EXPECT_TRUE(events().empty());
    frames(3);
    horn.volume = 0.8f;
    horn.play();
    ASSERT_EQ(events().size(), 1u);
    const AudioEvent& p = events()[0];
    EXPECT_EQ(p.kind, AudioEvent::Kind::Play);
    EXPECT_EQ(p.clip, "Horn");
    EXPECT_EQ(p.source, "Car");
    EXPECT_FLOAT_EQ(p.volume, 0.8f);
    EXPECT_FALSE(p.loop);
    EXPECT_FALSE(p.one_shot);
    EXPECT_EQ(p.frame, 3u);
    EXPECT_NEAR(p.time, 3.0 / 60, 1e-6);
    EXPECT_TRUE(horn.is_playing());
    // A non-looping clip ends by itself (on unscaled time: a pause does not hold it).
    e().time().time_scale = 0;
    frames(int(std::ceil(find_clip("Horn")->length() * 60)) + 1);
    EXPECT_FALSE(horn.is_playing());
    e().time().time_scale = 1;

    AudioSource& siren = source("Police", "Siren", true);
    siren.play();
    frames(300);  // 5 s, longer than the clip
    EXPECT_TRUE(siren.is_playing());
    EXPECT_TRUE(events().back().loop);
    siren.set_volume(1.5f);  // clamped, and applied to what plays
    EXPECT_EQ(events().back().kind, AudioEvent::Kind::Volume);
    EXPECT_FLOAT_EQ(events().back().volume, 1.0f);
    siren.stop();
    EXPECT_FALSE(siren.is_playing());
    ASSERT_EQ(events().back().kind, AudioEvent::Kind::Stop);
    EXPECT_EQ(events().back().clip, "Siren");
    EXPECT_EQ(events().back().source, "Police");
    siren.stop();                                           // nothing more to stop
    EXPECT_EQ(audio_recording().open_voices().size(), 1u);  // the horn's ended voice, never stopped
}

TEST_F(AudioTest, PlayingAgainRestartsTheMainSound) {
    AudioSource& s = source("S", "Siren", true);
    s.play();
    frames(10);
    s.play();
    ASSERT_EQ(events().size(), 3u);
    EXPECT_EQ(events()[1].kind, AudioEvent::Kind::Stop);
    EXPECT_EQ(events()[1].voice, events()[0].voice);
    EXPECT_EQ(events()[2].kind, AudioEvent::Kind::Play);
    EXPECT_NEAR(s.time(), 0, 1e-9);
}

TEST_F(AudioTest, OneShotPlaysOnTopOfTheMainSound) {
    AudioSource& s = source("Player", "Music", true);
    s.volume = 0.5f;
    s.play();
    s.play_one_shot("Click", 0.5f);
    ClipRef correct;
    correct.name = "correct";
    s.play_one_shot(correct);
    ASSERT_EQ(events().size(), 3u);
    EXPECT_FALSE(events()[0].one_shot);
    EXPECT_TRUE(events()[1].one_shot);
    EXPECT_EQ(events()[1].clip, "Click");
    EXPECT_FLOAT_EQ(events()[1].volume, 0.25f);
    EXPECT_FLOAT_EQ(events()[2].volume, 0.5f);
    EXPECT_EQ(audio_recording().open_voices().size(), 3u);
    EXPECT_TRUE(s.is_playing());
    EXPECT_EQ(s.one_shots_playing(), 2u);
    frames(30);  // both shots are shorter than half a second
    EXPECT_EQ(s.one_shots_playing(), 0u);
    EXPECT_TRUE(s.is_playing());
    // Stop ends the main sound only.
    s.play_one_shot("Win");
    s.stop();
    EXPECT_EQ(s.one_shots_playing(), 1u);
    EXPECT_FALSE(s.is_playing());
}

TEST_F(AudioTest, MusicPlaysWhileItsObjectIsActive) {
    ASSERT_TRUE(e().scenes().load_now("audio_level"));
    ASSERT_EQ(events().size(), 1u);  // the Sfx source does not play on awake
    EXPECT_EQ(events()[0].clip, "Music");
    EXPECT_EQ(events()[0].source, "Level/Music");
    EXPECT_TRUE(events()[0].loop);
    EXPECT_FLOAT_EQ(events()[0].volume, 0.6f);
    auto music = w().find("Level/Music")->get_component<AudioSource>();
    frames(600);
    EXPECT_TRUE(music->is_playing());

    w().find("Level")->set_active(false);  // the parent: the music object is no longer active
    EXPECT_FALSE(music->is_playing());
    ASSERT_EQ(events().size(), 2u);
    EXPECT_EQ(events()[1].kind, AudioEvent::Kind::Stop);
    EXPECT_EQ(events()[1].voice, events()[0].voice);

    music->play();  // an inactive source plays nothing
    EXPECT_EQ(events().size(), 2u);
    EXPECT_EQ(logged_containing("AudioSource on \"Level/Music\": Play on an inactive object"), 1u);

    w().find("Level")->set_active(true);
    ASSERT_EQ(events().size(), 3u);
    EXPECT_EQ(events()[2].kind, AudioEvent::Kind::Play);
    EXPECT_TRUE(music->is_playing());

    e().scenes().load_now("audio_level");  // leaving the scene stops its music
    EXPECT_EQ(events()[3].kind, AudioEvent::Kind::Stop);
}

TEST_F(AudioTest, UnknownClipIsRefusedInSceneDataAndWarnedAtRunTime) {
    auto parsed = SceneLoader::parse_text(
        "scenes/bad.json",
        R"({"objects": [{"name": "Radio", "components": [{"type": "AudioSource", "fields": {"clip": "Muzak"}}]}]})");
    BuiltScene built;
    std::vector<LoadError> errors;
    EXPECT_FALSE(e().scenes().loader().build_scene(*parsed, built, errors));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(
        errors[0].text().find(
            "scenes/bad.json:/objects/0/components/0/fields/clip (AudioSource.clip): unknown clip \"Muzak\""),
        std::string::npos)
        << errors[0].text();

    AudioSource& s = source("Radio", "Muzak");
    for (int i = 0; i < 2; ++i) {
        s.play();
        s.play_one_shot("");
    }
    EXPECT_TRUE(events().empty());
    EXPECT_EQ(logged("AudioSource on \"Radio\": Play: clip \"Muzak\" does not exist"), 1u);
    EXPECT_EQ(logged("AudioSource on \"Radio\": PlayOneShot has no clip to play"), 1u);
}

TEST_F(AudioTest, MixerSumsVoicesLoopsAndEndsThem) {
    ASSERT_TRUE(add_clip("test_ramp", {0.1f, 0.2f, 0.3f}) || find_clip("test_ramp"));
    ASSERT_TRUE(add_clip("test_dc", {0.5f, 0.5f}) || find_clip("test_dc"));
    MixingAudioBackend mixer;
    set_audio_backend(&mixer);
    AudioSource& looped = source("A", "test_ramp", true);
    looped.play();
    looped.play_one_shot("test_dc", 1);
    EXPECT_TRUE(audio_recording().events().empty());  // the recording is not the backend now
    float out[8];
    mixer.mix(out, 8);
    const float expected[8] = {0.6f, 0.7f, 0.3f, 0.1f, 0.2f, 0.3f, 0.1f, 0.2f};
    for (int i = 0; i < 8; ++i) EXPECT_NEAR(out[i], expected[i], 1e-6) << i;
    EXPECT_EQ(mixer.voice_count(), 1u);  // the one-shot ended after its last sample
    set_master_volume(0.5f);
    mixer.mix(out, 1);
    EXPECT_NEAR(out[0], 0.15f, 1e-6);
    set_master_volume(1);
    looped.stop();
    EXPECT_EQ(mixer.voice_count(), 0u);
}

}  // namespace
}  // namespace lifesim
