// Value widgets: the slider and the dropdown.
//
// Both keep their value valid whenever it is set (through set_value, a pointer or a list pick) and
// read it back valid even if scene data or a scenario wrote the raw field out of range. onValueChanged
// runs (scene calls first, then run-time listeners; see event.h) each time the value changes through
// set_value or the pointer; listeners read the new value from the widget.
//
// Sections: [Slider] [Dropdown]
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "engine/ui.h"

namespace lifesim {

// =============================================================================================
// [Slider]
// =============================================================================================

enum class SliderDirection : int32_t { LeftToRight = 0, RightToLeft = 1, BottomToTop = 2, TopToBottom = 3 };

// A value between minValue and maxValue (either may be the larger: the range runs between them),
// rounded to whole numbers when wholeNumbers is set. A press or drag sets the value from where the
// pointer lies along the slider's rectangle. When set, `fillRect` stretches from the start to the
// value and `handleRect` sits at the value (their RectTransform anchors along the direction).
class Slider : public Selectable {
public:
    float minValue = 0;
    float maxValue = 1;
    bool wholeNumbers = false;
    SliderDirection direction = SliderDirection::LeftToRight;
    Ref<GameObject> fillRect{"Slider.fillRect"};
    Ref<GameObject> handleRect{"Slider.handleRect"};
    Event onValueChanged;

    float value() const { return valid(value_); }
    // Clamps into the range (and rounds with wholeNumbers); runs onValueChanged when it changed.
    void set_value(float v);
    void set_value_without_notify(float v);
    // The value as a fraction of the range, 0..1 (0 when the range is empty).
    float normalized_value() const;
    void set_normalized_value(float t);

    void awake() override;
    void on_pointer_down(Vec2 screen) override { on_drag(screen); }
    void on_drag(Vec2 screen) override;
    static void describe(ClassBuilder<Slider>& c);

private:
    float valid(float v) const;
    void update_visuals();
    float value_ = 0;
};

// =============================================================================================
// [Dropdown]
// =============================================================================================

// A list of text options with one selected. `value` is the selected index, kept within the options:
// 0..count-1, and -1 while there are no options (clear_options sets -1; adding options to an empty
// dropdown selects 0 without running onValueChanged).
//
// The caption Text (`captionText`, else a child named "Label") shows the selected option. Opening the
// list builds one row per option under a new child "Dropdown List" (its own canvas layer, on top of
// everything else); each row holds a copy of the item template, a Text the scene can style:
// `itemText`, else a descendant named "Item Label". The template stays hidden. Picking a row selects
// it and closes the list; clicking the dropdown again closes it too.
class Dropdown : public Selectable {
public:
    std::vector<std::string> options;
    Ref<Text> captionText{"Dropdown.captionText"};
    Ref<Text> itemText{"Dropdown.itemText"};
    float itemHeight = 30;  // canvas units per row
    // The open list's background: dark by default, so that light item text reads on it.
    Color listColor{0.08f, 0.2f, 0.31f, 0.96f};
    Event onValueChanged;

    int32_t value() const { return valid(value_); }
    // Clamps into the options; runs onValueChanged when it changed.
    void set_value(int32_t v);
    void set_value_without_notify(int32_t v);

    void clear_options();
    void add_options(std::span<const std::string> more);
    void add_option(std::string option);
    // Writes the selected option to the caption (options changed directly).
    void refresh_shown_value();

    // Opening needs the dropdown interactable; both do nothing when already in that state.
    void show();
    void hide();
    bool is_expanded() const { return static_cast<bool>(list_); }
    GameObject* list() const { return list_.try_get(); }
    // The item template's object (nullptr when there is none).
    GameObject* item_template() const;

    void awake() override;
    void on_disable() override;
    void on_pointer_click() override;
    static void describe(ClassBuilder<Dropdown>& c);

private:
    int32_t valid(int32_t v) const;
    void select_from_list(int32_t index);
    int32_t value_ = 0;
    Ref<GameObject> list_;
};

}  // namespace lifesim
