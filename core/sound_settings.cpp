/*
 * Reads and writes both switches directly in the preferences, keeping no copy here.
 */
#include "core/sound_settings.h"

#include "engine/engine.h"
#include "engine/prefs.h"

namespace lifesim::sound_settings {

namespace {
// An unset key reads as 1; any nonzero value counts as on.
bool switch_on(const char* key) { return prefs().get_int(key, 1) != 0; }
}  // namespace

bool music_on() { return switch_on(kMusicKey); }
bool sound_on() { return switch_on(kSoundKey); }
void set_music_on(bool on) { prefs().set_int(kMusicKey, on ? 1 : 0); }
void set_sound_on(bool on) { prefs().set_int(kSoundKey, on ? 1 : 0); }

}  // namespace lifesim::sound_settings
