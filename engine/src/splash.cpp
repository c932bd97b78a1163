/*
 * Shows an optional picture for `duration` seconds, then has the engine load `nextScene`; start()
 * launches the show() sequence, which does the waiting.
 */
#include "engine/splash.h"

#include <algorithm>

#include "engine/engine.h"
#include "engine/registry.h"

namespace lifesim {

void SplashScreen::start() {
    if (picture) picture->set_active(true);
    start_sequence(show());
}

Sequence SplashScreen::show() {
    // A negative duration counts as 0, so the wait is not skipped.
    co_await seconds(std::max(0.0f, duration));
    engine().scenes().load(nextScene);
}

void SplashScreen::describe(ClassBuilder<SplashScreen>& c) {
    c.field("picture", &SplashScreen::picture)
        .field("duration", &SplashScreen::duration)
        .field("nextScene", &SplashScreen::nextScene);
}

void register_splash_classes() { Registry::get().add<SplashScreen>("SplashScreen", &SplashScreen::describe); }

}  // namespace lifesim
