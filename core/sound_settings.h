// The player's music and sound-effect switches, kept in the preferences so that they hold across
// menus, level loads, restarts and new runs of the game. Both are on until the player switches them
// off.
#pragma once

namespace lifesim::sound_settings {

inline constexpr const char* kMusicKey = "music";  // 1 on, 0 off; on while never set
inline constexpr const char* kSoundKey = "sound";  // sound effects: 1 on, 0 off; on while never set

bool music_on();
bool sound_on();
void set_music_on(bool on);
void set_sound_on(bool on);

}  // namespace lifesim::sound_settings
