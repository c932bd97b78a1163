// Sections: [Slider] [Dropdown]
#include "engine/ui_widgets.h"

#include <algorithm>
#include <cmath>

#include "engine/game_object.h"
#include "engine/world.h"

namespace lifesim {

// =============================================================================================
// [Slider]
// =============================================================================================

float Slider::valid(float v) const {
    // std::clamp needs its bounds in order, and a slider may have minValue above maxValue.
    const float lo = std::min(minValue, maxValue), hi = std::max(minValue, maxValue);
    // NaN would pass through the clamp unchanged, as every comparison with it is false.
    if (std::isnan(v)) v = lo;
    v = std::clamp(v, lo, hi);
    return wholeNumbers ? std::round(v) : v;
}

void Slider::set_value(float v) {
    const float before = value();
    set_value_without_notify(v);
    // Compared after clamping and rounding, so a whole-number slider at 3 that is set to 3.2 stays
    // at 3 and tells nobody. Listeners run once the visuals are up to date.
    if (value_ != before) onValueChanged.invoke();
}

void Slider::set_value_without_notify(float v) {
    value_ = valid(v);
    update_visuals();
}

float Slider::normalized_value() const {
    // Equal limits would divide by zero below.
    if (minValue == maxValue) return 0;
    // Swapped limits work too: from 10 down to 0, a value of 7.5 gives -2.5 / -10 = 0.25.
    return clamp01((value() - minValue) / (maxValue - minValue));
}

void Slider::set_normalized_value(float t) { set_value(minValue + (maxValue - minValue) * clamp01(t)); }

void Slider::awake() {
    // The "value" field in describe is bound straight to value_, so a loaded number reaches this
    // point without having been through valid().
    value_ = valid(value_);
    update_visuals();
}

void Slider::on_drag(Vec2 screen) {
    if (!is_interactable()) return;
    // In pixels, like the pointer position it is compared with.
    const UiRect r = ui_rect_on_screen(game_object());
    const Vec2 size = r.size();
    // Stays 0 when the rectangle has no extent along the axis. Past the ends t leaves 0..1, and
    // set_normalized_value clamps it.
    float t = 0;
    switch (direction) {
        case SliderDirection::LeftToRight: t = size.x > 0 ? (screen.x - r.min.x) / size.x : 0; break;
        case SliderDirection::RightToLeft: t = size.x > 0 ? (r.max.x - screen.x) / size.x : 0; break;
        case SliderDirection::BottomToTop: t = size.y > 0 ? (screen.y - r.min.y) / size.y : 0; break;
        case SliderDirection::TopToBottom: t = size.y > 0 ? (r.max.y - screen.y) / size.y : 0; break;
    }
    set_normalized_value(t);
}

// The fill spans from the slider's start to the value, the handle sits at the value; both only
// through their anchors along the slider's axis.
void Slider::update_visuals() {
    const float t = normalized_value();
    const bool vertical = direction == SliderDirection::BottomToTop || direction == SliderDirection::TopToBottom;
    const bool reversed = direction == SliderDirection::RightToLeft || direction == SliderDirection::TopToBottom;
    // Returns a reference, so the assignments below write to the anchor itself and leave the other
    // axis alone.
    auto axis = [vertical](Vec2& v) -> float& { return vertical ? v.y : v.x; };
    if (GameObject* f = fillRect.try_get())
        if (RectTransform* rt = f->get_component<RectTransform>().try_get()) {
            // At t = 0.25 a reversed slider fills from 0.75 to 1 and puts its handle at 0.75;
            // otherwise the fill runs from 0 to 0.25.
            axis(rt->anchorMin) = reversed ? 1 - t : 0;
            axis(rt->anchorMax) = reversed ? 1 : t;
        }
    if (GameObject* h = handleRect.try_get())
        if (RectTransform* rt = h->get_component<RectTransform>().try_get())
            axis(rt->anchorMin) = axis(rt->anchorMax) = reversed ? 1 - t : t;
}

void Slider::describe(ClassBuilder<Slider>& c) {
    c.field("interactable", &Slider::interactable)
        .field("minValue", &Slider::minValue)
        .field("maxValue", &Slider::maxValue)
        .field("wholeNumbers", &Slider::wholeNumbers)
        .field("value", &Slider::value_)
        .field("direction", &Slider::direction)
        .field("fillRect", &Slider::fillRect)
        .field("handleRect", &Slider::handleRect)
        .field("onValueChanged", &Slider::onValueChanged)
        .op("set_value", &Slider::set_value);
}

// =============================================================================================
// [Dropdown]
// =============================================================================================

namespace {
// Depth first: a child's whole subtree is searched before its next sibling. `o` itself is never
// returned.
GameObject* find_descendant(const GameObject& o, std::string_view name) {
    for (GameObject* c : o.children()) {
        if (c->name() == name) return c;
        if (GameObject* d = find_descendant(*c, name)) return d;
    }
    return nullptr;
}
}  // namespace

int32_t Dropdown::valid(int32_t v) const {
    // -1 stands for no selection and occurs only while there are no options.
    if (options.empty()) return -1;
    return std::clamp(v, 0, int32_t(options.size()) - 1);
}

void Dropdown::set_value(int32_t v) {
    const int32_t before = value();
    set_value_without_notify(v);
    if (value_ != before) onValueChanged.invoke();
}

void Dropdown::set_value_without_notify(int32_t v) {
    value_ = valid(v);
    refresh_shown_value();
}

void Dropdown::clear_options() {
    options.clear();
    // The selection is dropped without invoking onValueChanged.
    value_ = -1;
    refresh_shown_value();
}

void Dropdown::add_options(std::span<const std::string> more) {
    options.insert(options.end(), more.begin(), more.end());
    // The first options added to an empty dropdown move the value from -1 to 0, again without
    // notifying.
    value_ = valid(value_);
    refresh_shown_value();
}

void Dropdown::add_option(std::string option) {
    options.push_back(std::move(option));
    value_ = valid(value_);
    refresh_shown_value();
}

void Dropdown::refresh_shown_value() {
    Text* caption = captionText.try_get();
    if (!caption) {
        // A missing caption reference falls back to the Text on the object named "Label".
        if (GameObject* label = game_object().find("Label").try_get()) caption = label->get_component<Text>().try_get();
    }
    if (!caption) return;
    const int32_t v = value();
    if (v < 0) caption->text.clear();
    else caption->text = options[size_t(v)];
}

GameObject* Dropdown::item_template() const {
    // An assigned itemText takes precedence over the search by name.
    if (Text* t = itemText.try_get()) return &t->game_object();
    GameObject* o = find_descendant(game_object(), "Item Label");
    return o && o->get_component<Text>() ? o : nullptr;
}

void Dropdown::awake() {
    value_ = valid(value_);
    // The template is only a pattern for the rows, so it is hidden. The second test keeps a
    // dropdown whose item text sits on its own object from switching itself off.
    if (GameObject* t = item_template(); t && t != &game_object()) t->set_active(false);
    refresh_shown_value();
}

void Dropdown::show() {
    if (is_expanded() || !is_interactable()) return;
    World& w = *game_object().world();
    GameObject& list = w.create("Dropdown List", &game_object());
    auto& lrt = list.add_component<RectTransform>();
    // Anchored along the dropdown's bottom edge with the pivot at the list's top, so the list
    // hangs below at the same width. Five options of height 20 make it 100 high.
    lrt.anchorMin = {0, 0};
    lrt.anchorMax = {1, 0};
    lrt.pivot = {0.5f, 1};
    lrt.sizeDelta = {0, itemHeight * float(options.size())};
    lrt.anchoredPosition = {0, 0};
    auto& layer = list.add_component<Canvas>();
    // Makes the list a layer of its own, painted and hit-tested above layers with a lower order.
    layer.overrideSorting = true;
    layer.sortingOrder = 30000;
    Image& back = list.add_component<Image>();
    back.set_sprite("white");
    back.color = listColor;
    GameObject* tmpl = item_template();
    for (size_t i = 0; i < options.size(); ++i) {
        GameObject& row = w.create("Item " + std::to_string(i) + ": " + options[i], &list);
        auto& rrt = row.add_component<RectTransform>();
        rrt.anchorMin = {0, 1};
        rrt.anchorMax = {1, 1};
        rrt.pivot = {0.5f, 1};
        rrt.sizeDelta = {0, itemHeight};
        // Rows stack downwards from the list's top edge: with a height of 20, row 2 spans from -40
        // to -60.
        rrt.anchoredPosition = {0, -itemHeight * float(i)};
        // Captured by value, because the loop variable is gone by the time a row is clicked.
        const int32_t index = int32_t(i);
        row.add_component<Button>().onClick.add_listener(this, [this, index] { select_from_list(index); });
        if (tmpl) {
            GameObject& label = w.instantiate(*tmpl, Vec3{}, Quat{}, &row);
            // awake left the template inactive, so the copy has to be switched on.
            label.set_active(true);
            if (Text* t = label.get_component<Text>().try_get()) t->text = options[i];
        }
    }
    // hide and on_disable find the list through this handle.
    list_ = &list;
}

void Dropdown::hide() {
    GameObject* l = list_.try_get();
    // Forgotten before anything is deactivated, so a nested call to hide finds nothing left to do.
    list_ = nullptr;
    if (!l) return;
    // Hidden at once; the objects go at the end of the frame.
    l->set_active(false);
    if (World* w = l->world()) w->destroy(l);
}

void Dropdown::on_disable() {
    // Also runs while this object is being deactivated or destroyed: no activation changes here.
    GameObject* l = list_.try_get();
    // The list must go with the dropdown, or it would outlast the object that its row listeners
    // point to.
    list_ = nullptr;
    if (l && l->world()) l->world()->destroy(l);
}

void Dropdown::on_pointer_click() {
    if (is_expanded()) hide();
    else show();
}

void Dropdown::select_from_list(int32_t index) {
    // Listeners run while the list still exists. Picking the current option notifies nobody but
    // still closes the list, and the clicked row survives until the end of the frame, after its
    // own callback has returned.
    set_value(index);
    hide();
}

void Dropdown::describe(ClassBuilder<Dropdown>& c) {
    c.field("interactable", &Dropdown::interactable)
        .field("options", &Dropdown::options)
        .field("value", &Dropdown::value_)
        .field("captionText", &Dropdown::captionText)
        .field("itemText", &Dropdown::itemText)
        .field("itemHeight", &Dropdown::itemHeight)
        .field("listColor", &Dropdown::listColor)
        .field("onValueChanged", &Dropdown::onValueChanged)
        .op("show", &Dropdown::show)
        .op("hide", &Dropdown::hide)
        .op("set_value", &Dropdown::set_value);
}

}  // namespace lifesim
