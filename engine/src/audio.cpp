// Clips, the synthesiser and the game's built-in sounds, the recording and mixing backends, and
// AudioSource.
//
// Sections: [Clip library] [Synthesiser] [Built-in clips] [Backends] [AudioSource]
#include "engine/audio.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <map>
#include <unordered_map>

#include "engine/engine.h"
#include "engine/game_object.h"
#include "engine/log.h"
#include "engine/registry.h"

namespace lifesim {

// =============================================================================================
// [Clip library]
// =============================================================================================

namespace {
// Clips are held through unique_ptr and never erased, so pointers handed out stay valid.
std::map<std::string, std::unique_ptr<AudioClip>, std::less<>>& clip_library() {
    static std::map<std::string, std::unique_ptr<AudioClip>, std::less<>> lib;
    return lib;
}
void ensure_builtin_clips();
}  // namespace

std::vector<int16_t> AudioClip::pcm16() const {
    std::vector<int16_t> out(samples.size());
    for (size_t i = 0; i < samples.size(); ++i)
        out[i] = int16_t(std::lround(std::clamp(samples[i], -1.0f, 1.0f) * 32767.0f));
    return out;
}

// Makes the built-ins first, so a lookup works even before register_audio_classes has run. An
// unknown name gives null.
const AudioClip* find_clip(std::string_view name) {
    ensure_builtin_clips();
    auto& lib = clip_library();
    auto it = lib.find(name);
    return it == lib.end() ? nullptr : it->second.get();
}

std::vector<std::string> clip_names() {
    ensure_builtin_clips();
    std::vector<std::string> names;
    for (auto& [n, c] : clip_library()) names.push_back(n);
    return names;
}

// The first clip under a name wins: an empty or taken name is refused and the library stays as it
// was. Built-ins are not generated here, because ensure_builtin_clips itself calls this; a clip
// added earlier under a built-in's name therefore keeps that name.
bool add_clip(std::string name, std::vector<float> samples) {
    auto& lib = clip_library();
    if (name.empty() || lib.count(name)) return false;
    auto c = std::make_unique<AudioClip>();
    c->name = name;
    c->samples = std::move(samples);
    lib.emplace(std::move(name), std::move(c));
    return true;
}

// =============================================================================================
// [Synthesiser]
// =============================================================================================

namespace synth {

// Note 69 is 440 Hz and every 12 notes double the pitch: 81 gives 880 Hz, 57 gives 220 Hz.
float midi_hz(int note) { return 440.0f * std::pow(2.0f, float(note - 69) / 12.0f); }

// Adding 0.5 rounds to the nearest whole sample; a negative length gives an empty buffer.
Synth::Synth(float seconds) : buf_(size_t(std::max(0.0f, seconds) * float(kAudioSampleRate) + 0.5f), 0.0f) {}

// Adds one tone on top of what the buffer already holds, so layered tones may exceed 1 until
// finish scales them. The pitch glides from f0 to f1 only when both are positive and differ;
// otherwise it stays at f0. Whatever falls outside the buffer is dropped, so a tone cannot
// lengthen the clip.
Synth& Synth::add(Wave wave, float start, float length, float f0, float f1, float gain, Envelope env) {
    const double rate = kAudioSampleRate;
    const long first = std::lround(double(start) * rate);
    const long count = std::lround(double(length) * rate);
    const bool glide = f0 > 0 && f1 > 0 && f0 != f1;
    double phase = 0;
    float hold = 0;
    for (long i = 0; i < count; ++i) {
        long at = first + i;
        // Samples before the buffer do not advance the phase, so a tone with a negative start
        // begins its wave at the first stored sample, while its glide and envelope, which follow
        // i, are already under way.
        if (at < 0) continue;
        if (size_t(at) >= buf_.size()) break;
        const float t = float(double(i) / rate);
        // The glide is even in musical steps, not in Hz: halfway from 500 to 1400 Hz it stands at
        // about 837 Hz, not 950.
        const float f = glide ? f0 * std::pow(f1 / f0, t / length) : f0;
        const float p = float(phase);
        float v = 0;
        // p counts cycles, not radians, and runs from 0 up to 1. The triangle starts at -1, peaks
        // at p = 0.5 and falls back; the saw climbs from -1 towards 1.
        switch (wave) {
            case Wave::Sine:
                v = std::sin(6.2831853f * p);
                break;
            case Wave::Square:
                v = p < 0.5f ? 1.0f : -1.0f;
                break;
            case Wave::Triangle:
                v = 1.0f - 4.0f * std::fabs(p - 0.5f);
                break;
            case Wave::Saw:
                v = 2.0f * p - 1.0f;
                break;
            // Noise repeats one random value for a whole cycle, so the frequency sets how often
            // the value changes. The first cycle is silent because hold starts at 0.
            case Wave::Noise:
                v = hold;
                break;
        }
        phase += double(f) / rate;
        if (phase >= 1.0) {
            // Taking off the whole part, not just 1, keeps the phase in range even when a
            // frequency exceeds the sample rate.
            phase -= std::floor(phase);
            if (wave == Wave::Noise) {
                // xorshift32: a fixed sequence, independent of the game's seeded random source.
                noise_state_ ^= noise_state_ << 13;
                noise_state_ ^= noise_state_ >> 17;
                noise_state_ ^= noise_state_ << 5;
                // The upper 24 bits run from 0 to 16777215; dividing gives 0 to 2, and the
                // subtraction centres that on -1 to 1.
                hold = float(noise_state_ >> 8) / 8388607.5f - 1.0f;
            }
        }
        // The three envelope parts multiply, and a zero switches its part off. Attack rises
        // linearly, decay falls exponentially to about 37% after env.decay seconds, and release
        // fades linearly to 0 at the tone's end.
        float amp = env.attack > 0 ? std::min(1.0f, t / env.attack) : 1.0f;
        if (env.decay > 0) amp *= std::exp(-t / env.decay);
        if (env.release > 0) amp *= std::clamp((length - t) / env.release, 0.0f, 1.0f);
        buf_[size_t(at)] += v * amp * gain;
    }
    return *this;
}

std::vector<float> Synth::finish(float peak) {
    float top = 0;
    for (float s : buf_) top = std::max(top, std::fabs(s));
    if (top > peak && top > 0)
        for (float& s : buf_) s *= peak / top;
    return std::move(buf_);
}

}  // namespace synth

// =============================================================================================
// [Built-in clips]
// =============================================================================================

namespace {
using synth::Envelope;
using synth::midi_hz;
using synth::Synth;
using synth::Wave;

// The chained calls work on a temporary Synth, which lives until the whole expression ends, after
// finish has moved the samples out.
std::vector<float> make_click() {
    return Synth(0.05f)
        .add(Wave::Noise, 0, 0.03f, 9000, 9000, 0.5f, {0.0005f, 0.006f, 0.005f})
        .note(Wave::Sine, 0, 0.04f, 1800, 0.5f, {0.0005f, 0.01f, 0.01f})
        .finish();
}

// The triangle runs at twice the sine's frequency throughout, so the two sweep upwards an octave
// apart.
std::vector<float> make_popup() {
    return Synth(0.2f)
        .add(Wave::Sine, 0, 0.18f, 500, 1400, 0.7f, {0.004f, 0.08f, 0.03f})
        .add(Wave::Triangle, 0, 0.18f, 1000, 2800, 0.15f, {0.004f, 0.05f, 0.03f})
        .finish();
}

// The second note enters at 0.1 s, seven semitones above the first and doubled quietly an octave
// below. Both parts end at 0.55 s, exactly the buffer's length.
std::vector<float> make_task() {
    return Synth(0.55f)
        .note(Wave::Sine, 0, 0.25f, midi_hz(84), 0.6f, {0.003f, 0.12f, 0.05f})
        .note(Wave::Sine, 0.1f, 0.45f, midi_hz(91), 0.6f, {0.003f, 0.15f, 0.1f})
        .note(Wave::Triangle, 0.1f, 0.45f, midi_hz(79), 0.15f, {0.003f, 0.15f, 0.1f})
        .finish();
}

// A decay of 0 holds the first note level until its release; the higher second note rings out
// instead.
std::vector<float> make_correct() {
    return Synth(0.4f)
        .note(Wave::Triangle, 0, 0.13f, midi_hz(76), 0.6f, {0.003f, 0, 0.03f})
        .note(Wave::Triangle, 0.11f, 0.28f, midi_hz(81), 0.6f, {0.003f, 0.15f, 0.08f})
        .note(Wave::Sine, 0.11f, 0.28f, midi_hz(88), 0.2f, {0.003f, 0.1f, 0.08f})
        .finish();
}

// The second, lower note starts at 0.21 s, 0.03 s after the first has ended, so two separate
// buzzes are heard.
std::vector<float> make_wrong() {
    return Synth(0.5f)
        .note(Wave::Square, 0, 0.18f, 155, 0.45f, {0.005f, 0, 0.03f})
        .note(Wave::Square, 0.21f, 0.28f, 110, 0.45f, {0.005f, 0.2f, 0.06f})
        .finish();
}

// Notes start 0.12 s apart but last 0.3 s, so they overlap. The last starts at 0.36 s and runs to
// 1.11 s, which fits the 1.2 s buffer; lengthening it means lengthening the buffer too.
std::vector<float> make_win() {
    Synth s(1.2f);
    const int notes[] = {72, 76, 79, 84};
    for (int i = 0; i < 4; ++i) {
        float start = 0.12f * float(i), len = i == 3 ? 0.75f : 0.3f;
        s.note(Wave::Triangle, start, len, midi_hz(notes[i]), 0.5f, {0.004f, i == 3 ? 0.35f : 0.15f, 0.08f});
        s.note(Wave::Sine, start, len, midi_hz(notes[i] + 12), 0.15f, {0.004f, 0.12f, 0.08f});
    }
    return s.finish();
}

std::vector<float> make_lose() {
    Synth s(1.1f);
    const int notes[] = {67, 64, 60};
    for (int i = 0; i < 3; ++i)
        s.note(Wave::Saw, 0.22f * float(i), 0.24f, midi_hz(notes[i]), 0.4f, {0.01f, 0, 0.04f});
    // Starts with 0.02 s of the third note left, so there is no gap. Both voices slide down five
    // semitones, an octave apart, and end at 1.1 s with the buffer.
    s.add(Wave::Saw, 0.66f, 0.44f, midi_hz(60), midi_hz(55), 0.4f, {0.01f, 0.3f, 0.1f});
    s.add(Wave::Sine, 0.66f, 0.44f, midi_hz(48), midi_hz(43), 0.3f, {0.01f, 0.3f, 0.1f});
    return s.finish();
}

// A 4-second loop at 120 bpm: every note ends with a release before the loop point, so the wrap
// is silent and does not click.
std::vector<float> make_music() {
    Synth s(4.0f);
    // Half of a 0.5 s beat. The sixteenth melody note starts at 3.75 s and, at 0.9 of a step, ends
    // at 3.975 s, just before the loop point.
    const float eighth = 0.25f;
    const int melody[16] = {72, 76, 79, 76, 74, 77, 81, 77, 76, 79, 84, 79, 77, 74, 71, 74};
    for (int i = 0; i < 16; ++i)
        s.note(Wave::Triangle, eighth * float(i), eighth * 0.9f, midi_hz(melody[i]), 0.35f,
               {0.01f, 0.2f, 0.04f});
    // One bass note per one-second bar, struck twice; the last strike starts at 3.5 s and ends at
    // 3.95 s.
    const int bass[4] = {48, 50, 52, 43};
    for (int bar = 0; bar < 4; ++bar)
        for (int beat = 0; beat < 2; ++beat)
            s.note(Wave::Sine, 1.0f * float(bar) + 0.5f * float(beat), 0.45f, midi_hz(bass[bar]), 0.4f,
                   {0.01f, 0.3f, 0.05f});
    for (int i = 0; i < 8; ++i)  // soft hat on the off-beats
        s.add(Wave::Noise, 0.5f * float(i) + 0.25f, 0.05f, 7000, 7000, 0.08f, {0.001f, 0.015f, 0.01f});
    return s.finish(0.8f);
}

// A short noise burst and a low tone start together; the quiet falling saw comes in at 0.12 s and,
// having no decay, holds its level until its release.
std::vector<float> make_door() {
    return Synth(0.75f)
        .add(Wave::Noise, 0, 0.18f, 400, 120, 0.6f, {0.002f, 0.06f, 0.04f})
        .note(Wave::Sine, 0, 0.25f, 62, 0.6f, {0.002f, 0.08f, 0.05f})
        .add(Wave::Saw, 0.12f, 0.6f, 190, 120, 0.12f, {0.05f, 0, 0.15f})
        .finish();
}

// All three tones span the whole clip with no decay, so the sound stays level between the attack
// and the final 0.08 s fade.
std::vector<float> make_horn() {
    return Synth(0.9f)
        .note(Wave::Square, 0, 0.9f, 350, 0.22f, {0.02f, 0, 0.08f})
        .note(Wave::Square, 0, 0.9f, 440, 0.22f, {0.02f, 0, 0.08f})
        .note(Wave::Sine, 0, 0.9f, 175, 0.2f, {0.02f, 0, 0.08f})
        .finish();
}

// A two-second wail up and down that loops without a gap: one continuous phase, the pitch
// following a triangle between 650 and 1300 Hz.
std::vector<float> make_siren() {
    const size_t n = size_t(2 * kAudioSampleRate);
    auto pitch = [](size_t i) {
        double t = double(i) / kAudioSampleRate;  // 0..2
        double up = t < 1 ? t : 2 - t;            // 0..1..0
        // The pitch climbs evenly in octaves: at t = 0.5 it is about 919 Hz, not 975.
        return 650.0 * std::pow(2.0, up);
    };
    // Tune the pitch so that the clip holds a whole number of cycles: the phase then ends where it
    // began and the wrap is seamless.
    double cycles = 0;
    for (size_t i = 0; i < n; ++i) cycles += pitch(i) / kAudioSampleRate;
    // The untuned sweep holds about 1875.5 cycles. Rounding moves that by at most half a cycle, so
    // the pitch shifts by less than 0.03%.
    const double tune = std::round(cycles) / cycles;
    std::vector<float> out(n);
    double phase = 0;
    for (size_t i = 0; i < n; ++i) {
        out[i] = float(0.6 * std::sin(6.283185307179586 * phase));
        phase += tune * pitch(i) / kAudioSampleRate;
        phase -= std::floor(phase);
    }
    return out;
}

// Runs every generator on the first call and returns at once afterwards. add_clip does not call
// back here, so filling the library cannot recurse.
void ensure_builtin_clips() {
    static bool made = false;
    if (made) return;
    made = true;
    struct Builtin {
        const char* name;
        std::vector<float> (*make)();
    };
    const Builtin all[] = {{"Click", make_click},      {"Win", make_win},        {"Lose", make_lose},
                           {"popUpSound", make_popup}, {"TaskSound", make_task}, {"correct", make_correct},
                           {"wrong", make_wrong},      {"Music", make_music},    {"Door", make_door},
                           {"Horn", make_horn},        {"Siren", make_siren}};
    for (const Builtin& b : all) add_clip(b.name, b.make());
}
}  // namespace

// =============================================================================================
// [Backends]
// =============================================================================================

void RecordingAudioBackend::push(AudioEvent e) {
    // With no engine running, the event keeps its default frame and time and is still recorded.
    if (Engine* en = Engine::current()) {
        e.frame = en->time().frame;
        e.time = en->time().time;
    }
    // Past the limit the older half goes: amortised, and recent events are what tests read.
    if (events_.size() >= kLimit) events_.erase(events_.begin(), events_.begin() + long(kLimit / 2));
    events_.push_back(std::move(e));
}

void RecordingAudioBackend::start(const VoiceStart& v) {
    AudioEvent e;
    e.kind = AudioEvent::Kind::Play;
    e.voice = v.voice;
    // A start without a clip is logged under an empty name, whereas the mixing backend ignores it.
    e.clip = v.clip ? v.clip->name : std::string();
    e.source = v.source;
    e.volume = v.volume;
    e.loop = v.loop;
    e.one_shot = v.one_shot;
    push(std::move(e));
}

// Searches from the newest event back, so the Stop carries the latest volume: Play at 0.5, then
// Volume 0.2, gives a Stop with 0.2. A voice with no event left in the log records nothing.
void RecordingAudioBackend::stop(VoiceId voice) {
    // The stop carries what the voice played, taken from its latest event.
    for (size_t i = events_.size(); i-- > 0;) {
        const AudioEvent& p = events_[i];
        if (p.voice != voice) continue;
        if (p.kind == AudioEvent::Kind::Stop) return;  // already stopped
        // Copied before push, which may erase or move the event p refers to.
        AudioEvent e = p;
        e.kind = AudioEvent::Kind::Stop;
        push(std::move(e));
        return;
    }
}

// Works like stop: copies the voice's latest event with the new volume, and ignores a voice that
// is stopped or no longer in the log.
void RecordingAudioBackend::set_volume(VoiceId voice, float volume) {
    for (size_t i = events_.size(); i-- > 0;) {
        const AudioEvent& p = events_[i];
        if (p.voice != voice) continue;
        if (p.kind == AudioEvent::Kind::Stop) return;
        AudioEvent e = p;
        e.kind = AudioEvent::Kind::Volume;
        e.volume = volume;
        push(std::move(e));
        return;
    }
}

// Counts only events still in the log, so plays trimmed by push or removed by clear drop out.
size_t RecordingAudioBackend::plays(std::string_view clip) const {
    size_t n = 0;
    for (const AudioEvent& e : events_) n += e.kind == AudioEvent::Kind::Play && e.clip == clip;
    return n;
}

// Replays the log in order, opening on Play and closing on Stop. A clip that simply runs out logs
// no Stop, so its voice stays listed. The pointers lead into the log and hold only until the next
// event or clear.
std::vector<const AudioEvent*> RecordingAudioBackend::open_voices() const {
    std::vector<const AudioEvent*> open;
    for (const AudioEvent& e : events_) {
        if (e.kind == AudioEvent::Kind::Play)
            open.push_back(&e);
        else if (e.kind == AudioEvent::Kind::Stop)
            std::erase_if(open, [&](const AudioEvent* p) { return p->voice == e.voice; });
    }
    return open;
}

void RecordingAudioBackend::clear() {
    events_.clear();
    master_ = 1;
}

void MixingAudioBackend::start(const VoiceStart& v) {
    if (!v.clip) return;
    // The voice list is touched only under this lock, so mix may run on another thread than the
    // calls that start and stop voices. Each voice keeps a raw clip pointer, so the clip must
    // outlive it, as library clips do.
    std::lock_guard lock(mu_);
    voices_.push_back({v.voice, v.clip, 0, v.volume, v.loop});
}

// mix removes voices that have played out, so stopping one late finds no match and changes
// nothing.
void MixingAudioBackend::stop(VoiceId voice) {
    std::lock_guard lock(mu_);
    std::erase_if(voices_, [&](const Voice& v) { return v.id == voice; });
}

void MixingAudioBackend::set_volume(VoiceId voice, float volume) {
    std::lock_guard lock(mu_);
    for (Voice& v : voices_)
        if (v.id == voice) v.volume = volume;
}

void MixingAudioBackend::set_master_volume(float volume) {
    std::lock_guard lock(mu_);
    master_ = clamp01(volume);
}

// Overwrites `out` with one value per frame. Each voice resumes from its saved position, and the
// sum is clamped only after all voices are in, so their order does not affect clipping.
void MixingAudioBackend::mix(float* out, size_t frames) {
    std::lock_guard lock(mu_);
    std::fill(out, out + frames, 0.0f);
    for (Voice& v : voices_) {
        const std::vector<float>& s = v.clip->samples;
        const float g = v.volume * master_;
        for (size_t i = 0; i < frames; ++i) {
            // Testing before the read lets a loop wrap in the middle of a block. An empty looping
            // clip must break here, since resetting to 0 would still leave nothing to read.
            if (v.pos >= s.size()) {
                if (!v.loop || s.empty()) break;
                v.pos = 0;
            }
            out[i] += s[v.pos++] * g;
        }
    }
    // Drops one-time voices that used their last sample in this block; looping voices stay until
    // stopped.
    std::erase_if(voices_, [](const Voice& v) { return !v.loop && v.pos >= v.clip->samples.size(); });
    for (size_t i = 0; i < frames; ++i) out[i] = std::clamp(out[i], -1.0f, 1.0f);
}

size_t MixingAudioBackend::voice_count() const {
    std::lock_guard lock(mu_);
    return voices_.size();
}

namespace {
// Not owned; null means the recording backend is in use.
AudioBackend* g_backend = nullptr;
float g_master = 1;
// Starts at 1 because AudioSource uses voice 0 for "none".
VoiceId g_next_voice = 1;

// Playback is timed on the engine's unscaled clock, which reads as 0 when no engine exists.
double now_unscaled() {
    Engine* e = Engine::current();
    return e ? e->time().unscaled_time : 0.0;
}
}  // namespace

RecordingAudioBackend& audio_recording() {
    static RecordingAudioBackend r;
    return r;
}

AudioBackend& audio_backend() { return g_backend ? *g_backend : audio_recording(); }

namespace {
std::deque<std::string> g_started;
uint64_t g_started_total = 0;

// Starts a voice on the installed backend and notes its clip for started_clips_since().
void start_voice(const VoiceStart& v) {
    // Drops the oldest name to make room. The total keeps counting, so marks taken earlier still
    // work after names have been dropped. v.clip must not be null here; both callers return early
    // when resolve finds none.
    if (g_started.size() == kStartedClipsKept) g_started.pop_front();
    g_started.push_back(v.clip->name);
    ++g_started_total;
    audio_backend().start(v);
}
}  // namespace

uint64_t started_clip_count() { return g_started_total; }

// With a total of 10, mark 7 returns the last three names. A mark at or past the total returns
// none, which also keeps the unsigned subtraction from wrapping; a very old mark returns just the
// names still kept.
std::vector<std::string> started_clips_since(uint64_t mark) {
    uint64_t n = mark >= g_started_total ? 0 : g_started_total - mark;
    n = std::min<uint64_t>(n, g_started.size());
    return {g_started.end() - std::ptrdiff_t(n), g_started.end()};
}

// Null goes back to the recording backend. The master volume is passed on because a new backend
// has not been told it. Voices already started are not carried over.
void set_audio_backend(AudioBackend* b) {
    g_backend = b;
    audio_backend().set_master_volume(g_master);
}

void set_master_volume(float volume) {
    g_master = clamp01(volume);
    audio_backend().set_master_volume(g_master);
}

float master_volume() { return g_master; }

// =============================================================================================
// [AudioSource]
// =============================================================================================

void AudioSource::describe(ClassBuilder<AudioSource>& c) {
    c.field("clip", &AudioSource::clip)
        .field("volume", &AudioSource::volume)
        .field("loop", &AudioSource::loop)
        .field("playOnAwake", &AudioSource::playOnAwake)
        .op("Play", &AudioSource::play)
        .op("Stop", &AudioSource::stop)
        .op("PlayOneShot", &AudioSource::op_play_one_shot);
}

void register_audio_classes() {
    ensure_builtin_clips();
    // Until this runs, asset_exists accepts any clip name, since a kind without a catalogue
    // passes.
    register_asset_catalogue(
        ClipAsset::kind, [](std::string_view n) { return find_clip(n) != nullptr; },
        [] { return clip_names(); });
    Registry::get().add<AudioSource>("AudioSource", &AudioSource::describe);
}

// Shared gate for play and play_one_shot: returns the clip, or null after a warning. Each distinct
// text is logged once per source, so a call repeated every frame does not flood the log, while a
// different missing clip still gets its own warning.
const AudioClip* AudioSource::resolve(std::string_view name, const char* what) {
    auto warn = [&](const std::string& text) {
        if (std::find(warned_.begin(), warned_.end(), text) != warned_.end()) return;
        warned_.push_back(text);
        log::warning("AudioSource on \"" + game_object().path() + "\": " + text);
    };
    if (!is_active_and_enabled()) {
        warn(std::string(what) + " on an inactive object or a disabled source plays nothing");
        return nullptr;
    }
    if (name.empty()) {
        warn(std::string(what) + " has no clip to play");
        return nullptr;
    }
    const AudioClip* c = find_clip(name);
    if (!c) warn(std::string(what) + ": clip \"" + std::string(name) + "\" does not exist");
    return c;
}

// Restarts if already playing, under a new voice id. A failed resolve returns first, so the
// current voice then plays on.
void AudioSource::play() {
    const AudioClip* c = resolve(clip.name, "Play");
    if (!c) return;
    if (is_playing()) audio_backend().stop(voice_);
    voice_ = g_next_voice++;
    // Copied so that changing the loop field later does not alter how the running voice is timed.
    looping_ = loop;
    started_ = now_unscaled();
    length_ = c->length();
    start_voice({voice_, c, clamp01(volume), loop, false, game_object().path()});
}

// Leaves one-shots running; on_disable stops those as well.
void AudioSource::stop() {
    if (is_playing()) audio_backend().stop(voice_);
    voice_ = 0;
}

// Worked out from the clock without asking the backend. voice_ stays set after a clip runs out, so
// the end time decides: started at 10 with length 0.5, it plays until just before 10.5. An empty
// loop never counts as playing.
bool AudioSource::is_playing() const {
    if (!voice_) return false;
    return looping_ ? length_ > 0 : now_unscaled() < started_ + length_;
}

// A 4-second loop started 9.5 s ago is at 1.5 s. is_playing has already ruled out a zero-length
// loop, which fmod could not divide by.
float AudioSource::time() const {
    if (!is_playing()) return 0;
    double t = now_unscaled() - started_;
    return float(looping_ ? std::fmod(t, length_) : t);
}

void AudioSource::play_one_shot(const ClipRef& c, float volume_scale) { play_one_shot(c.name, volume_scale); }

// Leaves voice_ alone, so one-shots overlap the main clip and each other. Finished entries are
// cleared on each new shot, which keeps the list from growing.
void AudioSource::play_one_shot(std::string_view clip_name, float volume_scale) {
    const AudioClip* c = resolve(clip_name, "PlayOneShot");
    if (!c) return;
    const double now = now_unscaled();
    std::erase_if(shots_, [&](const OneShot& s) { return s.end <= now; });
    VoiceId id = g_next_voice++;
    shots_.push_back({id, now + c->length()});
    // A negative scale counts as 0, and the product is limited: volume 0.5 with scale 3 plays at
    // 1.
    start_voice({id, c, clamp01(volume * std::max(0.0f, volume_scale)), false, true, game_object().path()});
}

size_t AudioSource::one_shots_playing() const {
    const double now = now_unscaled();
    return size_t(std::count_if(shots_.begin(), shots_.end(), [&](const OneShot& s) { return s.end > now; }));
}

// The field keeps the value as given while the backend gets the clamped one. One-shots already
// playing keep their volume.
void AudioSource::set_volume(float v) {
    volume = v;
    if (is_playing()) audio_backend().set_volume(voice_, clamp01(v));
}

// Runs on every enable, so switching an object off and on starts the clip again. The empty check
// avoids the "no clip" warning.
void AudioSource::on_enable() {
    if (playOnAwake && !clip.empty()) play();
}

void AudioSource::on_disable() {
    stop();
    const double now = now_unscaled();
    // Shots past their end time have already run out, so only the rest need a stop.
    for (const OneShot& s : shots_)
        if (s.end > now) audio_backend().stop(s.voice);
    shots_.clear();
}

}  // namespace lifesim
