/*
 * Drags a widget with the pointer and drops it onto slots. Draggable follows the pointer from
 * press to release, then asks DropSlot::at for the slot beneath it and hands itself over; the slot
 * raises onDrop or onReject. Enabled slots keep themselves in one shared list, which is what the
 * lookup searches. A release first returns the item to where it started, and only an accepting
 * slot with keepItem set then moves it onto itself.
 */
#include "engine/ui_drag.h"

#include <algorithm>
#include <vector>

#include "engine/registry.h"
#include "engine/ui_layout.h"

namespace lifesim {

namespace {
// The list doesn't own the slots, so a slot has to leave it through on_disable before it is
// destroyed.
std::vector<DropSlot*>& live_slots() {
    static std::vector<DropSlot*> v;
    return v;
}
}  // namespace

// =============================================================================================
// [Draggable]
// =============================================================================================

void Draggable::on_pointer_down(Vec2 screen) {
    if (!is_interactable()) return;
    dragging_ = true;
    press_screen_ = pointer_ = screen;
    if (RectTransform* rt = game_object().get_component<RectTransform>().try_get())
        start_anchor_ = rt->anchoredPosition;
}

void Draggable::on_drag(Vec2 screen) {
    if (!dragging_) return;
    pointer_ = screen;
    RectTransform* rt = game_object().get_component<RectTransform>().try_get();
    if (!rt) return;
    const float scale = ui_scale_of(game_object());
    // Worked out from the press point each time, so rounding doesn't build up. Dividing by the
    // scale turns screen distance into layout units: 30 pixels at scale 2 move the item by 15.
    rt->anchoredPosition = start_anchor_ + (screen - press_screen_) * (1.0f / scale);
}

void Draggable::put_back() {
    if (RectTransform* rt = game_object().get_component<RectTransform>().try_get())
        rt->anchoredPosition = start_anchor_;
}

void Draggable::on_pointer_up() {
    if (!dragging_) return;
    // Cleared before the slot's handlers run: if one of them hides the item, on_disable finds no
    // drag and leaves the item where the slot put it.
    dragging_ = false;
    // The item has to be back before its rectangle is measured below, because the new position is
    // counted from start_anchor_.
    put_back();
    DropSlot* slot = DropSlot::at(pointer_);
    last_slot_ = slot;
    if (!slot) return;
    const bool accepted = slot->takes(*this);
    if (accepted && slot->keepItem) {
        // Centre the item on the slot: move its rectangle (laid out at the start position) by the
        // distance between the two centres.
        const UiRect mine = ui_rect_on_screen(game_object());
        const UiRect there = ui_rect_on_screen(slot->game_object());
        if (RectTransform* rt = game_object().get_component<RectTransform>().try_get())
            rt->anchoredPosition =
                start_anchor_ + (there.center() - mine.center()) * (1.0f / ui_scale_of(game_object()));
        interactable = false;  // it has found its place
    }
    // Comes last so that the handlers see the item in its final position.
    slot->drop(*this);
}

// A drag cut short (the item hidden or switched off) puts the item back and drops nothing.
void Draggable::on_disable() {
    if (!dragging_) return;
    dragging_ = false;
    put_back();
}

void Draggable::describe(ClassBuilder<Draggable>& c) {
    c.field("interactable", &Draggable::interactable).field("kind", &Draggable::kind);
}

// =============================================================================================
// [DropSlot]
// =============================================================================================

bool DropSlot::drop(Draggable& item) {
    if (takes(item)) {
        // Counted before the event, so a handler sees the new total.
        ++accepted_;
        onDrop.invoke();
        return true;
    }
    onReject.invoke();
    return false;
}

std::span<DropSlot* const> DropSlot::live() { return live_slots(); }

DropSlot* DropSlot::at(Vec2 screen) {
    const auto& v = live_slots();
    // Runs from the newest entry back, so of overlapping slots the one enabled last wins; hidden
    // slots are passed over.
    for (size_t i = v.size(); i-- > 0;) {
        DropSlot* s = v[i];
        if (!ui_visible(s->game_object())) continue;
        if (ui_rect_on_screen(s->game_object()).contains(screen)) return s;
    }
    return nullptr;
}

void DropSlot::on_enable() { live_slots().push_back(this); }

void DropSlot::on_disable() {
    auto& v = live_slots();
    v.erase(std::remove(v.begin(), v.end(), this), v.end());
}

void DropSlot::describe(ClassBuilder<DropSlot>& c) {
    c.field("accepts", &DropSlot::accepts)
        .field("keepItem", &DropSlot::keepItem)
        .field("onDrop", &DropSlot::onDrop)
        .field("onReject", &DropSlot::onReject);
}

// =============================================================================================
// [Registration]
// =============================================================================================

void register_drag_classes() {
    auto& r = Registry::get();
    r.add<Draggable>("Draggable", &Draggable::describe);
    r.add<DropSlot>("DropSlot", &DropSlot::describe);
}

}  // namespace lifesim
