// Dragging canvas items onto drop slots with the pointer.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/ui.h"
#include "engine/ui_drag.h"
#include "engine/ui_layout.h"

#include "support/engine_fixture.h"

namespace lifesim {
namespace {

// Plays whole drags with a UiPointer over a canvas holding one draggable item and three slots: one
// that accepts its kind, one that wants another kind and one that keeps what it gets. Slot events
// are written to the shared trace, so a test compares the calls made with the place where the item
// ends up. The layout has to be updated before each press, because the pointer finds items and
// slots through it.
class DragTest : public test::EngineTest {
protected:
    DragTest() {
        GameObject& root = w().create("Canvas");
        root.add_component<Canvas>();
        item = &widget(root, "Apple", {-300, 0}).add_component<Draggable>();
        item->kind = "fruit";
        fruit = &slot(root, "FruitBasket", {300, 0}, "fruit", false);
        toys = &slot(root, "ToyBasket", {300, 250}, "toy", false);
        place = &slot(root, "Place", {0, -250}, "", true);
    }
    GameObject& widget(GameObject& parent, const char* name, Vec2 at) {
        GameObject& o = w().create(name, &parent);
        auto& rt = o.add_component<RectTransform>();
        rt.anchoredPosition = at;
        rt.sizeDelta = {120, 120};
        o.add_component<Image>();
        return o;
    }
    // The listeners keep the name pointer and read it when they fire, so it must outlive the slot.
    // The string literals passed by the constructor do.
    DropSlot& slot(GameObject& parent, const char* name, Vec2 at, const char* accepts, bool keep) {
        DropSlot& s = widget(parent, name, at).add_component<DropSlot>();
        s.accepts = accepts;
        s.keepItem = keep;
        s.onDrop.add_listener(nullptr,
                              [this, name] { test::trace().push_back(std::string("drop ") + name); });
        s.onReject.add_listener(nullptr,
                                [this, name] { test::trace().push_back(std::string("reject ") + name); });
        return s;
    }
    // Presses the item's centre, drags to `to` (screen pixels) and lets go.
    void drag(Vec2 to) {
        // The item may have been moved since the last drag, so its rectangles are refreshed before
        // the press looks for it. They are refreshed again before the release looks for a slot.
        layout.update(w());
        const Vec2 from = ui_rect_on_screen(item->game_object()).center();
        pointer.press(layout, from);
        pointer.move((from + to) * 0.5f);
        pointer.move(to);
        layout.update(w());
        pointer.release(layout, to);
    }
    Vec2 centre(const DropSlot& s) { return ui_rect_on_screen(s.game_object()).center(); }
    Vec2 anchor() { return item->game_object().get_component<RectTransform>()->anchoredPosition; }

    UiLayout layout;
    UiPointer pointer;
    Draggable* item = nullptr;
    DropSlot *fruit = nullptr, *toys = nullptr, *place = nullptr;
};

TEST_F(DragTest, ItemFollowsThePointerAndGoesBackUnlessASlotKeepsIt) {
    layout.update(w());
    const Vec2 from = ui_rect_on_screen(item->game_object()).center();
    pointer.press(layout, from);
    pointer.move(from + Vec2{100, 50});
    EXPECT_TRUE(item->dragging());
    EXPECT_NEAR(anchor().x, -200, 0.01);  // 1 pixel per canvas unit at 1280x720
    EXPECT_NEAR(anchor().y, 50, 0.01);
    // Let go over an empty spot, so the item is back at its start before the table runs.
    pointer.release(layout, from + Vec2{100, 50});

    struct Case {
        const char* name;
        DropSlot* onto;  // nullptr: an empty spot
        std::vector<std::string> calls;
        Vec2 ends_at;
    };
    // The row that keeps the item must stay last: it turns interactable off, and every pass begins
    // by expecting it on.
    const Case cases[] = {
        {"accepted", fruit, {"drop FruitBasket"}, {-300, 0}},
        {"other kind", toys, {"reject ToyBasket"}, {-300, 0}},
        {"outside", nullptr, {}, {-300, 0}},
        {"kept", place, {"drop Place"}, {0, -250}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::trace().clear();
        EXPECT_TRUE(item->interactable);
        item->game_object().get_component<RectTransform>()->anchoredPosition = {-300, 0};
        // The drop lands 20 units off the slot's centre. Ending at exactly {0, -250} therefore
        // shows that a kept item snaps to the slot. The empty spot is {0, 240} from the middle of
        // the canvas, clear of every slot.
        drag(c.onto ? centre(*c.onto) + Vec2{20, -20} : Vec2{640, 600});
        EXPECT_EQ(test::trace(), c.calls);
        // The last slot is recorded for a refused drop too, and is null after a drop outside.
        EXPECT_EQ(item->last_slot(), c.onto);
        EXPECT_NEAR(anchor().x, c.ends_at.x, 0.01);
        EXPECT_NEAR(anchor().y, c.ends_at.y, 0.01);
        EXPECT_FALSE(item->dragging());
    }
    EXPECT_FALSE(item->interactable) << "kept in its place";
    EXPECT_EQ(fruit->accepted_count(), 1);
    EXPECT_EQ(toys->accepted_count(), 0);
}

TEST_F(DragTest, HiddenSlotsAndLockedItemsTakeNoPart) {
    // A hidden slot gives neither a drop nor a reject, as if nothing were there.
    toys->game_object().set_active(false);
    drag(centre(*toys));
    EXPECT_TRUE(test::trace().empty());
    toys->game_object().set_active(true);

    // A locked item never starts to drag, so even its matching slot stays silent.
    item->interactable = false;
    drag(centre(*fruit));
    EXPECT_TRUE(test::trace().empty());
    EXPECT_NEAR(anchor().x, -300, 0.01);

    // An item switched off in the middle of a drag goes back and drops nothing.
    item->interactable = true;
    layout.update(w());
    pointer.press(layout, ui_rect_on_screen(item->game_object()).center());
    pointer.move(centre(*fruit));
    // Switching off ends the drag. The item is active again before the release, so a drag that had
    // survived would be dropped into the fruit basket here.
    item->game_object().set_active(false);
    item->game_object().set_active(true);
    pointer.release(layout, centre(*fruit));
    EXPECT_TRUE(test::trace().empty());
    EXPECT_NEAR(anchor().x, -300, 0.01);
}

}  // namespace
}  // namespace lifesim
