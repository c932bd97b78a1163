// Sound: clips (named PCM assets), the AudioSource component that plays them, and the audio
// backend that receives what the sources start and stop.
//
// Clips are mono 32-bit float PCM at 44.1 kHz, samples in -1..1. The game's clips are made by a
// small synthesiser at start-up (register_audio_classes), so no sound file ships with the game.
// The "clip" asset catalogue lists them: a scene naming any other clip is refused when it loads.
//
// Backends: headless runs use the recording backend (every start and stop with the clip, the
// source object's path, volume, loop, one-shot flag, frame and game time), which tests read. A
// window front end installs a backend that plays sound; MixingAudioBackend mixes the voices into a
// PCM buffer for it.
//
// Playback runs on unscaled time: time scale 0 (a pause) does not stop or stretch sounds.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/assets.h"
#include "engine/behaviour.h"

namespace lifesim {

inline constexpr int kAudioSampleRate = 44100;

// ============================================================================================
// Clips
// ============================================================================================

struct AudioClip {
    std::string name;
    std::vector<float> samples;  // mono, kAudioSampleRate per second, each in -1..1
    float length() const { return float(samples.size()) / float(kAudioSampleRate); }
    // The samples as signed 16-bit PCM (for outputs that want integers).
    std::vector<int16_t> pcm16() const;
};

// The clip of that name, or nullptr. Clips are never removed or changed once added, so the pointer
// stays valid for the whole run (a mixing thread may hold it).
const AudioClip* find_clip(std::string_view name);
// Every clip name, sorted.
std::vector<std::string> clip_names();
// Adds a clip made by code. False (and nothing changes) when the name is taken or empty.
bool add_clip(std::string name, std::vector<float> samples);

// A tiny synthesiser: notes and sweeps of a few basic waves, each with an envelope, summed into
// one buffer. Noise is generated from a fixed seed, so clips are the same on every run.
namespace synth {
enum class Wave : uint8_t { Sine, Square, Triangle, Saw, Noise };

// Linear attack, optional exponential decay (time constant in seconds, 0 = none), linear release
// at the end of the note.
struct Envelope {
    float attack = 0.005f;
    float decay = 0;
    float release = 0.02f;
};

class Synth {
public:
    explicit Synth(float seconds);
    // A note from `start` for `length` seconds whose frequency glides from f0 to f1 Hz
    // (exponentially, so equal times give equal musical intervals). For Noise, f0..f1 is the rate at
    // which new random values are drawn (lower = darker). Parts beyond the buffer are cut.
    Synth& add(Wave wave, float start, float length, float f0, float f1, float gain, Envelope env = {});
    Synth& note(Wave wave, float start, float length, float freq, float gain, Envelope env = {}) {
        return add(wave, start, length, freq, freq, gain, env);
    }
    // The buffer, scaled down when its peak exceeds `peak`.
    std::vector<float> finish(float peak = 0.9f);

private:
    std::vector<float> buf_;
    uint32_t noise_state_ = 0x9E3779B9u;
};

// Frequency of a note by MIDI number (69 = A4 = 440 Hz).
float midi_hz(int note);
}  // namespace synth

// ============================================================================================
// Backends
// ============================================================================================

using VoiceId = uint32_t;

struct VoiceStart {
    VoiceId voice = 0;
    const AudioClip* clip = nullptr;  // never null
    float volume = 1;                 // 0..1, source volume times the one-shot scale
    bool loop = false;
    bool one_shot = false;
    std::string source;  // path of the source's object
};

class AudioBackend {
public:
    virtual ~AudioBackend() = default;
    virtual void start(const VoiceStart& v) = 0;
    // Stopping a voice that has ended or is unknown is harmless.
    virtual void stop(VoiceId voice) = 0;
    virtual void set_volume(VoiceId voice, float volume) = 0;
    virtual void set_master_volume(float /*volume*/) {}
};

// What the recording backend saw.
struct AudioEvent {
    // Volume: the voice's volume changed while it played (clip and source repeat the play's).
    enum class Kind : uint8_t { Play, Stop, Volume };
    Kind kind = Kind::Play;
    VoiceId voice = 0;
    std::string clip;
    std::string source;
    float volume = 1;
    bool loop = false;
    bool one_shot = false;
    uint64_t frame = 0;  // the engine's frame number then (0 without an engine)
    double time = 0;     // the engine's scaled game time then
};

class RecordingAudioBackend final : public AudioBackend {
public:
    // Oldest events are dropped past this many.
    static constexpr size_t kLimit = 100'000;

    void start(const VoiceStart& v) override;
    void stop(VoiceId voice) override;
    void set_volume(VoiceId voice, float volume) override;
    void set_master_volume(float volume) override { master_ = volume; }

    std::span<const AudioEvent> events() const { return events_; }
    // Plays of `clip` (one-shots included).
    size_t plays(std::string_view clip) const;
    // Voices started and not stopped, in start order (a finished non-looping clip stays listed
    // until stopped: the recording does not track sample positions).
    std::vector<const AudioEvent*> open_voices() const;
    float master_volume() const { return master_; }
    void clear();

private:
    void push(AudioEvent e);
    std::vector<AudioEvent> events_;
    float master_ = 1;
};

// Mixes every started voice into a mono float buffer: a window front end feeds the result to the
// sound device. start/stop/set_volume come from the main thread and mix() from the device's
// thread; a mutex guards the voice list.
class MixingAudioBackend final : public AudioBackend {
public:
    void start(const VoiceStart& v) override;
    void stop(VoiceId voice) override;
    void set_volume(VoiceId voice, float volume) override;
    void set_master_volume(float volume) override;
    // Writes the next `frames` samples (overwriting `out`), clamped to -1..1, and advances every
    // voice; a non-looping voice ends after its last sample, a looping one wraps.
    void mix(float* out, size_t frames);
    size_t voice_count() const;

private:
    struct Voice {
        VoiceId id;
        const AudioClip* clip;
        size_t pos;
        float volume;
        bool loop;
    };
    mutable std::mutex mu_;
    std::vector<Voice> voices_;
    float master_ = 1;
};

// The backend sources talk to: the recording backend unless another was installed.
AudioBackend& audio_backend();
// Installs `b` (not owned; nullptr restores the recording backend).
void set_audio_backend(AudioBackend* b);
// The built-in recording backend (records only while it is the installed one).
RecordingAudioBackend& audio_recording();
// Overall volume 0..1 applied by the backend to every voice.
void set_master_volume(float volume);
float master_volume();

// Every clip a source started, whichever backend played it, in order: scenarios check what was heard.
// Counted from the start of the process; only the most recent kStartedClipsKept names are kept.
constexpr size_t kStartedClipsKept = 4096;
uint64_t started_clip_count();
// The names of the clips started after the first `mark` of them (as many as are still kept).
std::vector<std::string> started_clips_since(uint64_t mark);

// ============================================================================================
// AudioSource
// ============================================================================================

// Plays one clip (the "main" sound: Play, Stop, isPlaying) and any number of one-shots on top.
// When the source becomes live (its object activated, or the source enabled) with playOnAwake and a
// clip, it plays; when it stops being live, everything it plays stops. A level's music is an object
// with a looping playOnAwake source: it plays while the object is active.
class AudioSource : public Behaviour {
public:
    ClipRef clip;
    float volume = 1;  // 0..1 (values outside are clamped when played)
    bool loop = false;
    bool playOnAwake = true;

    // Starts the clip from its beginning (restarts it when it already plays). No clip, or a name
    // that is not a clip: one warning per source, nothing plays. On a source that is not live,
    // nothing plays (as with sounds of inactive objects).
    void play();
    // Stops the main sound (one-shots go on).
    void stop();
    // True while the main sound plays: until stop(), or the end of a non-looping clip.
    bool is_playing() const;
    // Seconds into the main sound (wrapped for a looping clip), 0 when not playing.
    float time() const;
    // Plays `clip` once on top of whatever plays, at volume × volume_scale; is_playing() is unaffected.
    // An empty or unknown clip logs a warning and plays nothing.
    void play_one_shot(const ClipRef& c, float volume_scale = 1);
    void play_one_shot(std::string_view clip_name, float volume_scale = 1);
    // Changes the volume, also of the main sound playing now (one-shots keep theirs).
    void set_volume(float v);
    // Number of one-shots of this source still sounding.
    size_t one_shots_playing() const;

    void on_enable() override;
    void on_disable() override;

    static void describe(ClassBuilder<AudioSource>& c);

private:
    struct OneShot {
        VoiceId voice;
        double end;  // unscaled time the shot ends
    };
    const AudioClip* resolve(std::string_view name, const char* what);
    void op_play_one_shot(const std::string& c) { play_one_shot(std::string_view(c)); }

    VoiceId voice_ = 0;  // main sound, 0 when none
    bool looping_ = false;
    double started_ = 0, length_ = 0;
    std::vector<OneShot> shots_;
    std::vector<std::string> warned_;
};

// Makes the game's clips (once), registers the "clip" catalogue and the AudioSource class.
void register_audio_classes();

}  // namespace lifesim
