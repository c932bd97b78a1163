// Plays the game's short sound effects from a fixed set of clips on one audio source.
#pragma once

#include "engine/assets.h"
#include "engine/audio.h"
#include "engine/behaviour.h"

namespace lifesim {

class AudioManager : public Behaviour {
public:
    static inline Ref<AudioManager> instance{"AudioManager.instance"};

    Ref<AudioSource> SoundManagerSource;
    Ref<AudioSource> MusicManagerSource;  // nothing uses it
    ClipRef Click;
    ClipRef Win;
    ClipRef Lose;
    ClipRef popUpSound;
    ClipRef TaskSound;
    ClipRef correct;
    ClipRef wrong;

    // Plays `ac` once on SoundManagerSource at volume scale 1, over whatever plays; an empty clip
    // plays nothing.
    void PlaySound(const ClipRef& ac);

    void start() override;
    static void describe(ClassBuilder<AudioManager>& c);
};

}  // namespace lifesim
