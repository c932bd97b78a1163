// Widgets, canvases, layout, hit-testing and widget geometry.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/engine.h"
#include "engine/scene_loader.h"
#include "engine/ui.h"
#include "engine/ui_widgets.h"
#include "support/engine_fixture.h"

namespace lifesim {
namespace {

using test::trace;

// Gives persistent calls an operation to find by name; its text argument ends up in the shared
// trace, next to what the listeners push.
struct Recorder : Behaviour {
    void Note(std::string what) { trace().push_back(what); }
    static void describe(ClassBuilder<Recorder>& c) { c.op("Note", &Recorder::Note); }
};

// Paints every vertex red through the triangle list, the way colour effects rewrite a widget.
struct Recolour : MeshEffect {
    int calls = 0;
    std::vector<UiVertex> seen;
    void modify_mesh(UiMesh& mesh) override {
        // Counted before the active check, so the number tells how often the mesh was rebuilt even
        // while this effect is disabled.
        ++calls;
        seen.assign(mesh.vertices().begin(), mesh.vertices().end());
        if (!is_active()) return;
        std::vector<UiVertex> list;
        // The triangles are copied out before clear empties the mesh. Each triangle brings its own
        // three vertices, so a quad of 4 vertices comes back as 6.
        mesh.read_triangle_list(list);
        for (UiVertex& v : list) v.color = {255, 0, 0, 255};
        mesh.clear();
        mesh.add_triangle_list(list);
    }
};

// Tests build widgets with canvas, place and button, refresh layout_, and then hit-test or click.
// At 1280 by 720 one canvas unit is one pixel, y grows upwards and the centre is (640, 360), which
// is where the screen positions in the tests come from.
class UiTest : public test::EngineTest {
protected:
    UiTest() {
        register_ui_classes();
        Registry::get().add<Recorder>("Recorder", &Recorder::describe);
        set_ui_screen_size({1280, 720});
    }
    // The screen size is set through a free function and not on the world, so a test that changes
    // it would otherwise hand its size on to the next one.
    ~UiTest() override { set_ui_screen_size({1280, 720}); }

    GameObject& canvas(std::string name, int32_t order = 0) {
        GameObject& o = w().create(std::move(name));
        o.add_component<Canvas>().sortingOrder = order;
        return o;
    }
    // With equal anchors, `size` is the widget's own size. With anchors apart it is added to the
    // span between them, so a negative size gives a margin. Returns the transform so that a test
    // can change or read it later.
    static RectTransform& place(GameObject& o, Vec2 anchor_min, Vec2 anchor_max, Vec2 pivot, Vec2 size, Vec2 pos) {
        auto& rt = o.add_component<RectTransform>();
        rt.anchorMin = anchor_min;
        rt.anchorMax = anchor_max;
        rt.pivot = pivot;
        rt.sizeDelta = size;
        rt.anchoredPosition = pos;
        return rt;
    }
    // A 100×100 button centred at `pos` (canvas units from the parent's centre), with a face.
    Button& button(GameObject& parent, std::string name, Vec2 pos = {}) {
        GameObject& o = w().create(std::move(name), &parent);
        place(o, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {100, 100}, pos);
        o.add_component<Image>();
        auto& b = o.add_component<Button>();
        // Copied into the listener by value: `name` has been moved from by now, and the listener
        // then needs no access to the object.
        const std::string label = o.name();
        b.onClick.add_listener(nullptr, [label] { trace().push_back(label); });
        return b;
    }
    // Empty until update(w()) fills it, so that call has to come before the first hit test or
    // pointer press.
    UiLayout layout_;
};

// ---------------------------------------------------------------------------------------------
// Clicks and their listeners
// ---------------------------------------------------------------------------------------------

TEST_F(UiTest, ClickRunsSceneCallsThenListenersAndSkipsDestroyedOwners) {
    GameObject& target = w().create("Target");
    target.add_component<Recorder>();
    GameObject& a = w().create("A");
    Recorder& ra = a.add_component<Recorder>();
    GameObject& doomed = w().create("Doomed");
    Recorder& rd = doomed.add_component<Recorder>();
    Button& b = w().create("Button").add_component<Button>();

    // The call names its behaviour and operation as text, so the click has to look up Recorder on
    // Target and run Note with "scene".
    PersistentCall call;
    call.target = &target;
    call.behaviour = "Recorder";
    call.operation = "Note";
    call.arg.kind = OpArg::Kind::text;
    call.arg.s = "scene";
    b.onClick.calls.push_back(call);
    b.onClick.add_listener(&rd, [] { trace().push_back("doomed"); });
    b.onClick.add_listener(&ra, [] { trace().push_back("a"); });
    // Limits the adding to the first click, so that the list holds one late listener from then on.
    bool added = false;
    b.onClick.add_listener(nullptr, [&] {
        trace().push_back("adder");
        // A listener added while a click is running waits for the next click: the first one ends
        // with adder, the second also runs late.
        if (!added) b.onClick.add_listener(nullptr, [] { trace().push_back("late"); });
        added = true;
    });
    w().destroy(&doomed);
    // Lets the destruction of Doomed complete. Its listener was not withdrawn, so the click itself
    // has to notice that the owner is gone.
    frames(1);

    ASSERT_TRUE(b.click());
    EXPECT_EQ(trace(), (std::vector<std::string>{"scene", "a", "adder"}));
    trace().clear();
    ASSERT_TRUE(b.click());
    EXPECT_EQ(trace(), (std::vector<std::string>{"scene", "a", "adder", "late"}));
}

// Withdrawing an owner's listeners from inside a click: the withdrawn ones that have not run yet
// do not run, the others still do, and the list is clean afterwards.
TEST_F(UiTest, ListenersRemovedDuringAClickDoNotRun) {
    Recorder& ra = w().create("A").add_component<Recorder>();
    Recorder& rb = w().create("B").add_component<Recorder>();
    Button& b = w().create("Button").add_component<Button>();
    b.onClick.add_listener(&ra, [&] {
        trace().push_back("a");
        // The closure is still in use after its own removal, since the next line reads b and rb
        // through its captures. The list must therefore keep the running function alive until it
        // returns.
        b.onClick.remove_listeners(&ra);
        b.onClick.remove_listeners(&rb);
    });
    b.onClick.add_listener(&rb, [] { trace().push_back("b"); });
    b.onClick.add_listener(nullptr, [] { trace().push_back("free"); });
    ASSERT_TRUE(b.click());
    EXPECT_EQ(trace(), (std::vector<std::string>{"a", "free"}));
    // Only the listener without an owner is left, so both removals have taken hold by the time
    // click returns.
    EXPECT_EQ(b.onClick.listener_count(), 1u);
    trace().clear();
    ASSERT_TRUE(b.click());
    EXPECT_EQ(trace(), (std::vector<std::string>{"free"}));
}

TEST_F(UiTest, ClickNeedsAnActiveInteractableButtonOnAnEnabledCanvas) {
    GameObject& c = canvas("Canvas");
    // An object between canvas and button, so that the first case deactivates an ancestor and not
    // the button itself.
    GameObject& panel = w().create("Panel", &c);
    Button& b = button(panel, "Press");
    struct Case {
        const char* name;
        std::function<void(bool)> set;  // true breaks the condition, false restores it
    };
    const std::vector<Case> cases = {
        {"parent inactive", [&](bool x) { panel.set_active(!x); }},
        {"not interactable", [&](bool x) { b.interactable = !x; }},
        {"behaviour disabled", [&](bool x) { b.set_enabled(!x); }},
        {"canvas disabled", [&](bool x) { c.get_component<Canvas>()->set_enabled(!x); }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        trace().clear();
        k.set(true);
        // A refused click returns false and runs no listener. The click after restoring shows that
        // this one condition stood in the way and that breaking it left nothing behind.
        EXPECT_FALSE(b.click());
        EXPECT_TRUE(trace().empty());
        k.set(false);
        EXPECT_TRUE(b.click());
        EXPECT_EQ(trace(), (std::vector<std::string>{"Press"}));
    }
}

TEST_F(UiTest, DisabledCanvasAndInactiveObjectBothHideWidgetsAndBlockPointerClicks) {
    GameObject& c = canvas("Canvas");
    Canvas& cv = *c.get_component<Canvas>();
    Button& b = button(c, "Press");
    // The middle of the 1280 by 720 window, where the button covers x 590 to 690 and y 310 to 410.
    const Vec2 centre{640, 360};
    UiPointer pointer;
    // Refreshes the layout before pressing, so that press and release work on the canvas as it is
    // now and not as it was before the last change.
    auto tap = [&] {
        layout_.update(w());
        pointer.press(layout_, centre);
        pointer.release(layout_, centre);
    };

    // Proves that the tap reaches the button while nothing hides it; without this the empty traces
    // below would show nothing.
    tap();
    EXPECT_TRUE(ui_visible(b.game_object()));
    EXPECT_EQ(trace(), (std::vector<std::string>{"Press"}));

    const std::vector<std::pair<const char*, std::function<void(bool)>>> hiders = {
        {"canvas disabled", [&](bool hide) { cv.set_enabled(!hide); }},
        {"canvas object inactive", [&](bool hide) { c.set_active(!hide); }},
    };
    for (auto& [name, hide] : hiders) {
        SCOPED_TRACE(name);
        trace().clear();
        hide(true);
        tap();
        EXPECT_FALSE(ui_visible(b.game_object()));
        // A hidden canvas contributes no elements, not even one for itself, so there is nothing
        // left to hit.
        EXPECT_TRUE(layout_.elements().empty());
        EXPECT_FALSE(layout_.hit_test(centre));
        EXPECT_TRUE(trace().empty());
        hide(false);
        tap();
        EXPECT_EQ(trace(), (std::vector<std::string>{"Press"}));
    }
}

TEST_F(UiTest, PointerClickNeedsPressAndReleaseOnTheSameWidget) {
    GameObject& c = canvas("Canvas");
    button(c, "Left", {-200, 0});
    button(c, "Right", {200, 0});
    layout_.update(w());
    UiPointer pointer;
    // Left is centred at x 640 - 200 = 440 and covers 390 to 490; Right is centred at 840. The
    // second click moves only to (445, 362), still on Left, and therefore counts.
    pointer.press(layout_, {440, 360});
    pointer.release(layout_, {840, 360});  // slid off onto the other button
    EXPECT_TRUE(trace().empty());
    pointer.press(layout_, {440, 360});
    pointer.release(layout_, {445, 362});
    EXPECT_EQ(trace(), (std::vector<std::string>{"Left"}));
}

// ---------------------------------------------------------------------------------------------
// Layout and hit-testing
// ---------------------------------------------------------------------------------------------

TEST_F(UiTest, RectanglesFollowTheWindowSize) {
    GameObject& c = canvas("Canvas");
    GameObject& corner = w().create("Corner", &c);
    // Anchor and pivot both sit at the top right, 10 units in from each edge. At 1280 by 720 the
    // upper corner is (1270, 710), and taking off 200 by 100 gives (1070, 610).
    place(corner, {1, 1}, {1, 1}, {1, 1}, {200, 100}, {-10, -10});
    GameObject& inset = w().create("Inset", &corner);
    // Stretched over Corner and 20 units smaller each way, which leaves 10 units free on every
    // side. It also checks that a child follows a parent that moves.
    place(inset, {0, 0}, {1, 1}, {0.5f, 0.5f}, {-20, -20}, {0, 0});

    struct Case {
        Vec2 screen;
        UiRect corner, inset;
    };
    // One scale applies to both axes, to offsets as well as sizes. At 1920 by 1080 it is 1.5: the
    // margin of 10 becomes 15, so Corner ends at 1920 - 15 = 1905 and starts 300 to the left, at
    // 1605.
    const Case cases[] = {
        {{1280, 720}, {{1070, 610}, {1270, 710}}, {{1080, 620}, {1260, 700}}},
        {{1920, 1080}, {{1605, 915}, {1905, 1065}}, {{1620, 930}, {1890, 1050}}},
        // Twice as wide at the same height: scale sqrt(2) with width and height matched half and half.
        {{2560, 720}, {{2263.015f, 564.437f}, {2545.858f, 705.858f}}, {{2277.157f, 578.579f}, {2531.716f, 691.716f}}},
    };
    auto near = [](const UiRect& a, const UiRect& b) {
        // The expected values for the scale sqrt(2) are rounded to three decimals, so exact
        // comparison would fail.
        return std::fabs(a.min.x - b.min.x) < 0.01f && std::fabs(a.min.y - b.min.y) < 0.01f &&
               std::fabs(a.max.x - b.max.x) < 0.01f && std::fabs(a.max.y - b.max.y) < 0.01f;
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.screen.x << "x" << k.screen.y);
        set_ui_screen_size(k.screen);
        EXPECT_TRUE(near(ui_rect_on_screen(corner), k.corner));
        EXPECT_TRUE(near(ui_rect_on_screen(inset), k.inset));
        layout_.update(w());
        // The canvas has an element of its own and parents come before their children, so Corner
        // is at index 1 and Inset at 2.
        ASSERT_EQ(layout_.elements().size(), 3u);
        EXPECT_TRUE(near(layout_.elements()[1].screen, k.corner));
        EXPECT_TRUE(near(layout_.elements()[2].screen, k.inset));
    }
}

TEST_F(UiTest, HitTestTakesTheTopMostTarget) {
    // Created first but sorted above: the higher sort order wins over hierarchy order.
    GameObject& top = canvas("Top", 5);
    button(top, "High", {0, 0});
    GameObject& base = canvas("Base", 0);
    button(base, "Low", {0, 0});
    Button& under = button(base, "Under", {300, 0});
    Button& over = button(base, "Over", {300, 0});  // later sibling, same place
    Button& parent = button(base, "Parent", {-300, 0});
    GameObject& child = w().create("Child", &parent.game_object());
    place(child, {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
    child.add_component<Image>();  // no Selectable: its click goes to the parent button
    Button& behind = button(base, "Behind", {-540, 0});
    GameObject& glass = w().create("Glass", &base);  // a later sibling over Behind that lets clicks through
    // Tied to the left edge over the full height, 200 wide, so it covers x 0 to 200 and with it
    // Behind, centred at 640 - 540 = 100.
    place(glass, {0, 0}, {0, 1}, {0, 0.5f}, {200, 0}, {0, 0});
    glass.add_component<Image>().raycastTarget = false;

    layout_.update(w());
    EXPECT_EQ(layout_.hit_test({640, 360}).target, &top.child(0)->get_component<Button>().get());
    EXPECT_EQ(layout_.hit_test({940, 360}).target, &over);
    // Child fills Parent completely and is the topmost face at 640 - 300 = 340. The hit reports
    // Child as the object, while the target is found further up, at the button.
    UiHit through_child = layout_.hit_test({340, 360});
    EXPECT_EQ(through_child.object, &child);
    EXPECT_EQ(through_child.target, &parent);
    EXPECT_EQ(layout_.hit_test({100, 360}).target, &behind);  // the glass lets it through

    over.interactable = false;  // still on top: it swallows the click
    layout_.update(w());
    UiHit blocked = layout_.hit_test({940, 360});
    // `object` is the face that was hit and `target` the widget that takes the click. A null
    // target with an object set means that the click is swallowed, not passed on to Under.
    EXPECT_EQ(blocked.object, &over.game_object());
    EXPECT_EQ(blocked.target, nullptr);
    over.set_enabled(false);  // its face still blocks; no enabled selectable takes the click
    EXPECT_EQ(layout_.hit_test({940, 360}).object, &over.game_object());
    EXPECT_FALSE(layout_.hit_test({940, 360}).target);
    // Disabling the button left its Image in place. Deactivating the object takes the face away as
    // well, so after the update Under receives the hit.
    over.game_object().set_active(false);
    layout_.update(w());
    EXPECT_EQ(layout_.hit_test({940, 360}).target, &under);
    // Glass covers this corner too, but it is no raycast target, and a bare canvas gives no hit
    // either.
    EXPECT_FALSE(layout_.hit_test({5, 5}));
}

// ---------------------------------------------------------------------------------------------
// Values kept in range
// ---------------------------------------------------------------------------------------------

TEST_F(UiTest, FillAmountIsClampedWhenSetAndWhenRead) {
    Image& img = w().create("I").add_component<Image>();
    const std::pair<float, float> sets[] = {{-0.5f, 0.0f}, {0.25f, 0.25f}, {2.0f, 1.0f}};
    for (auto [in, out] : sets) {
        img.set_fill_amount(in);
        EXPECT_EQ(img.fillAmount, out) << in;
    }
    img.fillAmount = 3;  // written directly: reads back clamped
    EXPECT_EQ(img.fill_amount(), 1);
    // The raw field is read below, not fill_amount(), so the values must already be clamped when
    // build_scene returns: 1.5 to 1 and -3 to 0.
    auto parsed = SceneLoader::parse_text("scenes/Fill.json", R"({"objects": [
        {"name": "Over", "components": [{"type": "Image", "fields": {"fillAmount": 1.5}}]},
        {"name": "Under", "components": [{"type": "Image", "fields": {"fillAmount": -3}}]}]})");
    BuiltScene built;
    std::vector<LoadError> errors;
    ASSERT_TRUE(e().scenes().loader().build_scene(*parsed, built, errors));
    ASSERT_EQ(built.roots.size(), 2u);
    // Not in the world yet, so no handles: reach the images directly.
    auto fill_of = [](const GameObject& o) { return dynamic_cast<const Image&>(*o.behaviours()[0]).fillAmount; };
    EXPECT_EQ(fill_of(*built.roots[0]), 1);
    EXPECT_EQ(fill_of(*built.roots[1]), 0);
}

TEST_F(UiTest, SliderKeepsItsValueInRangeAndReportsChanges) {
    GameObject& o = w().create("Slider");
    GameObject& fill = w().create("Fill", &o);
    // The slider moves this transform's right anchor, so the fill is a share of the slider's width
    // and not a fixed length.
    auto& fill_rt = place(fill, {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
    Slider& s = o.add_component<Slider>();
    s.maxValue = 10;
    s.wholeNumbers = true;
    s.fillRect = &fill;
    int changes = 0;
    s.onValueChanged.add_listener(nullptr, [&] { ++changes; });

    struct Step {
        float set;
        float value;
        int changes;
    };
    // 12 is held at 10; 3.4 rounds to 3; 3.2 rounds to 3 as well, so nothing is reported; -1 is
    // held at 0. NaN on a value of 0 leaves it at 0 without a report.
    const Step steps[] = {{12, 10, 1}, {3.4f, 3, 2}, {3.2f, 3, 2}, {-1, 0, 3}, {NAN, 0, 3}};
    for (Step k : steps) {
        s.set_value(k.set);
        EXPECT_EQ(s.value(), k.value) << k.set;
        EXPECT_EQ(changes, k.changes) << k.set;
    }
    s.set_value(3);
    // 3 in the range 0 to 10 gives 3 / 10 = 0.3 of the width, measured from the left anchor, which
    // stays at 0.
    EXPECT_FLOAT_EQ(fill_rt.anchorMax.x, 0.3f);
    EXPECT_EQ(fill_rt.anchorMin.x, 0);

    // A range given high to low still clamps between the two; a raw value out of range reads valid.
    s.wholeNumbers = false;
    s.minValue = 1;
    s.maxValue = -1;
    s.set_value(5);
    EXPECT_EQ(s.value(), 1);
    // The stored value is still 1 from the step above. No set_value follows the new range, so
    // value() has to clamp while reading and returns 0.5.
    s.minValue = 0;
    s.maxValue = 0.5f;
    EXPECT_EQ(s.value(), 0.5f);
}

TEST_F(UiTest, DropdownKeepsItsValueWithinItsOptions) {
    GameObject& o = w().create("Dropdown");
    GameObject& label = w().create("Label", &o);
    // No line hands this text to the dropdown, yet the chosen option is expected in it, so the
    // dropdown has to find its caption among its children.
    Text& caption = label.add_component<Text>();
    Dropdown& d = o.add_component<Dropdown>();
    int changes = 0;
    d.onValueChanged.add_listener(nullptr, [&] { ++changes; });

    EXPECT_EQ(d.value(), -1);  // no options yet
    const std::vector<std::string> three = {"a", "b", "c"};
    // The first options move the value from -1 to 0 and fill the caption, but this is not reported
    // as a change.
    d.add_options(three);
    EXPECT_EQ(d.value(), 0);
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(caption.text, "a");
    struct Step {
        int32_t set, value, changes;
    };
    // Three options allow 0 to 2, so 5 becomes 2 and -4 becomes 0. Setting 2 again changes
    // nothing, and the count stays at 1.
    const Step steps[] = {{5, 2, 1}, {2, 2, 1}, {-4, 0, 2}, {1, 1, 3}};
    for (Step k : steps) {
        d.set_value(k.set);
        EXPECT_EQ(d.value(), k.value) << k.set;
        EXPECT_EQ(changes, k.changes) << k.set;
    }
    EXPECT_EQ(caption.text, "b");
    d.clear_options();
    EXPECT_EQ(d.value(), -1);
    EXPECT_EQ(caption.text, "");
    // Without options there is no valid index to clamp to, so the value stays -1.
    d.set_value(3);
    EXPECT_EQ(d.value(), -1);
    d.options = {"only"};  // changed directly: the value still reads within them
    EXPECT_EQ(d.value(), 0);
}

TEST_F(UiTest, DropdownListUsesTheItemTemplateAndPicksARow) {
    GameObject& c = canvas("Canvas");
    GameObject& o = w().create("Objectives", &c);
    place(o, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {300, 40}, {0, 200});
    GameObject& tmpl = w().create("Item Label", &o);
    Text& style = tmpl.add_component<Text>();
    style.fontSize = 18;
    style.alignment = TextAnchor::MiddleRight;
    Dropdown& d = o.add_component<Dropdown>();
    d.itemHeight = 30;
    const std::vector<std::string> goals = {"Find the key", "Open the door", "Leave"};
    d.add_options(goals);
    // Centred at y 360 + 115 = 475 and 100 high, it spans 425 to 525 and so lies under the list's
    // second row, 480 to 510.
    button(c, "Later sibling", {0, 115});  // lies where the list opens
    EXPECT_FALSE(tmpl.active_self());      // the template stays hidden

    d.on_pointer_click();
    ASSERT_TRUE(d.is_expanded());
    // Use this pointer only while the list is open, because picking a row below gets rid of the
    // object.
    GameObject* list = d.list();
    ASSERT_EQ(list->child_count(), 3u);
    Text& row_text = *list->child(1)->get_component_in_children<Text>();
    EXPECT_EQ(row_text.text, "Open the door");
    EXPECT_EQ(row_text.fontSize, 18);
    EXPECT_EQ(row_text.alignment, TextAnchor::MiddleRight);

    // The list is its own layer above the canvas: its second row wins over the later sibling.
    layout_.update(w());
    // 360 + 200 is the dropdown's centre; 20 down is its lower edge, another 30 skips the first
    // row, and 15 more reaches the middle of the second, y 495.
    const Vec2 second_row{640, 360 + 200 - 20 - 30 - 15};
    UiHit hit = layout_.hit_test(second_row);
    ASSERT_TRUE(hit.target);
    UiPointer pointer;
    pointer.press(layout_, second_row);
    pointer.release(layout_, second_row);
    EXPECT_EQ(d.value(), 1);
    EXPECT_FALSE(d.is_expanded());
    // The later sibling would have pushed its name, so an empty trace shows that the click did not
    // reach it.
    EXPECT_TRUE(trace().empty());
    // is_expanded turns false at once, but the list object gets a frame to go away before the
    // children are counted.
    frames(1);
    EXPECT_EQ(o.child_count(), 1u);  // the list is gone, the template stays
}

// ---------------------------------------------------------------------------------------------
// Geometry and mesh effects
// ---------------------------------------------------------------------------------------------

TEST_F(UiTest, MeshEffectsReceiveEachRebuildAndTheirOutputIsDrawn) {
    GameObject& c = canvas("Canvas");
    GameObject& o = w().create("Bar", &c);
    auto& rt = place(o, {0, 0}, {0, 0}, {0, 0}, {100, 50}, {10, 10});
    Image& img = o.add_component<Image>();
    Recolour& fx = o.add_component<Recolour>();

    // No layout update has run yet: asking for the mesh is enough to build it and pass it through
    // the effect.
    const UiMesh& m = img.mesh();
    EXPECT_EQ(fx.calls, 1);
    ASSERT_EQ(fx.seen.size(), 4u);  // what the image built: a quad in its own space, pivot at the origin
    // Vertex 0 is the quad's lower left corner and vertex 2 its upper right. Later checks of
    // vertex 2 depend on this order.
    EXPECT_EQ(fx.seen[0].position, (Vec3{0, 0, 0}));
    EXPECT_EQ(fx.seen[2].position, (Vec3{100, 50, 0}));
    EXPECT_EQ(fx.seen[2].color, (Color32{255, 255, 255, 255}));
    ASSERT_EQ(m.vertex_count(), 6);  // what the effect left: a triangle list, all red
    for (const UiVertex& v : m.vertices()) EXPECT_EQ(v.color, (Color32{255, 0, 0, 255}));

    layout_.update(w());
    layout_.update(w());
    EXPECT_EQ(fx.calls, 1);  // nothing changed: no rebuild

    // Each entry touches one thing that the mesh depends on. The changes add up, so at the end the
    // image is blue, half filled and 120 wide, with the effect disabled.
    const std::vector<std::pair<const char*, std::function<void()>>> changes = {
        {"colour", [&] { img.color = {0, 0, 1, 0.5f}; }},
        {"fill", [&] { img.set_fill_amount(0.5f); }},
        {"sprite", [&] { img.set_sprite("white"); }},
        {"size", [&] { rt.sizeDelta = {120, 50}; }},
        {"effect disabled", [&] { fx.set_enabled(false); }},
        {"marked dirty", [&] { img.set_vertices_dirty(); }},
    };
    int expected = 1;
    for (auto& [name, change] : changes) {
        SCOPED_TRACE(name);
        change();
        change();  // twice in one frame, one rebuild
        layout_.update(w());
        // The rebuild happens in the update, not in the change itself, which is why two changes
        // cost one. The last two rounds still count, because a disabled effect is called too.
        EXPECT_EQ(fx.calls, ++expected);
    }
    // Disabled, the effect is still handed the mesh but leaves it alone.
    EXPECT_EQ(img.mesh().vertex_count(), 4);
    // The image's own colour from the first change, no longer painted red.
    EXPECT_EQ(img.mesh().vertex(0).color, to_color32({0, 0, 1, 0.5f}));
    EXPECT_EQ(img.mesh().vertex(2).position.x, 60);  // half of 120 filled from the left
}

TEST_F(UiTest, ImageFillShapesAndTextGlyphQuads) {
    GameObject& o = w().create("Icon");
    place(o, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {100, 100}, {0, 0});
    Image& img = o.add_component<Image>();
    struct Case {
        FillMethod method;
        int32_t origin;
        float fill;
        UiRect bounds;  // of every vertex, in the widget's space (-50..50)
    };
    // Origin 0 fills from the left and 1 from the right; for the vertical method 1 is the top. A
    // quarter of 100 units is 25, so the first case spans -50 to -25 and the second 25 to 50.
    const Case cases[] = {
        {FillMethod::Horizontal, 0, 0.25f, {{-50, -50}, {-25, 50}}},
        {FillMethod::Horizontal, 1, 0.25f, {{25, -50}, {50, 50}}},
        {FillMethod::Vertical, 1, 0.5f, {{-50, 0}, {50, 50}}},
        {FillMethod::Radial360, 2, 0.25f, {{0, 0}, {50, 50}}},    // from the top, clockwise: top-right quarter
        {FillMethod::Radial360, 0, 0.5f, {{-50, -50}, {0, 50}}},  // from the bottom, clockwise: left half
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << int(k.method) << "/" << k.origin << "/" << k.fill);
        img.fillMethod = k.method;
        img.fillOrigin = k.origin;
        img.set_fill_amount(k.fill);
        const UiMesh& m = img.mesh();
        // Vertices alone would draw nothing, and with no vertices the bounds below would keep
        // their start values.
        ASSERT_GT(m.index_count(), 0);
        // Starts inside out, so that the first vertex sets both corners.
        UiRect b{{1e9f, 1e9f}, {-1e9f, -1e9f}};
        for (const UiVertex& v : m.vertices()) {
            b.min = {std::min(b.min.x, v.position.x), std::min(b.min.y, v.position.y)};
            b.max = {std::max(b.max.x, v.position.x), std::max(b.max.y, v.position.y)};
        }
        EXPECT_NEAR(b.min.x, k.bounds.min.x, 1e-3f);
        EXPECT_NEAR(b.min.y, k.bounds.min.y, 1e-3f);
        EXPECT_NEAR(b.max.x, k.bounds.max.x, 1e-3f);
        EXPECT_NEAR(b.max.y, k.bounds.max.y, 1e-3f);
    }
    // A fill of 0 leaves no vertices at all, not a quad without width.
    img.set_fill_amount(0);
    EXPECT_EQ(img.mesh().vertex_count(), 0);

    // Label gets no RectTransform here, and the checks below expect its text at the edges of the
    // parent's rectangle, -50 to 50.
    Text& t = w().create("Label", &o).add_component<Text>();
    t.text = "Hi yo\n\xC3\xA9t\xC3\xA9";  // a space and a line break draw nothing; é is one glyph
    t.fontSize = 10;
    t.alignment = TextAnchor::LowerRight;
    const UiMesh& tm = t.mesh();
    // Seven glyphs are drawn: H, i, y, o, é, t, é. Counting bytes would give 9, since each é takes
    // two.
    EXPECT_EQ(tm.vertex_count(), 4 * 7);
    // Right-aligned on the bottom line: the last glyph's cell ends at the rectangle's right edge.
    EXPECT_FLOAT_EQ(tm.vertex(4 * 6 + 2).position.x, 50);
    // Glyph 6 is the last of the seven, and its first vertex is the cell's lower left corner,
    // which rests on the bottom edge.
    EXPECT_FLOAT_EQ(tm.vertex(4 * 6).position.y, -50);
}

}  // namespace
}  // namespace lifesim
