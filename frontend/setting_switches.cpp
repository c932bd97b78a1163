/*
 * Drives the front end's sounds and the buttons that show and change a setting. SettingSwitch
 * holds no value of its own: value() reads the preference each time, toggle() writes it, and
 * show() paints the label and remembers what it painted. ControlModeChoice works the same way on
 * the control mode, but repaints only on start and after its own button.
 */
#include "frontend/setting_switches.h"

#include <vector>

#include "engine/controls.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "engine/prefs.h"
#include "engine/registry.h"
#include "engine/ui.h"
#include "engine/world.h"

#include "core/sound_settings.h"
#include "frontend/settings.h"

namespace lifesim {

// --- FrontEndSound ---------------------------------------------------------------------------

void FrontEndSound::start() {
    // Buttons are gathered once, so one created after this start() gets no click sound from here.
    std::vector<Button*> buttons;
    for (GameObject* root : world().roots()) {
        if (Ref<Button> own = root->get_component<Button>()) buttons.push_back(&own.get());
        root->get_components_in_children<Button>(buttons, true);
    }
    for (Button* b : buttons)
        b->onClick.add_listener(this, [this] {
            // The setting is tested at the press and not when the listener is added, so switching
            // sound off silences the very next click.
            if (sound_settings::sound_on() && !Click.empty()) Effects->play_one_shot(Click, 1);
        });
}

void FrontEndSound::update() {
    const bool on = sound_settings::music_on();
    // Music is an object that is switched on or off as a whole; comparing first limits
    // set_active() to real changes.
    if (Music->active_self() != on) Music->set_active(on);
}

void FrontEndSound::describe(ClassBuilder<FrontEndSound>& c) {
    c.field("Effects", &FrontEndSound::Effects)
        .field("Click", &FrontEndSound::Click)
        .field("Music", &FrontEndSound::Music);
}

// --- SettingSwitch ---------------------------------------------------------------------------

namespace {

// The preference key of a switch and its value while never set; nullptr for an unknown name.
const char* key_of(const std::string& setting, int32_t& fallback) {
    // Music and sound count as on until the player sets them, traffic and detail as off. The
    // fallback is changed between the two pairs, so a new name must go in the half that has its
    // default.
    fallback = 1;
    if (setting == "music") return sound_settings::kMusicKey;
    if (setting == "sound") return sound_settings::kSoundKey;
    fallback = 0;
    if (setting == "traffic") return kTrafficKey;
    if (setting == "detail") return kDetailKey;
    return nullptr;
}

}  // namespace

bool SettingSwitch::value() const {
    int32_t fallback = 0;
    const char* key = key_of(setting, fallback);
    // An unknown name gives a null key and reads as off, without touching the preferences.
    return key && prefs().get_int(key, fallback) != 0;
}

void SettingSwitch::toggle() {
    int32_t fallback = 0;
    const char* key = key_of(setting, fallback);
    if (!key) {
        log::warning("SettingSwitch on " + game_object().name() + ": unknown setting \"" + setting + "\"");
        return;
    }
    // The new value is the opposite of what value() reports, default included: the first toggle of
    // an unset "music" reads 1 and stores 0.
    prefs().set_int(key, value() ? 0 : 1);
    show();
}

void SettingSwitch::show() {
    const bool on = value();
    shown_ = on ? 1 : 0;
    label->text = caption + (on ? onText : offText);
}

void SettingSwitch::start() { show(); }

void SettingSwitch::update() {
    // Catches a preference changed elsewhere, such as by another switch for the same setting, and
    // repaints only when the state differs from the one shown.
    if ((value() ? 1 : 0) != shown_) show();
}

void SettingSwitch::describe(ClassBuilder<SettingSwitch>& c) {
    c.field("setting", &SettingSwitch::setting)
        .field("label", &SettingSwitch::label)
        .field("caption", &SettingSwitch::caption)
        .field("onText", &SettingSwitch::onText)
        .field("offText", &SettingSwitch::offText)
        .op("toggle", &SettingSwitch::toggle);
}

// --- ControlModeChoice -----------------------------------------------------------------------

void ControlModeChoice::show() {
    const int mode = controls::mobile_control_mode();
    label->text = caption;
    // A mode with no entry in names leaves just the caption.
    if (mode >= 0 && size_t(mode) < names.size()) label->text += names[size_t(mode)];
}

void ControlModeChoice::next() {
    // The remainder wraps the choice through 0, 1, 2, 3 and back to 0, so names needs four entries
    // in that order to label every mode.
    controls::set_mobile_control_mode((controls::mobile_control_mode() + 1) % 4);
    show();
}

void ControlModeChoice::start() { show(); }

void ControlModeChoice::describe(ClassBuilder<ControlModeChoice>& c) {
    c.field("label", &ControlModeChoice::label)
        .field("caption", &ControlModeChoice::caption)
        .field("names", &ControlModeChoice::names)
        .op("next", &ControlModeChoice::next);
}

}  // namespace lifesim
