// Sound on the front-end screens and the switches that keep the player's choices.
//
// `FrontEndSound` gives a menu screen its music and a click on every button press, both following
// the player's music and sound switches (core/sound_settings.h). `SettingSwitch` is one on/off
// switch of the preferences, shown on a label with its current value and flipped by a button;
// `ControlModeChoice` steps through the vehicle control modes the same way.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/assets.h"
#include "engine/audio.h"
#include "engine/behaviour.h"
#include "engine/game_object.h"
#include "engine/ui.h"

namespace lifesim {

// On start: every button of the scene (inactive ones too) plays `Click` on `Effects` when pressed,
// while sound effects are on. Every frame: `Music` (the object carrying the music source) is active
// exactly while music is on. Missing references end the step that uses them.
class FrontEndSound : public Behaviour {
public:
    Ref<AudioSource> Effects;
    ClipRef Click;
    Ref<GameObject> Music;

    void start() override;
    void update() override;
    static void describe(ClassBuilder<FrontEndSound>& c);
};

// A stored on/off switch. `setting` names it: "music", "sound", "traffic" or "detail". The label
// reads `caption` followed by `onText` or `offText`, set on start and whenever the stored value
// changes (another switch or the HUD's music button may change it). `toggle()` flips and stores it.
class SettingSwitch : public Behaviour {
public:
    std::string setting = "music";
    Ref<Text> label;
    std::string caption;
    std::string onText = "On";
    std::string offText = "Off";

    void toggle();
    bool value() const;

    void start() override;
    void update() override;
    static void describe(ClassBuilder<SettingSwitch>& c);

private:
    void show();
    int32_t shown_ = -1;  // the value on the label, -1 before the first
};

// The vehicle control mode (controls::mobile_control_mode()): the label reads `caption` and the name
// of the mode (`names`, by mode number); `next()` stores the following mode, after the last the first.
class ControlModeChoice : public Behaviour {
public:
    Ref<Text> label;
    std::string caption;
    std::vector<std::string> names{"Buttons", "Tilt", "Steering wheel", "Joystick"};

    void next();

    void start() override;
    static void describe(ClassBuilder<ControlModeChoice>& c);

private:
    void show();
};

}  // namespace lifesim
