// The screen fader, the touch joystick, the navigation HUD, the built-in sprites and a scene file
// that places every user-interface component.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/engine.h"
#include "engine/joystick.h"
#include "engine/nav_hud.h"
#include "engine/scene_loader.h"
#include "engine/screen_fader.h"
#include "engine/sprites.h"
#include "engine/ui.h"
#include "engine/ui_widgets.h"
#include "support/engine_fixture.h"

namespace lifesim {
namespace {

// Drives the fader, joystick, navigation HUD, sprite library and a full scene file through a
// running engine world and checks what each leaves behind: alpha, anchored positions, input axes,
// markers and hit-test results. Time moves only through frames(n), at 1/60 s a frame, so durations
// turn into exact frame counts. Pointer input is either handed straight to a component or sent
// through UiLayout and UiPointer, where the layout is updated first so that hit tests see the
// current canvases. The screen size is shared state outside the world, so the fixture sets
// 1280x720 before and after each test.
class UiControlsTest : public test::EngineTest {
protected:
    // The directory goes to the engine's constructor before the body runs. A derived fixture
    // passes another directory to run the same setup against other scene files.
    explicit UiControlsTest(std::string data_dir = test::source_dir() + "/tests/data/scenes")
        : EngineTest(std::move(data_dir)) {
        register_ui_classes();
        set_ui_screen_size({1280, 720});
    }
    // The joystick test leaves the screen at 1920x1080. Without this reset a later test would
    // inherit a scale of 1.5 pixels per unit.
    ~UiControlsTest() override { set_ui_screen_size({1280, 720}); }

    // Both anchors sit on one point, so the rectangle does not stretch with its parent: sizeDelta
    // is its real size and pos is its offset from that point. The returned reference lets a caller
    // watch the rectangle move later.
    static RectTransform& place(GameObject& o, Vec2 anchor, Vec2 size, Vec2 pos) {
        auto& rt = o.add_component<RectTransform>();
        rt.anchorMin = rt.anchorMax = anchor;
        rt.sizeDelta = size;
        rt.anchoredPosition = pos;
        return rt;
    }
    float axis(const char* name) { return e().input().axis(name); }
};

// ---------------------------------------------------------------------------------------------
// Screen fader
// ---------------------------------------------------------------------------------------------

TEST_F(UiControlsTest, FadesQueueAndRunOnScaledGameTime) {
    ScreenFader& f = w().create("Fader").add_component<ScreenFader>();
    // The test adds neither a Canvas nor an Image; adding the fader is enough for both to be on
    // the object.
    Canvas& layer = *f.game_object().get_component<Canvas>();
    Image& face = *f.game_object().get_component<Image>();
    EXPECT_EQ(f.alpha(), 0);
    EXPECT_FALSE(layer.enabled());  // clear: lets clicks through

    // Both calls return at once and the fades run one after the other. The first takes 60 frames
    // to reach alpha 1, the second 30 frames to come back to 0, so frame 30 reads 0.5 on the way
    // up and frame 75 reads 0.5 on the way down.
    f.fade_in(1);
    f.fade_out(0.5f);
    EXPECT_EQ(f.pending(), 2u);
    frames(30);
    EXPECT_NEAR(f.alpha(), 0.5f, 1e-4f);
    EXPECT_TRUE(layer.enabled());
    EXPECT_NEAR(face.color.a, 0.5f, 1e-4f);
    frames(29);
    EXPECT_LT(f.alpha(), 1);
    frames(1);  // 1 s
    EXPECT_NEAR(f.alpha(), 1, 1e-4f);
    // A finished fade leaves the queue; the fade-out is the one that remains.
    EXPECT_EQ(f.pending(), 1u);
    frames(15);
    EXPECT_NEAR(f.alpha(), 0.5f, 1e-4f);
    frames(15);  // 1.5 s
    EXPECT_EQ(f.alpha(), 0);
    EXPECT_FALSE(f.is_fading());
    EXPECT_FALSE(layer.enabled());

    f.fade_in(1);
    frames(30);
    // With a time scale of 0 frames still run but the fade gains no time. It holds at 0.5 for 120
    // frames, then needs just its other 30 to finish.
    e().time().time_scale = 0;
    frames(120);
    EXPECT_NEAR(f.alpha(), 0.5f, 1e-4f);
    e().time().time_scale = 1;
    frames(30);
    EXPECT_NEAR(f.alpha(), 1, 1e-4f);

    // A zero duration takes effect inside the call, so no frame is needed before reading alpha.
    f.fade_out(0);  // instant, at once
    EXPECT_EQ(f.alpha(), 0);
}

class FaderTemplateTest : public UiControlsTest {
protected:
    // Uses the scenes directory at the top of the source tree in place of the small test scenes.
    FaderTemplateTest() : UiControlsTest(test::source_dir() + "/scenes") {}
};

TEST_F(FaderTemplateTest, FindOrCreateBuildsTheTemplateOnceAndItCoversEverything) {
    GameObject& c = w().create("HUD");
    // A high order for the HUD makes the later hit test meaningful: the fader has to sort above
    // 100 to be found first.
    c.add_component<Canvas>().sortingOrder = 100;
    GameObject& b = w().create("Play", &c);
    // The button fills the whole 1280x720 screen, so the probe point {640, 360} is over it and
    // only the fader can hide it.
    place(b, {0.5f, 0.5f}, {1280, 720}, {0, 0});
    b.add_component<Button>();

    Ref<ScreenFader> f = ScreenFader::find_or_create();
    ASSERT_TRUE(f);
    EXPECT_EQ(f->game_object().name(), "ScreenFader");
    // A second call hands back the existing fader, so callers need not keep the reference
    // themselves.
    EXPECT_EQ(ScreenFader::find_or_create(), f);
    EXPECT_EQ(f->alpha(), 1);  // the template starts covered

    UiLayout layout;
    layout.update(w());
    UiHit hit = layout.hit_test({640, 360});
    EXPECT_EQ(hit.object, &f->game_object());
    // The fader is hit but offers nothing to click. An object without a target therefore means the
    // click is swallowed, not passed on to the button below.
    EXPECT_FALSE(hit.target);
    f->fade_out(1);
    frames(60);
    // The layout is updated again because the fader's canvas became disabled when alpha reached 0.
    layout.update(w());
    EXPECT_EQ(layout.hit_test({640, 360}).object, &b);
}

// ---------------------------------------------------------------------------------------------
// Joystick
// ---------------------------------------------------------------------------------------------

class JoystickTest : public UiControlsTest {
protected:
    // A 240-unit base centred 200 units from the bottom-left corner, its knob at the base's centre.
    JoystickTest() {
        GameObject& c = w().create("Controls");
        c.add_component<Canvas>();
        GameObject& base = w().create("Stick", &c);
        place(base, {0, 0}, {240, 240}, {200, 200});
        base.add_component<Image>();
        stick = &base.add_component<Joystick>();
        GameObject& k = w().create("Knob", &base);
        // Anchored to the middle of the base, so the knob's anchoredPosition is directly its
        // displacement from rest.
        knob = &place(k, {0.5f, 0.5f}, {80, 80}, {0, 0});
        frames(1);  // start() records the knob's rest position
    }
    // Plain pointers into objects that the world owns. They hold as long as no test destroys the
    // stick or the knob.
    Joystick* stick = nullptr;
    RectTransform* knob = nullptr;
};

TEST_F(JoystickTest, DragMovesTheKnobWithinRangeAndWritesTheAxes) {
    struct Case {
        Joystick::AxisOption axes;
        Vec2 pointer;
        Vec2 knob;
        float h, v;
    };
    // The pointer {400, 400} lies {200, 200} from the base's centre, about 283 units away. Cut to
    // a length of 100 along the same direction, that is about 70.7 on each axis.
    const float d = 100 / std::sqrt(2.0f);
    // Offsets are taken from the base's centre at {200, 200} and divided by the range of 100:
    // {240, 170} gives {40, -30} and axes 0.4 and -0.3. In the last row the offset is {50, -200}
    // and the knob reaches a full -100, so the unused axis is dropped before the range is applied;
    // limiting the whole vector first would give about -97.
    const Case cases[] = {
        {Joystick::AxisOption::Both, {240, 170}, {40, -30}, 0.4f, -0.3f},
        {Joystick::AxisOption::Both, {500, 200}, {100, 0}, 1, 0},  // held at the range
        {Joystick::AxisOption::Both, {400, 400}, {d, d}, d / 100, d / 100},  // on the circle
        {Joystick::AxisOption::OnlyHorizontal, {250, 260}, {50, 0}, 0.5f, 0},
        {Joystick::AxisOption::OnlyVertical, {250, 0}, {0, -100}, 0, -1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "pointer " << k.pointer.x << "," << k.pointer.y);
        stick->axesToUse = k.axes;
        // Clears what the previous row wrote, so an axis the stick fails to write cannot pass on
        // an old value.
        e().input().set_axis("Horizontall", 0);
        e().input().set_axis("Verticall", 0);
        stick->on_pointer_down(k.pointer);
        EXPECT_EQ(knob->anchoredPosition, (Vec2{0, 0}));  // a press alone does not move it
        stick->on_drag(k.pointer);
        EXPECT_NEAR(knob->anchoredPosition.x, k.knob.x, 1e-3f);
        EXPECT_NEAR(knob->anchoredPosition.y, k.knob.y, 1e-3f);
        EXPECT_NEAR(axis("Horizontall"), k.h, 1e-5f);
        EXPECT_NEAR(axis("Verticall"), k.v, 1e-5f);
        // Letting go puts the knob back at the rest position recorded by start() and zeroes both
        // axes, whichever of them were in use.
        stick->on_pointer_up();
        EXPECT_EQ(knob->anchoredPosition, (Vec2{0, 0}));
        EXPECT_EQ(axis("Horizontall"), 0);
        EXPECT_EQ(axis("Verticall"), 0);
    }

    // At 1920×1080 a canvas unit is 1.5 pixels: 60 pixels right is 40 units.
    stick->axesToUse = Joystick::AxisOption::Both;
    set_ui_screen_size({1920, 1080});
    // The base's centre, 200 units from the corner, is now at pixel 300. The drag also works
    // without a press before it, since the offset is measured from the centre and not from where
    // the pointer went down.
    stick->on_drag({300 + 60, 300});
    EXPECT_NEAR(axis("Horizontall"), 0.4f, 1e-5f);
}

TEST_F(JoystickTest, DomoveLocksDragsAndAbcRecentres) {
    stick->on_drag({260, 240});
    ASSERT_NEAR(axis("Horizontall"), 0.6f, 1e-5f);
    // The lock freezes the stick where it is. It does not recentre it, so the axes keep reporting
    // the last drag until something resets them.
    stick->domove = true;
    stick->on_drag({200, 100});
    EXPECT_EQ(knob->anchoredPosition, (Vec2{60, 40}));  // nothing moved
    EXPECT_NEAR(axis("Verticall"), 0.4f, 1e-5f);
    // Recentring works while the stick is locked and leaves the lock on, as the ignored drag below
    // shows.
    stick->abc();
    EXPECT_EQ(knob->anchoredPosition, (Vec2{0, 0}));
    EXPECT_EQ(axis("Horizontall"), 0);
    EXPECT_EQ(axis("Verticall"), 0);
    stick->on_drag({260, 240});
    EXPECT_EQ(axis("Horizontall"), 0);  // still locked
    stick->domove = false;
    stick->on_drag({260, 240});
    EXPECT_NEAR(axis("Horizontall"), 0.6f, 1e-5f);

    // Routed through hit-testing: the knob's base takes the press and the drags.
    stick->on_pointer_up();
    UiLayout layout;
    layout.update(w());
    UiPointer pointer;
    // The press returns the component that took it, and later moves go to that component. Moving
    // to {220, 150} is 50 units below the centre, hence -0.5.
    EXPECT_EQ(pointer.press(layout, {210, 210}), stick);
    pointer.move({220, 150});
    EXPECT_NEAR(axis("Verticall"), -0.5f, 1e-5f);
    pointer.release(layout, {220, 150});
    EXPECT_EQ(axis("Verticall"), 0);
}

TEST_F(JoystickTest, RegisteredFieldsAndTheAbcOperation) {
    const ClassInfo& cls = *Registry::get().find("Joystick");
    std::vector<std::string> names;
    for (auto& f : cls.fields) names.push_back(f->name);
    // The comparison covers order as well as names, so registering a new field or moving one needs
    // a change here.
    EXPECT_EQ(names, (std::vector<std::string>{"domove", "MovementRange", "axesToUse", "horizontalAxisName",
                                               "verticalAxisName"}));
    // Built outside any world, so these are the plain defaults of the class with no scene data
    // applied.
    Joystick fresh;
    EXPECT_FALSE(fresh.domove);
    EXPECT_EQ(fresh.MovementRange, 100);
    EXPECT_EQ(fresh.horizontalAxisName, "Horizontall");
    EXPECT_EQ(fresh.verticalAxisName, "Verticall");

    stick->on_drag({300, 200});
    const OpInfo* op = cls.find_op("abc");
    ASSERT_TRUE(op);
    // Calls the operation by its registered name with an empty argument and expects the same
    // recentring as a direct abc().
    op->call(*stick, OpArg{});
    EXPECT_EQ(axis("Horizontall"), 0);
}

// ---------------------------------------------------------------------------------------------
// Navigation HUD
// ---------------------------------------------------------------------------------------------

TEST_F(UiControlsTest, NavigationHudReportsCentreHeadingAndNearbyMarkers) {
    GameObject& player = w().create("Player");
    player.set_position({10, 3, 5});
    player.set_euler_angles({0, 90, 0});
    GameObject& camera = w().create("Camera");
    camera.set_euler_angles({30, 180, 0});
    GameObject& near = w().create("Near");
    near.set_tag("CP");
    // The offset on the ground is {30, 40}, exactly 50. With the height difference of 3 counted
    // in, the distance would be about 50.09 and the marker would drop out, so only x and z matter.
    near.set_position({40, 0, 45});  // 50 m away: on the edge, shown
    GameObject& far = w().create("Far");
    far.set_tag("CP");
    // This one is 51 m away, just past the radius, until the test moves it to 45 m.
    far.set_position({10, 0, 56});
    GameObject& other = w().create("Other");
    // Very close but with another tag, so it shows that markers are picked by tag and not by
    // distance alone.
    other.set_tag("Enemy");
    other.set_position({11, 0, 5});
    NavigationHud& hud = w().create("Minimap").add_component<NavigationHud>();
    hud.zoomRadius = 50;
    hud.set_player_transform(&player);
    frames(1);

    EXPECT_EQ(hud.map_center(), (Vec2{10, 5}));
    // With no camera set the heading is the player's yaw. Once a camera is given its yaw of 180
    // takes over, and its pitch of 30 has no effect.
    EXPECT_NEAR(hud.heading(), 90, 1e-3f);
    ASSERT_EQ(hud.markers().size(), 1u);
    EXPECT_EQ(hud.markers()[0].object.try_get(), &near);
    EXPECT_EQ(hud.markers()[0].offset, (Vec2{30, 40}));
    EXPECT_NEAR(hud.markers()[0].distance, 50, 1e-4f);

    hud.set_player_camera(&camera);
    far.set_position({10, 0, 50});
    frames(1);
    EXPECT_NEAR(hud.heading(), 180, 1e-3f);
    EXPECT_EQ(hud.markers().size(), 2u);

    // Steady state reuses the buffer; an inactive object is no marker.
    const NavMarker* buffer = hud.markers().data();
    frames(5);
    // An equal data pointer shows that refilling the list each frame did not allocate a new
    // buffer.
    EXPECT_EQ(hud.markers().data(), buffer);
    near.set_active(false);
    frames(1);
    ASSERT_EQ(hud.markers().size(), 1u);
    EXPECT_EQ(hud.markers()[0].object.try_get(), &far);

    // Destruction waits for the end of the frame, so the second of the two frames below is the
    // first in which both objects are really gone.
    w().destroy(&player);
    w().destroy(&camera);
    frames(2);  // nothing to follow: the last data stays, no markers, nothing thrown
    EXPECT_EQ(hud.map_center(), (Vec2{10, 5}));
    EXPECT_TRUE(hud.markers().empty());
    // The HUD has to check its references before using them; using a destroyed one would log an
    // error every frame.
    EXPECT_EQ(logged_containing("MissingReference"), 0u);
}

// ---------------------------------------------------------------------------------------------
// Sprites
// ---------------------------------------------------------------------------------------------

TEST_F(UiControlsTest, BuiltInSpritesHavePixelsAndSceneFilesMayNameOnlyKnownSprites) {
    auto& lib = SpriteLibrary::get();
    std::vector<std::string> expected = {"white", "button", "star_filled", "star_empty", "lock", "music_on",
                                         "music_off", "arrow", "joystick_base", "joystick_knob"};
    for (int i = 1; i <= 12; ++i) expected.push_back("level_" + std::to_string(i));
    for (const std::string& name : expected) {
        SCOPED_TRACE(name);
        const Sprite* s = lib.find(name);
        ASSERT_TRUE(s);
        ASSERT_GT(s->width, 0);
        // Pixels are stored as four bytes each, in red, green, blue, alpha order, with no padding
        // between rows.
        ASSERT_EQ(s->rgba.size(), size_t(s->width) * size_t(s->height) * 4);
        size_t drawn = 0;
        // Starts at byte 3 and steps by 4 to read only alpha. A sprite that is fully transparent
        // would count 0 and fail.
        for (size_t i = 3; i < s->rgba.size(); i += 4) drawn += s->rgba[i] != 0;
        EXPECT_GT(drawn, 0u);
    }
    // Rows are stored one after another. For a sprite 2 pixels wide, the alpha of pixel (1, 0) is
    // at (0 * 2 + 1) * 4 + 3 = 7.
    auto alpha_at = [](const Sprite& s, int x, int y) { return s.rgba[(size_t(y) * size_t(s.width) + size_t(x)) * 4 + 3]; };
    const Sprite& star = *lib.find("star_filled");
    EXPECT_EQ(alpha_at(star, 32, 34), 255);
    EXPECT_EQ(alpha_at(star, 0, 0), 0);
    EXPECT_NE(lib.find("level_1")->rgba, lib.find("level_2")->rgba);

    Sprite mine{"badge", 2, 1, {1, 2, 3, 4, 5, 6, 7, 8}};
    // The badge is 2x1 and brings 8 bytes, as required, so it is accepted and scene files may name
    // it from here on.
    EXPECT_TRUE(lib.add(mine));
    // A 2x2 sprite needs 16 bytes and this one has 4, so it is refused.
    EXPECT_FALSE(lib.add({"broken", 2, 2, {0, 0, 0, 0}}));

    // Builds a one-object scene around the given sprite name and returns the loader's errors as
    // text. The name is pasted into the JSON unescaped, so it must not contain quotes or
    // backslashes.
    auto errors_of = [&](const char* sprite) {
        auto parsed = SceneLoader::parse_text(
            "scenes/Icons.json", std::string(R"({"objects": [{"name": "Icon", "components": [{"type": "Image", "fields": {"sprite": ")") +
                                     sprite + R"("}}]}]})");
        BuiltScene built;
        std::vector<LoadError> errors;
        e().scenes().loader().build_scene(*parsed, built, errors);
        std::vector<std::string> out;
        for (auto& x : errors) out.push_back(x.text());
        return out;
    };
    EXPECT_TRUE(errors_of("badge").empty());
    EXPECT_TRUE(errors_of("level_12").empty());
    const auto refused = errors_of("star_filed");
    // A misspelled name gives one error, and its message offers the closest known sprite.
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_NE(refused[0].find("unknown sprite \"star_filed\"; did you mean \"star_filled\""), std::string::npos)
        << refused[0];
}

// ---------------------------------------------------------------------------------------------
// A scene file with every component
// ---------------------------------------------------------------------------------------------

TEST_F(UiControlsTest, SceneFilePlacesEveryWidget) {
    ASSERT_TRUE(e().scenes().load_now("ui_demo"));
    frames(1);
    // Throws with the path when an object is missing, so the test fails with a readable name and
    // no null pointer is followed.
    auto at = [&](const char* path) -> GameObject& {
        GameObject* o = w().find(path).try_get();
        if (!o) throw std::runtime_error(std::string("no object at ") + path);
        return *o;
    };

    Text& title = *at("HUD/Title").get_component<Text>();
    EXPECT_EQ(title.text, "Level 3");
    EXPECT_EQ(title.alignment, TextAnchor::MiddleCenter);
    EXPECT_EQ(ui_rect_on_screen(at("HUD/Title")), (UiRect{{440, 640}, {840, 700}}));

    Image& star = *at("HUD/Star").get_component<Image>();
    EXPECT_EQ(star.sprite.name, "star_filled");
    EXPECT_EQ(star.fillAmount, 1);  // 1.5 in the file
    EXPECT_EQ(star.fillMethod, FillMethod::Radial360);

    Slider& volume = *at("HUD/Volume").get_component<Slider>();
    // A value above the maximum is held at the maximum, and the handle's anchor at 1 puts it at
    // the far end.
    EXPECT_EQ(volume.value(), 10);  // 12 in the file
    EXPECT_EQ(at("HUD/Volume/Handle").get_component<RectTransform>()->anchorMin.x, 1);
    // The button's call is wired up in the scene file, so this click also tests that the loader
    // connected it to the slider.
    EXPECT_TRUE(at("HUD/Quiet").get_component<Button>()->click());
    EXPECT_EQ(volume.value(), 3);  // the scene's call sets 2.5, rounded to a whole number
    // The fill follows the value as a fraction of the range: 3 of 10 is 0.3.
    EXPECT_FLOAT_EQ(at("HUD/Volume/Fill").get_component<RectTransform>()->anchorMax.x, 0.3f);

    Dropdown& goals = *at("HUD/Objectives").get_component<Dropdown>();
    // An index past the end is held at the last option, and the label shows that option's text.
    EXPECT_EQ(goals.value(), 1);  // 5 in the file
    EXPECT_EQ(at("HUD/Objectives/Label").get_component<Text>()->text, "Open the door");
    EXPECT_FALSE(at("HUD/Objectives/Item Label").active_self());

    Joystick& stick = *at("HUD/Stick").get_component<Joystick>();
    EXPECT_EQ(stick.MovementRange, 80);
    // The scene loader and the stick agree on which child is the knob without the test assigning
    // it.
    EXPECT_EQ(stick.knob(), &at("HUD/Stick/Knob"));

    NavigationHud& map = *at("HUD/Minimap").get_component<NavigationHud>();
    ASSERT_EQ(map.markers().size(), 1u);
    EXPECT_EQ(map.markers()[0].object.try_get(), &at("Near Checkpoint"));

    ScreenFader& fader = *at("Fader").get_component<ScreenFader>();
    EXPECT_EQ(fader.alpha(), 1);
    EXPECT_EQ(at("Fader").get_component<Image>()->color, (Color{0x10 / 255.0f, 0x20 / 255.0f, 0x30 / 255.0f, 1}));

    // Under the fader nothing takes clicks; uncovered, the button does.
    UiLayout layout;
    layout.update(w());
    const Vec2 quiet = ui_rect_on_screen(at("HUD/Quiet")).center();
    EXPECT_FALSE(layout.hit_test(quiet).target);
    // An instant fade disables the fader's canvas at once, so a fresh layout is enough and no
    // frame has to run.
    fader.fade_out(0);
    layout.update(w());
    EXPECT_EQ(layout.hit_test(quiet).target, at("HUD/Quiet").get_component<Button>().try_get());
}

}  // namespace
}  // namespace lifesim
