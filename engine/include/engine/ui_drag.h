// Drag and drop on a canvas: an item the player drags with the mouse or a finger, and the slots it
// can be dropped on.
//
// A Draggable follows the pointer from the press (its RectTransform's anchoredPosition moves by the
// pointer's travel in canvas units). On release it asks the drop slots under the release point (the
// last one that became live wins where slots overlap): a slot that accepts the item runs `onDrop`,
// one that does not runs `onReject`. The item then goes back to where the press found it, unless it
// was accepted by a slot with `keepItem`, which centres it on the slot and locks it there (the item
// is no longer interactable, so it cannot be counted twice). Dropped outside every slot it goes back
// and nothing runs.
//
// Sections: [Draggable] [DropSlot] [Registration]
#pragma once

#include <span>
#include <string>

#include "engine/event.h"
#include "engine/math.h"
#include "engine/ui.h"

namespace lifesim {

class DropSlot;

// =============================================================================================
// [Draggable]
// =============================================================================================

// Needs a RectTransform on its object to move; without one it can still be dropped but does not
// follow the pointer. `kind` is what slots compare their `accepts` with.
class Draggable : public Selectable {
public:
    std::string kind;

    bool dragging() const { return dragging_; }
    // The slot that took the last drop (accepted or rejected); nullptr when it fell outside.
    DropSlot* last_slot() const { return last_slot_.try_get(); }

    void on_pointer_down(Vec2 screen) override;
    void on_drag(Vec2 screen) override;
    void on_pointer_up() override;
    void on_disable() override;
    static void describe(ClassBuilder<Draggable>& c);

private:
    void put_back();
    bool dragging_ = false;
    Vec2 press_screen_;
    Vec2 pointer_;       // where the pointer is now, screen pixels
    Vec2 start_anchor_;  // anchoredPosition at the press
    Ref<DropSlot> last_slot_;
};

// =============================================================================================
// [DropSlot]
// =============================================================================================

// A place on a canvas that takes dropped items. An empty `accepts` takes every item; otherwise only
// items whose `kind` equals it. A slot takes drops only while it is enabled and drawn (active, under
// enabled canvases). Its rectangle is its object's RectTransform.
class DropSlot : public Behaviour {
public:
    std::string accepts;
    bool keepItem = false;
    Event onDrop;    // an accepted item was dropped here
    Event onReject;  // an item of another kind was dropped here

    bool takes(const Draggable& item) const { return accepts.empty() || accepts == item.kind; }
    // Runs onDrop or onReject for `item`; returns whether it was accepted.
    bool drop(Draggable& item);
    // How many items it has accepted.
    int32_t accepted_count() const { return accepted_; }

    // Every slot that is enabled on an active object, in the order they became so. Valid until the
    // next activation change.
    static std::span<DropSlot* const> live();
    // The slot that would take a drop at `screen` (pixels), or nullptr.
    static DropSlot* at(Vec2 screen);

    void on_enable() override;
    void on_disable() override;
    static void describe(ClassBuilder<DropSlot>& c);

private:
    int32_t accepted_ = 0;
};

// =============================================================================================
// [Registration]
// =============================================================================================

void register_drag_classes();

}  // namespace lifesim
