// The main menu with its exit confirmation popup, and the small helpers of the front end's popups:
// two close buttons and the pointer lock.
#pragma once

#include "engine/behaviour.h"
#include "engine/game_object.h"

namespace lifesim {

// The main menu (scene "Menu"): play, rate-us and exit with its confirmation popup.
class menu : public Behaviour {
public:
    Ref<GameObject> exitpopup;  // the exit confirmation, hidden until exit is pressed

    // Interstitial request, then the level select screen.
    void play();
    // Opens the game's store page through the platform bridge.
    void rateus();
    // Rewarded video request, then shows the exit popup.
    void exit();
    // Quits the game.
    void exityes();
    // Hides the exit popup one second (game time) later.
    void exitno();

    // Banner request, time scale 1, landscape.
    void start() override;
    // The back key opens the exit popup (when it is not already open).
    void update() override;
    static void describe(ClassBuilder<menu>& c);

private:
    Sequence closeexit();
};

// A close button: hides the object it sits on.
class exit : public Behaviour {
public:
    void exitt();
    static void describe(ClassBuilder<exit>& c);
};

// A close button for a popup that paused the game: hides the object it sits on and resumes time.
class exit1 : public Behaviour {
public:
    void exitt();
    static void describe(ClassBuilder<exit1>& c);
};

// Hides the pointer and keeps it locked at the centre of the window.
class CursorLockHide : public Behaviour {
public:
    void start() override;
    void update() override;
    static void describe(ClassBuilder<CursorLockHide>& c);
};

}  // namespace lifesim
