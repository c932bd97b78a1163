// The splash screen: the app's first screen. It shows its picture for a moment and then loads the
// scene named in its own settings.
#pragma once

#include <string>

#include "engine/behaviour.h"
#include "engine/game_object.h"

namespace lifesim {

// On start it activates `picture` (when set) and, `duration` seconds of game time later, requests
// `nextScene` (a shipped scene name; any other is refused and logged by the scene manager, and the
// splash stays). A negative duration counts as 0; the load then happens at the end of the next frame.
class SplashScreen : public Behaviour {
public:
    Ref<GameObject> picture;  // optional: the picture to show (the scene may simply hold it)
    float duration = 2;       // seconds of scaled game time
    std::string nextScene;    // the scene that follows the splash

    void start() override;
    static void describe(ClassBuilder<SplashScreen>& c);

private:
    Sequence show();
};

// Registers SplashScreen. Safe to call more than once.
void register_splash_classes();

}  // namespace lifesim
