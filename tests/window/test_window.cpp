// The window front end with a real OpenGL context: SDL's offscreen (EGL) driver when no display is
// set, the display otherwise (e.g. under xvfb-run). Tests skip only when no context can be made.
#include <stb/stb_image.h>
#include <SDL2/SDL.h>
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "core/game_classes.h"
#include "engine/audio.h"
#include "engine/engine.h"
#include "engine/camera.h"
#include "engine/engine_classes.h"
#include "engine/game_object.h"
#include "engine/input.h"
#include "engine/lights.h"
#include "engine/log.h"
#include "engine/render_components.h"
#include "engine/screen_fader.h"
#include "engine/ui.h"
#include "engine/ui_layout.h"
#include "engine/ui_widgets.h"
#include "engine/window.h"
#include "engine/world.h"
#include "support/cli_run.h"
#include "support/temp_dir.h"

// Under a real X server SDL talks to the session bus, whose library keeps a buffer for the process.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

namespace lifesim {
namespace {

std::string scenes_dir() { return std::string(LIFESIM_SOURCE_DIR) + "/scenes"; }

// The OpenGL driver is loaded with each window and unloaded when it closes; memory it keeps for the
// process then looks leaked to the leak checker, which cannot even name the unloaded module. Keeping
// the driver's libraries loaded for the whole test process names them, and the checker is told
// that what those libraries keep is theirs.
void keep_gl_driver_loaded() {
    static const bool done = [] {
        for (const char* lib : {"libEGL_mesa.so.0", "libGLX_mesa.so.0", "libglapi.so.0", "libgbm.so.1",
                                "libLLVM-15.so.1", "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so",
                                "/usr/lib/x86_64-linux-gnu/dri/kms_swrast_dri.so"})
            dlopen(lib, RTLD_NOW | RTLD_GLOBAL | RTLD_NODELETE);
        return true;
    }();
    (void)done;
}

// Without a display the tests draw off screen; an existing display (xvfb-run) is used as it is.
void choose_video_driver() {
    keep_gl_driver_loaded();
    // The software rasteriser's worker threads outlive the windows in the kept driver, and at exit the
    // leak checker, which stops every thread to read its stack, has been seen to crash on them when the
    // machine is busy. The tests draw on their own thread instead (the picture is the same).
    setenv("LP_NUM_THREADS", "0", 0);
    // Nor does the driver start its shader cache writer: the tests' shaders need no cache on disk.
    setenv("MESA_SHADER_CACHE_DISABLE", "true", 0);
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) setenv("SDL_VIDEODRIVER", "offscreen", 1);
}

// Sets environment variables for one scope and puts the old values back.
class ScopedEnv {
public:
    void set(const char* name, const char* value) {
        const char* old = std::getenv(name);
        saved_.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv() {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->second)
                setenv(it->first.c_str(), it->second->c_str(), 1);
            else
                unsetenv(it->first.c_str());
        }
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        choose_video_driver();
        register_engine_classes();
        register_game_classes();
        log::configure({.to_stderr = false, .file = {}, .min_level = log::Level::debug, .capture = true});
        EngineConfig cfg;
        cfg.prefs_file = "memory";
        cfg.data_dir = scenes_dir();
        engine_ = std::make_unique<Engine>(cfg);
        WindowConfig wc;
        wc.fixed_step = true;
        wc.keep_frames = true;
        wc.hidden = true;
        wc.audio = false;
        wc.gles = gles_;
        std::string error;
        window_ = WindowPlatform::open(*engine_, wc, error);
        if (!window_) GTEST_SKIP() << "no display or OpenGL context can be made here: " << error;
        engine_->set_platform(window_.get());
    }
    void TearDown() override {
        window_.reset();
        engine_.reset();
        log::configure({});
    }

    void load(const std::string& scene) { ASSERT_TRUE(engine_->scenes().load_now(scene)); }
    void frames(int n) {
        for (int i = 0; i < n; ++i) engine_->run_frame();
    }
    GameObject& object(const std::string& root, const std::string& path) {
        for (GameObject* r : engine_->world().roots())
            if (r->name() == root) {
                if (path.empty()) return *r;
                if (GameObject* o = r->find(path).try_get()) return *o;
            }
        ADD_FAILURE() << "no object " << root << "/" << path;
        return *engine_->world().roots().front();
    }
    // The drawn pixel at a screen point (pixels, origin bottom-left).
    Color32 pixel(Vec2 p) const {
        int w = 0, h = 0;
        const uint8_t* f = window_->last_frame(w, h);
        const int x = int(p.x), y = h - 1 - int(p.y);
        if (!f || x < 0 || y < 0 || x >= w || y >= h) return {0, 0, 0, 0};
        const uint8_t* px = f + (size_t(y) * size_t(w) + size_t(x)) * 4;
        return {px[0], px[1], px[2], px[3]};
    }
    std::vector<uint8_t> frame_copy() const {
        int w = 0, h = 0;
        const uint8_t* f = window_->last_frame(w, h);
        return f ? std::vector<uint8_t>(f, f + size_t(w) * size_t(h) * 4) : std::vector<uint8_t>{};
    }
    void push_mouse(Uint32 type, Vec2 screen) {
        int w = 0, h = 0;
        window_->last_frame(w, h);
        SDL_Event e{};
        e.type = type;
        e.button.windowID = SDL_GetWindowID(SDL_GL_GetCurrentWindow());
        e.button.button = SDL_BUTTON_LEFT;
        e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.button.x = int(screen.x);
        e.button.y = h - int(screen.y);
        SDL_PushEvent(&e);
    }

    void push(SDL_Event e) {
        e.window.windowID = SDL_GetWindowID(SDL_GL_GetCurrentWindow());
        SDL_PushEvent(&e);
    }

    bool gles_ = false;
    std::unique_ptr<Engine> engine_;
    std::unique_ptr<WindowPlatform> window_;
};

// The same tests' pictures with an OpenGL ES 3 context: the shaders differ only in their first line.
class GlesWindowTest : public WindowTest {
protected:
    GlesWindowTest() { gles_ = true; }
};

::testing::AssertionResult near(Color32 got, Color32 want, int tolerance) {
    auto off = [&](uint8_t a, uint8_t b) { return std::abs(int(a) - int(b)) > tolerance; };
    if (off(got.r, want.r) || off(got.g, want.g) || off(got.b, want.b))
        return ::testing::AssertionFailure() << "got (" << int(got.r) << ", " << int(got.g) << ", " << int(got.b)
                                             << "), want (" << int(want.r) << ", " << int(want.g) << ", "
                                             << int(want.b) << ") within " << tolerance;
    return ::testing::AssertionSuccess();
}

TEST_F(WindowTest, ButtonsAreDrawnInTheirRectanglesInTheirColour) {
    load("Menu");
    frames(3);
    for (const char* name : {"PlayButton", "SettingsButton", "ExitButton"}) {
        SCOPED_TRACE(name);
        GameObject& button = object("Canvas", name);
        const UiRect r = ui_rect_on_screen(button);
        const Color32 colour = to_color32(button.get_component<Image>()->color);
        // Left of the label, away from the rounded corners: the face colour.
        EXPECT_TRUE(near(pixel({r.min.x + r.size().x * 0.15f, r.center().y}), colour, 14));
        EXPECT_TRUE(near(pixel({r.max.x - r.size().x * 0.15f, r.center().y}), colour, 14));
        // Just outside the rectangle: not the face.
        EXPECT_FALSE(near(pixel({r.min.x - 6, r.center().y}), colour, 40));
        EXPECT_FALSE(near(pixel({r.center().x, r.max.y + 6}), colour, 40));
    }
}

TEST_F(GlesWindowTest, ButtonsLookTheSameOnOpenGlEs) {
    ASSERT_TRUE(window_->is_gles());
    load("Menu");
    frames(3);
    GameObject& button = object("Canvas", "PlayButton");
    const UiRect r = ui_rect_on_screen(button);
    EXPECT_TRUE(near(pixel({r.min.x + r.size().x * 0.15f, r.center().y}),
                     to_color32(button.get_component<Image>()->color), 14));
}

// A pressed button is darker, one that is not interactable faded into what lies below.
TEST_F(WindowTest, ButtonTintsShowPressedAndDisabled) {
    load("Menu");
    frames(2);
    GameObject& button = object("Canvas", "SettingsButton");
    const UiRect r = ui_rect_on_screen(button);
    const Vec2 face{r.min.x + r.size().x * 0.15f, r.center().y};
    const Color32 normal = pixel(face);
    push_mouse(SDL_MOUSEBUTTONDOWN, r.center());
    frames(1);
    const Color32 pressed = pixel(face);
    EXPECT_TRUE(near(pressed, {uint8_t(normal.r * 200 / 255), uint8_t(normal.g * 200 / 255),
                               uint8_t(normal.b * 200 / 255), 255}, 4));
    push_mouse(SDL_MOUSEBUTTONUP, {r.max.x + 50, r.max.y + 50});  // released elsewhere: no click
    frames(1);
    EXPECT_FALSE(object("Canvas", "SettingsPanel").active_self());
    EXPECT_TRUE(near(pixel(face), normal, 2));

    button.get_component<Button>()->interactable = false;
    frames(1);
    const Color32 behind = pixel({r.min.x - 6, r.center().y});  // the background beside it
    const Color32 faded = pixel(face);
    for (auto [f, n, b] : {std::tuple{faded.r, normal.r, behind.r}, std::tuple{faded.g, normal.g, behind.g},
                           std::tuple{faded.b, normal.b, behind.b}})
        EXPECT_NEAR(f, (n * 200 / 255) * 0.5 + b * 0.5, 4);
}

// An open dropdown list is its own layer on top: it covers the buttons below it.
TEST_F(WindowTest, AnOpenDropdownListIsDrawnOverTheWidgetsBelow) {
    load("Menu");
    GameObject& button = object("Canvas", "SettingsButton");
    const UiRect under = ui_rect_on_screen(button);
    GameObject& box = engine_->world().create("Box", &object("Canvas", ""));
    auto& rt = box.add_component<RectTransform>();
    rt.anchorMin = rt.anchorMax = {0, 0};
    rt.pivot = {0, 0};
    rt.sizeDelta = {600, 40};
    // Its list of three 60-unit rows hangs below it over the settings button.
    const float scale = ui_scale_of(button);
    rt.anchoredPosition = {under.min.x / scale - 20, under.center().y / scale + 90};
    box.add_component<Image>().color = {0.2f, 0.2f, 0.2f, 1};
    auto& dropdown = box.add_component<Dropdown>();
    dropdown.itemHeight = 60;
    dropdown.listColor = {0.1f, 0.3f, 0.5f, 1};
    dropdown.add_options(std::vector<std::string>{"one", "two", "three"});
    frames(2);
    const Vec2 probe{under.min.x + under.size().x * 0.15f, under.center().y};
    EXPECT_TRUE(near(pixel(probe), to_color32(button.get_component<Image>()->color), 14));
    dropdown.show();
    frames(1);
    ASSERT_TRUE(dropdown.is_expanded());
    EXPECT_TRUE(near(pixel(probe), to_color32(dropdown.listColor), 6));  // the list's face
    dropdown.hide();
    frames(1);
    EXPECT_TRUE(near(pixel(probe), to_color32(button.get_component<Image>()->color), 14));
}

TEST_F(WindowTest, FaderDarkensTheWholeScreenByItsAlpha) {
    load("Menu");
    ScreenFader* fader = ScreenFader::find_or_create().try_get();
    ASSERT_NE(fader, nullptr);
    fader->fade_out(0);  // the template starts covered
    frames(2);
    const std::vector<uint8_t> before = frame_copy();
    fader->fade_in(1.0f);
    frames(30);  // half of the fade at 60 frames a second
    const float alpha = fader->alpha();
    ASSERT_NEAR(alpha, 0.5f, 0.05f);
    int w = 0, h = 0;
    window_->last_frame(w, h);
    const std::vector<uint8_t> mid = frame_copy();
    ASSERT_EQ(mid.size(), before.size());
    for (int gy = 1; gy < 8; ++gy)
        for (int gx = 1; gx < 8; ++gx) {
            const size_t i = (size_t(gy * h / 8) * size_t(w) + size_t(gx * w / 8)) * 4;
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(mid[i + size_t(c)], before[i + size_t(c)] * (1 - alpha), 3.0)
                    << "at " << gx * w / 8 << "," << gy * h / 8;
        }
    frames(40);
    EXPECT_TRUE(near(pixel({float(w) / 2, float(h) / 2}), {0, 0, 0, 255}, 1));
    EXPECT_TRUE(near(pixel({2, 2}), {0, 0, 0, 255}, 1));
}

TEST_F(WindowTest, AClickOnAButtonRunsItsOnClick) {
    load("Menu");
    frames(2);
    GameObject& panel = object("Canvas", "SettingsPanel");
    ASSERT_FALSE(panel.active_self());
    const Vec2 at = ui_rect_on_screen(object("Canvas", "SettingsButton")).center();
    push_mouse(SDL_MOUSEBUTTONDOWN, at);
    frames(1);
    EXPECT_TRUE(engine_->input().pointer_held(0));
    push_mouse(SDL_MOUSEBUTTONUP, at);
    frames(1);
    EXPECT_TRUE(panel.active_self());
}

TEST_F(WindowTest, AClickBesideAButtonDoesNothing) {
    load("Menu");
    frames(2);
    const UiRect r = ui_rect_on_screen(object("Canvas", "SettingsButton"));
    const Vec2 at{r.max.x + 20, r.center().y};
    push_mouse(SDL_MOUSEBUTTONDOWN, at);
    frames(1);
    push_mouse(SDL_MOUSEBUTTONUP, at);
    frames(1);
    EXPECT_FALSE(object("Canvas", "SettingsPanel").active_self());
}

TEST_F(WindowTest, ATouchIsAPointerForTheInterface) {
    load("Menu");
    frames(2);
    int w = 0, h = 0;
    window_->last_frame(w, h);
    const Vec2 at = ui_rect_on_screen(object("Canvas", "SettingsButton")).center();
    SDL_Event e{};
    e.type = SDL_FINGERDOWN;
    e.tfinger.fingerId = 7;
    e.tfinger.x = at.x / float(w);
    e.tfinger.y = 1 - at.y / float(h);
    push(e);
    frames(1);
    ASSERT_EQ(engine_->input().touches().size(), 1u);
    EXPECT_EQ(engine_->input().touches()[0].phase, Touch::Phase::Began);
    EXPECT_NEAR(engine_->input().touches()[0].position.x, at.x, 1);
    e.type = SDL_FINGERUP;
    push(e);
    frames(1);
    EXPECT_EQ(engine_->input().touches()[0].phase, Touch::Phase::Ended);
    EXPECT_TRUE(object("Canvas", "SettingsPanel").active_self());
    frames(1);
    EXPECT_TRUE(engine_->input().touches().empty());
}

TEST_F(WindowTest, FocusAndMinimiseRaiseTheApplicationPauseNotice) {
    std::vector<bool> notices;
    engine_->add_app_pause_listener([&](bool paused) { notices.push_back(paused); });
    load("Menu");
    for (Uint8 ev : {SDL_WINDOWEVENT_FOCUS_LOST, SDL_WINDOWEVENT_MINIMIZED, SDL_WINDOWEVENT_RESTORED,
                     SDL_WINDOWEVENT_FOCUS_GAINED, SDL_WINDOWEVENT_MINIMIZED}) {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.event = ev;
        push(e);
        frames(1);
    }
    // Once per change: minimising an unfocused window is no second notice.
    EXPECT_EQ(notices, (std::vector<bool>{true, false, true}));
}

TEST_F(WindowTest, PointerVisibilityAndLockAreHonoured) {
    load("Menu");
    engine_->input().set_cursor_visible(false);
    engine_->input().set_cursor_lock(CursorLock::Locked);
    frames(1);
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);
    // The off-screen driver has no relative mouse mode to lock the pointer with.
    const bool can_lock = window_->video_driver() != "offscreen";
    if (can_lock) {
        EXPECT_EQ(SDL_GetRelativeMouseMode(), SDL_TRUE);
    }
    engine_->input().set_cursor_visible(true);
    engine_->input().set_cursor_lock(CursorLock::None);
    frames(1);
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);
    EXPECT_EQ(SDL_GetRelativeMouseMode(), SDL_FALSE);
}

TEST_F(WindowTest, F1TogglesTheInspectorAndStaysWithTheWindow) {
    load("Menu");
    SDL_Event e{};
    e.key.keysym.sym = SDLK_F1;
    for (bool open : {true, false}) {
        e.type = SDL_KEYDOWN;
        push(e);
        frames(1);
        EXPECT_EQ(window_->inspector_open(), open);
        EXPECT_FALSE(engine_->input().get_key(Key::F1));
        e.type = SDL_KEYUP;
        push(e);
        frames(1);
    }
}

// A scenario's tap of F1 is a press between frames and a release after one: it opens the inspector as
// the real key does.
TEST_F(WindowTest, AScenarioTapOfF1ReachesTheInspector) {
    load("Menu");
    for (bool open : {true, false}) {
        engine_->input().press(Key::F1);
        frames(1);
        engine_->input().release(Key::F1);
        frames(1);
        EXPECT_EQ(window_->inspector_open(), open);
    }
}

TEST_F(WindowTest, AResizedWindowLaysTheInterfaceOutForItsSize) {
    load("Menu");
    SDL_SetWindowSize(SDL_GL_GetCurrentWindow(), 800, 600);
    frames(2);
    EXPECT_EQ(ui_screen_size(), (Vec2{800, 600}));
    int w = 0, h = 0;
    window_->last_frame(w, h);
    EXPECT_EQ(w, 800);
    EXPECT_EQ(h, 600);
    GameObject& button = object("Canvas", "PlayButton");
    const UiRect r = ui_rect_on_screen(button);
    EXPECT_LT(r.max.x, 800);
    EXPECT_TRUE(near(pixel({r.min.x + r.size().x * 0.15f, r.center().y}),
                     to_color32(button.get_component<Image>()->color), 14));
}

TEST_F(WindowTest, PortraitOrientationTurnsTheWindowUpright) {
    load("Menu");
    frames(1);
    engine_->set_orientation(ScreenOrientation::Portrait);
    frames(2);
    int w = 0, h = 0;
    window_->last_frame(w, h);
    EXPECT_EQ(w, 720);
    EXPECT_EQ(h, 1280);
    EXPECT_EQ(ui_screen_size(), (Vec2{720, 1280}));
    engine_->set_orientation(ScreenOrientation::LandscapeLeft);
    frames(2);
    window_->last_frame(w, h);
    EXPECT_EQ(w, 1280);
    EXPECT_EQ(h, 720);
}

TEST_F(WindowTest, KeysReachInput) {
    load("Menu");
    struct Case {
        SDL_Keycode sdl;
        Key key;
    };
    for (const Case& c : {Case{SDLK_w, Key::W}, Case{SDLK_LEFT, Key::Left}, Case{SDLK_ESCAPE, Key::Escape},
                          Case{SDLK_AC_BACK, Key::Escape}, Case{SDLK_3, Key::Alpha3}, Case{SDLK_F5, Key::F5},
                          Case{SDLK_SPACE, Key::Space}}) {
        SCOPED_TRACE(key_name(c.key));
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.keysym.sym = c.sdl;
        e.key.state = SDL_PRESSED;
        SDL_PushEvent(&e);
        frames(1);
        EXPECT_TRUE(engine_->input().get_key(c.key));
        e.type = SDL_KEYUP;
        e.key.state = SDL_RELEASED;
        SDL_PushEvent(&e);
        frames(1);
        EXPECT_FALSE(engine_->input().get_key(c.key));
    }
}

TEST_F(WindowTest, LevelDrawsTheWorldUnderItsInterface) {
    engine_->prefs().set_int("key", 1);
    load("Scene-Mobile 1");
    frames(10);
    // The world is drawn: the picture is not one flat colour.
    int w = 0, h = 0;
    const uint8_t* f = window_->last_frame(w, h);
    ASSERT_NE(f, nullptr);
    size_t differing = 0;
    for (int i = 0; i < 64; ++i) {
        const Color32 p = pixel({float(w) * float(i % 8 + 0.5) / 8, float(h) * float(i / 8 + 0.5) / 8});
        const Color32 q = pixel({float(w) / 16, float(h) / 16});
        differing += near(p, q, 8) ? 0 : 1;
    }
    EXPECT_GT(differing, 16u);
    EXPECT_TRUE(window_->inspector_open() == false);
    window_->set_inspector_open(true);  // the inspector draws over a level without failing
    frames(2);
    EXPECT_TRUE(window_->inspector_open());
}

// Lights: under a dim night light a spot light lights a round patch of the floor below it and leaves
// the rest dark; switched off, the patch is dark too. Also drawn the same on OpenGL ES.
void torch_over_floor(World& w) {
    GameObject& cam = w.create("Camera");
    cam.set_position({0, 10, 0});
    cam.set_euler_angles({90, 0, 0});
    cam.add_component<Camera>();
    GameObject& floor = w.create("Floor");
    floor.set_position({0, -0.5f, 0});
    floor.set_local_scale({40, 1, 40});
    floor.add_component<MeshRenderer>();
    GameObject& moon = w.create("Moon");
    moon.set_euler_angles({60, 0, 0});
    auto& night = moon.add_component<Light>();
    night.intensity = 0.05f;
    night.ambient = {0.04f, 0.04f, 0.06f, 1};
    GameObject& torch = w.create("Torch");
    torch.set_position({0, 5, 0});
    torch.set_euler_angles({90, 0, 0});
    auto& spot = torch.add_component<Light>();
    spot.type = LightType::Spot;
    spot.range = 12;
    spot.spotAngle = 30;
    spot.intensity = 2;
}

int brightness(Color32 c) { return int(c.r) + int(c.g) + int(c.b); }

TEST_F(WindowTest, ASpotLightLightsAConeInTheDark) {
    torch_over_floor(engine_->world());
    frames(2);
    int w = 0, h = 0;
    window_->last_frame(w, h);
    const Vec2 centre{float(w) / 2, float(h) / 2}, corner{float(w) * 0.1f, float(h) * 0.1f};
    EXPECT_GT(brightness(pixel(centre)), 400);
    EXPECT_LT(brightness(pixel(corner)), 100);
    object("Torch", "").set_active(false);
    frames(2);
    EXPECT_LT(brightness(pixel(centre)), 100);
}

TEST_F(GlesWindowTest, ASpotLightLightsAConeOnOpenGlEs) {
    torch_over_floor(engine_->world());
    frames(2);
    int w = 0, h = 0;
    window_->last_frame(w, h);
    EXPECT_GT(brightness(pixel({float(w) / 2, float(h) / 2})), 400);
    EXPECT_LT(brightness(pixel({float(w) * 0.1f, float(h) * 0.1f})), 100);
}

// Meshes seen from above in the default light: each drawn in its own colour (one instanced draw
// carries many), lit from above on its top face (a box whose inside showed instead would be lit by
// the ambient share only), mirrored boxes too, and a box whose centre is outside the view but whose
// end reaches into it is drawn at the screen's edge.
TEST_F(WindowTest, MeshesAreDrawnInTheirColoursFromOutsideAndAtTheViewsEdge) {
    World& w = engine_->world();
    GameObject& cam = w.create("Camera");
    cam.set_position({0, 10, 0});
    cam.set_euler_angles({90, 0, 0});
    cam.add_component<Camera>().clearFlags = CameraClearFlags::SolidColor;
    struct Case {
        float x;
        Vec3 scale;
        Color color;
        MeshKind mesh;
    };
    const Case cases[] = {
        {-6, {1.5f, 1.5f, 1.5f}, {1, 0, 0, 1}, MeshKind::Box},
        {-3, {-1.5f, 1.5f, 1.5f}, {0, 1, 0, 1}, MeshKind::Box},  // mirrored
        {0, {1.5f, 1.5f, 1.5f}, {0, 0, 1, 1}, MeshKind::Box},
        {3, {2, 2, 2}, {1, 1, 0, 1}, MeshKind::Sphere},
        {14, {10, 1, 1.5f}, {1, 1, 1, 1}, MeshKind::Box},  // centre beyond the right edge
    };
    for (const Case& c : cases) {
        GameObject& o = w.create("Thing");
        o.set_position({c.x, 0, 0});
        o.set_local_scale(c.scale);
        auto& r = o.add_component<MeshRenderer>();
        r.mesh = c.mesh;
        r.set_color(c.color);
    }
    frames(2);
    // The screen point above a world point on the ground plane y = 0.75 (the boxes' tops).
    int width = 0, height = 0;
    window_->last_frame(width, height);
    const float half_w = 9.25f * std::tan(30 * kDegToRad) * float(width) / float(height);
    auto at = [&](float x) { return Vec2{float(width) * (0.5f + 0.5f * x / half_w), float(height) / 2}; };
    // Lit from above by the default sun: 0.45 ambient + 0.55 × 0.81 of the colour.
    const int lit = int(255 * (0.45f + 0.55f * 0.81f));
    EXPECT_TRUE(near(pixel(at(-6)), {uint8_t(lit), 0, 0, 255}, 12));
    EXPECT_TRUE(near(pixel(at(-3)), {0, uint8_t(lit), 0, 255}, 12));
    EXPECT_TRUE(near(pixel(at(0)), {0, 0, uint8_t(lit), 255}, 12));
    EXPECT_GT(int(pixel(at(3)).r), 150);
    EXPECT_TRUE(near(pixel({float(width) - 3, float(height) / 2}), {uint8_t(lit), uint8_t(lit), uint8_t(lit), 255}, 12));
}

// --- The command line ----------------------------------------------------------------------------

// Width and height from a PNG's header.
bool png_size(const std::string& file, uint32_t& w, uint32_t& h) {
    std::ifstream in(file, std::ios::binary);
    unsigned char b[24] = {};
    if (!in.read(reinterpret_cast<char*>(b), 24)) return false;
    if (b[0] != 0x89 || b[1] != 'P' || b[2] != 'N' || b[3] != 'G') return false;
    w = uint32_t(b[16]) << 24 | uint32_t(b[17]) << 16 | uint32_t(b[18]) << 8 | b[19];
    h = uint32_t(b[20]) << 24 | uint32_t(b[21]) << 16 | uint32_t(b[22]) << 8 | b[23];
    return true;
}

TEST(WindowCli, ScreenshotWritesTheLastFrameAsPng) {
    choose_video_driver();
    ScopedEnv env;
    env.set("SDL_AUDIODRIVER", "dummy");
    test::TempDir dir("window-cli");
    const std::string png = dir.file("menu.png");
    test::CliRun r = test::run({"--scene", "Menu", "--frames", "5", "--prefs", "memory", "--quiet", "--screenshot", png});
    if (r.code == 1 && r.err.find("no display") != std::string::npos) GTEST_SKIP() << r.err;
    ASSERT_EQ(r.code, 0) << r.err;
    uint32_t w = 0, h = 0;
    ASSERT_TRUE(png_size(png, w, h));
    EXPECT_EQ(w, 1280u);
    EXPECT_EQ(h, 720u);
}

// --frame-stats prints one line at the end: every frame after the first has its interval measured.
TEST(WindowCli, FrameStatsPrintsTheFrameTimesAtTheEnd) {
    choose_video_driver();
    ScopedEnv env;
    env.set("SDL_AUDIODRIVER", "dummy");
    test::CliRun r = test::run({"--scene", "Menu", "--frames", "12", "--prefs", "memory", "--quiet", "--frame-stats"});
    if (r.code == 1 && r.err.find("no display") != std::string::npos) GTEST_SKIP() << r.err;
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out.rfind("frame stats: 11 frames, median ", 0), 0u) << r.out;
    EXPECT_NE(r.out.find(" fps), p90 "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("process CPU"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find('\n'), r.out.size() - 1) << r.out;
}

// The last frame of a scenario played through in the window, read back from its screenshot.
struct PlayedFrame {
    std::unique_ptr<unsigned char, void (*)(void*)> pixels{nullptr, stbi_image_free};
    int w = 0, h = 0;
    // RGBA of a pixel, picture rows counted from the top.
    const unsigned char* at(int x, int y) const { return pixels.get() + (size_t(y) * size_t(w) + size_t(x)) * 4; }
};

// Plays `scenario` in a window (starting on the menu, as the scenario suite does) and reads its last
// frame into `out`. Skips the test when no display can be made.
void play_in_window(const std::string& scenario, PlayedFrame& out) {
    choose_video_driver();
    ScopedEnv env;
    env.set("SDL_AUDIODRIVER", "dummy");
    test::TempDir dir("window-play");
    const std::string png = dir.file("last.png");
    std::filesystem::current_path(LIFESIM_SOURCE_DIR);
    test::CliRun r = test::run({"--scene", "Menu", "--prefs", "memory", "--quiet", "--data", scenes_dir(),
                                "--script", scenario, "--screenshot", png});
    if (r.code == 1 && r.err.find("no display") != std::string::npos) GTEST_SKIP() << r.err;
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    int n = 0;
    out.pixels.reset(stbi_load(png.c_str(), &out.w, &out.h, &n, 4));
    ASSERT_TRUE(out.pixels) << "the screenshot cannot be read";
    ASSERT_EQ(out.w, 1280);
    ASSERT_EQ(out.h, 720);
}

// Level 1 in the window as a player plays it (start button, walking axes, ACTION, the cutscenes):
// it ends on the success popup, without stars since level 1 is not timed.
TEST(WindowCli, LevelOnePlayedInTheWindowEndsOnTheSuccessPopup) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "a minute of software-rendered play takes too long under the sanitizers; the "
                    "release suite plays it";
#endif
    PlayedFrame frame;
    play_in_window("tests/scenarios/level1_new_day.json", frame);
    if (IsSkipped() || HasFatalFailure()) return;
    // The popup's dark blue panel fills the middle of the screen...
    const unsigned char* panel = frame.at(575, 320);
    EXPECT_LT(panel[0], 60);
    EXPECT_LT(panel[1], 90);
    EXPECT_GT(panel[2], 50);
    EXPECT_LT(panel[2], 120);
    // ...and where a timed level's stars would shine there is no star gold.
    for (int x : {510, 640, 770}) {
        const unsigned char* px = frame.at(x, 320);
        SCOPED_TRACE(x);
        EXPECT_FALSE(px[0] > 200 && px[1] > 120 && px[2] < 80);
    }
}

// A whole level played in the window as a player would (start button, driving axes, the ACTION
// button), then the last frame read back: the success popup shows its three stars where the layout
// puts them.
TEST(WindowCli, LevelTwoPlayedInTheWindowEndsOnThreeDrawnStars) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "forty seconds of software-rendered play take too long under the sanitizers; the "
                    "release suite plays it";
#endif
    PlayedFrame frame;
    play_in_window("tests/scenarios/level2_school_run.json", frame);
    if (IsSkipped() || HasFatalFailure()) return;
    // The stars sit in a row across the popup's middle; each centre is star gold: strong red,
    // middling green, little blue.
    for (int x : {510, 640, 770}) {
        const unsigned char* px = frame.at(x, 320);
        SCOPED_TRACE(x);
        EXPECT_GT(px[0], 200);
        EXPECT_GT(px[1], 120);
        EXPECT_LT(px[1], 210);
        EXPECT_LT(px[2], 80);
    }
}

TEST(WindowAudio, SoundGoesToTheMixerWhileTheWindowIsOpen) {
    choose_video_driver();
    ScopedEnv env;
    env.set("SDL_AUDIODRIVER", "dummy");
    register_engine_classes();
    log::configure({.to_stderr = false, .file = {}, .min_level = log::Level::debug, .capture = true});
    EngineConfig cfg;
    cfg.prefs_file = "memory";
    Engine engine(cfg);
    WindowConfig wc;
    wc.hidden = true;
    std::string error;
    auto window = WindowPlatform::open(engine, wc, error);
    if (!window) GTEST_SKIP() << error;
    EXPECT_NE(&audio_backend(), static_cast<AudioBackend*>(&audio_recording()));
    EXPECT_NE(dynamic_cast<MixingAudioBackend*>(&audio_backend()), nullptr);
    window.reset();
    EXPECT_EQ(&audio_backend(), static_cast<AudioBackend*>(&audio_recording()));
    log::configure({});
}

TEST(WindowCli, FlagsAndDisplayErrors) {
    test::CliRun r = test::run({"--headless", "--screenshot", "x.png", "--frames", "1"});
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.err, "lifesim: --screenshot needs the window, not --headless\n");
    r = test::run({"--headless", "--frame-stats", "--frames", "1"});
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.err, "lifesim: --frame-stats needs the window, not --headless\n");

    // No display and no off-screen driver asked for: one line, exit 1, no frame run.
    ScopedEnv env;
    env.set("DISPLAY", nullptr);
    env.set("WAYLAND_DISPLAY", nullptr);
    env.set("SDL_VIDEODRIVER", nullptr);
    r = test::run({"--frames", "2", "--prefs", "memory", "--quiet"});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err.rfind("lifesim: no display could be opened", 0), 0u) << r.err;
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
}

}  // namespace
}  // namespace lifesim
