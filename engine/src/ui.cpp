#include "engine/ui.h"

#include "engine/game_object.h"

namespace lifesim {

void Text::describe(ClassBuilder<Text>& c) {
    c.field("text", &Text::text).field("fontSize", &Text::fontSize).field("color", &Text::color);
}

void Image::describe(ClassBuilder<Image>& c) {
    c.field("sprite", &Image::sprite).field("color", &Image::color).field("fillAmount", &Image::fillAmount);
}

void Button::describe(ClassBuilder<Button>& c) {
    c.field("interactable", &Button::interactable).field("onClick", &Button::onClick).op("click", &Button::click);
}

bool Button::click() {
    if (!interactable || !is_active_and_enabled()) return false;
    onClick.invoke();
    return true;
}

}  // namespace lifesim
