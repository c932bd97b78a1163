// Small components that scene data wires to buttons and game events.
//
// HoldButton: a widget that reports its press and its release separately (a button that must be held).
// The press comes with the pointer going down on it, the release with the pointer coming up wherever
// it is; a key (`key`, a key name such as "H") can hold it too. A press while it is already held, or a
// release while it is not, is ignored, so onPress and onRelease alternate. It takes input only while it
// is interactable (see Selectable); a release is still delivered once it stops being interactable.
// Switching the button off drops a hold without a release event: hiding a finished stage does not
// report its hold as let go.
//
// ButtonTint: shows whether the button on its object can be pressed, by giving the object's Image
// `normalColor` while it is interactable and `disabledColor` while it is not (checked every frame).
//
// ObjectSwitch: lets scene wiring switch its own object on and off (`SetActive`, `Activate`,
// `Deactivate`). Calls reach it while its object is inactive.
#pragma once

#include <string>

#include "engine/event.h"
#include "engine/ui.h"

namespace lifesim {

class HoldButton : public Selectable {
public:
    Event onPress;
    Event onRelease;
    std::string key;  // a key name that also holds the button; empty: none; unknown: warned once, ignored

    bool held() const { return held_; }
    // Start and end a hold as a pointer does; each returns whether its event ran.
    bool press();
    bool release();

    void on_pointer_down(Vec2 /*screen*/) override { press(); }
    void on_pointer_up() override { release(); }
    void update() override;
    void on_disable() override { held_ = false; }
    static void describe(ClassBuilder<HoldButton>& c);

private:
    bool held_ = false;
    bool warned_ = false;
};

class ButtonTint : public Behaviour {
public:
    Color normalColor{1, 1, 1, 1};
    Color disabledColor{1, 1, 1, 0.35f};
    void late_update() override;
    static void describe(ClassBuilder<ButtonTint>& c);
};

class ObjectSwitch : public Behaviour {
public:
    void SetActive(bool active);
    void Activate() { SetActive(true); }
    void Deactivate() { SetActive(false); }
    static void describe(ClassBuilder<ObjectSwitch>& c);
};

// Registers HoldButton, ButtonTint and ObjectSwitch.
void register_scene_wiring_classes();

}  // namespace lifesim
