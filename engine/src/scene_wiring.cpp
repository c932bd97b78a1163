/*
 * Small components that let scene data connect input and events to objects without game code.
 * HoldButton turns a key or direct calls into paired press and release events, ButtonTint makes an
 * image's colour follow a button's interactable flag, and ObjectSwitch exposes an object's active
 * state as operations. Each describe() publishes members under string names, and the registration
 * function at the end hands them to the registry.
 */
#include "engine/scene_wiring.h"

#include "engine/engine.h"
#include "engine/game_object.h"
#include "engine/input.h"
#include "engine/log.h"
#include "engine/registry.h"

namespace lifesim {

// held_ is set before the event, so a listener that presses again gets false and one that releases
// at once succeeds.
bool HoldButton::press() {
    if (held_ || !is_interactable()) return false;
    held_ = true;
    onPress.invoke();
    return true;
}

// Interactability isn't checked here, so a button disabled in mid-hold can still be let go.
bool HoldButton::release() {
    if (!held_) return false;
    held_ = false;
    onRelease.invoke();
    return true;
}

void HoldButton::update() {
    if (key.empty()) return;
    // Looked up each frame so that a key changed at run time is honoured; the lookup allocates nothing.
    const std::optional<Key> k = key_from_name(key);
    if (!k) {
        // Warns once per component, even if the key later changes to another unknown name.
        if (!warned_) log::warning("HoldButton on \"" + game_object().name() + "\": unknown key \"" + key + "\"");
        warned_ = true;
        return;
    }
    // Press is tested first, so a key that goes down and up within one frame fires both events in
    // order. If the press was refused, the key-up does nothing.
    if (input().get_key_down(*k)) press();
    if (input().get_key_up(*k)) release();
}

void HoldButton::describe(ClassBuilder<HoldButton>& c) {
    c.field("interactable", &HoldButton::interactable)
        .field("onPress", &HoldButton::onPress)
        .field("onRelease", &HoldButton::onRelease)
        .field("key", &HoldButton::key)
        .state("held", &HoldButton::held_)
        .op("press", &HoldButton::press)
        .op("release", &HoldButton::release);
}

// Does nothing unless the object has both components. Any other colour set on the image is
// overwritten the next time this runs.
void ButtonTint::late_update() {
    Image* face = game_object().get_component<Image>().try_get();
    Selectable* button = game_object().get_component<Selectable>().try_get();
    if (!face || !button) return;
    const Color wanted = button->interactable ? normalColor : disabledColor;
    if (face->color != wanted) face->color = wanted;
}

void ButtonTint::describe(ClassBuilder<ButtonTint>& c) {
    c.field("normalColor", &ButtonTint::normalColor).field("disabledColor", &ButtonTint::disabledColor);
}

void ObjectSwitch::SetActive(bool active) { game_object().set_active(active); }

void ObjectSwitch::describe(ClassBuilder<ObjectSwitch>& c) {
    c.op("SetActive", &ObjectSwitch::SetActive)
        .op("Activate", &ObjectSwitch::Activate)
        .op("Deactivate", &ObjectSwitch::Deactivate);
}

void register_scene_wiring_classes() {
    Registry& r = Registry::get();
    r.add<HoldButton>("HoldButton", &HoldButton::describe);
    r.add<ButtonTint>("ButtonTint", &ButtonTint::describe);
    r.add<ObjectSwitch>("ObjectSwitch", &ObjectSwitch::describe);
}

}  // namespace lifesim
