/*
 * Publishes one sound player through a static instance and plays the clips that callers hand in,
 * subject to the player's sound switch.
 */
#include "core/audio_manager.h"

#include "core/sound_settings.h"
#include "engine/registry.h"

namespace lifesim {

void AudioManager::start() { instance = this; }

void AudioManager::PlaySound(const ClipRef& ac) {
    // The switch is read at every call, so a change affects the next sound, while one already
    // playing is not stopped here.
    if (ac.empty() || !sound_settings::sound_on()) return;  // the player's sound switch
    SoundManagerSource->play_one_shot(ac, 1);
}

void AudioManager::describe(ClassBuilder<AudioManager>& c) {
    c.field("SoundManagerSource", &AudioManager::SoundManagerSource)
        .field("MusicManagerSource", &AudioManager::MusicManagerSource)
        .field("Click", &AudioManager::Click)
        .field("Win", &AudioManager::Win)
        .field("Lose", &AudioManager::Lose)
        .field("popUpSound", &AudioManager::popUpSound)
        .field("TaskSound", &AudioManager::TaskSound)
        .field("correct", &AudioManager::correct)
        .field("wrong", &AudioManager::wrong);
}

}  // namespace lifesim
