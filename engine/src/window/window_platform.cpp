#include "engine/window.h"

#include <SDL.h>
#ifdef __linux__
#include <sched.h>
#endif
#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>
#include <stb_image_write.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/audio.h"
#include "engine/controls.h"
#include "engine/input.h"
#include "engine/log.h"
#include "engine/platform_bridge.h"
#include "engine/ui.h"
#include "engine/ui_layout.h"
#include "window/gl_renderer.h"
#include "window/inspector.h"

namespace lifesim {

namespace {

Key key_of(SDL_Keycode k) {
    if (k >= SDLK_a && k <= SDLK_z) return Key(int(Key::A) + (k - SDLK_a));
    if (k >= SDLK_0 && k <= SDLK_9) return Key(int(Key::Alpha0) + (k - SDLK_0));
    if (k >= SDLK_KP_1 && k <= SDLK_KP_9) return Key(int(Key::Alpha1) + (k - SDLK_KP_1));
    if (k >= SDLK_F1 && k <= SDLK_F12) return Key(int(Key::F1) + (k - SDLK_F1));
    switch (k) {
        case SDLK_KP_0: return Key::Alpha0;
        case SDLK_ESCAPE:
        case SDLK_AC_BACK: return Key::Escape;
        case SDLK_SPACE: return Key::Space;
        case SDLK_RETURN:
        case SDLK_KP_ENTER: return Key::Return;
        case SDLK_TAB: return Key::Tab;
        case SDLK_BACKSPACE: return Key::Backspace;
        case SDLK_LSHIFT: return Key::LeftShift;
        case SDLK_RSHIFT: return Key::RightShift;
        case SDLK_LCTRL: return Key::LeftControl;
        case SDLK_RCTRL: return Key::RightControl;
        case SDLK_UP: return Key::Up;
        case SDLK_DOWN: return Key::Down;
        case SDLK_LEFT: return Key::Left;
        case SDLK_RIGHT: return Key::Right;
        default: return Key::None;
    }
}

int button_of(uint8_t b) {
    switch (b) {
        case SDL_BUTTON_LEFT: return 0;
        case SDL_BUTTON_RIGHT: return 1;
        case SDL_BUTTON_MIDDLE: return 2;
        default: return -1;
    }
}

// Mesa's software rasteriser starts one thread per CPU of the machine, whatever CPUs this process
// may run on. Pinned to fewer (taskset, a container's CPU set, a phone's little cores) those threads
// only take turns, and on one CPU a frame costs several times what it costs drawn by the game's own
// thread. Unless the user chose a number, it is told how many CPUs there are to use: none beyond the
// game's thread on one CPU, else one per CPU. Has to happen before the first context exists.
void use_the_cpus_we_may_run_on() {
#ifdef __linux__
    if (std::getenv("LP_NUM_THREADS")) return;
    cpu_set_t allowed;
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return;
    const int n = CPU_COUNT(&allowed);
    if (n < 1 || unsigned(n) >= std::thread::hardware_concurrency()) return;
    setenv("LP_NUM_THREADS", std::to_string(n == 1 ? 0 : n).c_str(), 0);
#endif
}

// CPU time of the whole process (every thread, the rasteriser's too), in seconds.
double process_cpu_seconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// The value at fraction `q` (0..1) of `v`, which it reorders; 0 when empty.
double quantile(std::vector<float>& v, double q) {
    if (v.empty()) return 0;
    const auto at = v.begin() + long(std::min(v.size() - 1, size_t(q * double(v.size() - 1) + 0.5)));
    std::nth_element(v.begin(), at, v.end());
    return *at;
}

}  // namespace

// Links open in the desktop's browser. Off-screen runs (tests) only record them.
struct SdlUrlOpener final : UrlOpener {
    bool open(const std::string& url) override { return SDL_OpenURL(url.c_str()) == 0; }
};

// A game controller (SDL's game controller API) and the device's accelerometer, fed into the same
// inputs as the on-screen controls: the left stick into the walking and driving axes, the triggers
// into the throttle, A into Space, Start and Back into the back key; in Tilt control mode the
// accelerometer's sideways tilt steers. An axis is written only while it is off centre, and once
// more when it comes back, so that the on-screen controls keep working alongside.
struct PadAndTilt {
    SDL_GameController* pad = nullptr;
    SDL_Sensor* accel = nullptr;
    bool started = false;
    float last[4] = {0, 0, 0, 0};  // Horizontal(l), Vertical(l), Horizontal, Vertical as last written

    void start() {
        started = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER | SDL_INIT_SENSOR) == 0;
        if (!started) return;
        for (int i = 0; i < SDL_NumJoysticks() && !pad; ++i)
            if (SDL_IsGameController(i)) pad = SDL_GameControllerOpen(i);
        for (int i = 0; i < SDL_NumSensors() && !accel; ++i)
            if (SDL_SensorGetDeviceType(i) == SDL_SENSOR_ACCEL) accel = SDL_SensorOpen(i);
    }
    void stop() {
        if (pad) SDL_GameControllerClose(pad);
        if (accel) SDL_SensorClose(accel);
        pad = nullptr, accel = nullptr;
        if (started) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER | SDL_INIT_SENSOR);
        started = false;
    }
    void handle(const SDL_Event& e, Input& input) {
        if (e.type == SDL_CONTROLLERDEVICEADDED && !pad) pad = SDL_GameControllerOpen(e.cdevice.which);
        if (e.type == SDL_CONTROLLERDEVICEREMOVED && pad &&
            SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pad)) == e.cdevice.which) {
            SDL_GameControllerClose(pad);
            pad = nullptr;
        }
        if (e.type == SDL_CONTROLLERBUTTONDOWN || e.type == SDL_CONTROLLERBUTTONUP) {
            Key k = Key::None;
            switch (e.cbutton.button) {
                case SDL_CONTROLLER_BUTTON_A: k = Key::Space; break;
                case SDL_CONTROLLER_BUTTON_START:
                case SDL_CONTROLLER_BUTTON_BACK: k = Key::Escape; break;
                default: break;
            }
            if (k == Key::None) return;
            if (e.type == SDL_CONTROLLERBUTTONDOWN) input.press(k);
            else input.release(k);
        }
    }
    void write(Input& input, int slot, const char* axis, float v) {
        if (v == 0 && last[slot] == 0) return;
        input.set_axis(axis, v);
        last[slot] = v;
    }
    void apply(Input& input) {
        float x = 0, y = 0, throttle = 0, tilt = 0;
        bool have_tilt = false;
        if (pad) {
            auto axis = [&](SDL_GameControllerAxis a) {
                const float v = float(SDL_GameControllerGetAxis(pad, a)) / 32767.0f;
                return std::fabs(v) < 0.15f ? 0.0f : std::clamp(v, -1.0f, 1.0f);  // dead zone
            };
            x = axis(SDL_CONTROLLER_AXIS_LEFTX);
            y = -axis(SDL_CONTROLLER_AXIS_LEFTY);
            throttle = axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT) - axis(SDL_CONTROLLER_AXIS_TRIGGERLEFT);
        }
        if (accel && controls::mobile_control_mode() == controls::Tilt) {
            float g[3] = {0, 0, 0};
            if (SDL_SensorGetData(accel, g, 3) == 0) {
                tilt = std::clamp(g[0] / 5.0f, -1.0f, 1.0f);  // about 30 degrees of tilt for a full turn
                have_tilt = std::fabs(tilt) > 0.05f;
            }
        }
        write(input, 0, "Horizontall", x);
        write(input, 1, "Verticall", y);
        write(input, 2, "Horizontal", x != 0 ? x : have_tilt ? tilt : 0);
        write(input, 3, "Vertical", y != 0 ? y : throttle);
    }
};

struct WindowPlatform::Impl {
    Engine& engine;
    WindowConfig config;
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    bool es = false;
    gl::Renderer renderer;
    bool renderer_ready = false;
    UiLayout layout;
    UiPointer pointer;
    Ref<Selectable> pressed;
    std::unique_ptr<Inspector> inspector = std::make_unique<Inspector>();
    bool inspector_open = false;
    SDL_AudioDeviceID audio = 0;
    MixingAudioBackend mixer;
    std::vector<uint8_t> frame;  // last drawn frame, RGBA top row first
    int frame_w = 0, frame_h = 0;
    std::vector<Touch> touches;
    SDL_FingerID pointer_finger = 0;
    SdlUrlOpener url_opener;
    PadAndTilt pad;
    bool url_opener_installed = false;
    bool finger_is_pointer = false;
    uint64_t last_counter = 0;
    double render_seconds = 0, swap_seconds = 0, frame_seconds = 0;
    // Frame times in milliseconds, kept with frame_stats (capacity reserved at open, never grown).
    std::vector<float> stat_frame, stat_render, stat_swap, stat_cpu;
    double last_cpu_seconds = -1;
    bool app_paused = false;
    bool cursor_visible = true;
    CursorLock cursor_lock = CursorLock::None;
    ScreenOrientation orientation = ScreenOrientation::LandscapeLeft;  // the shape the window has
    bool sdl_started = false;
    bool audio_started = false;

    explicit Impl(Engine& e, const WindowConfig& c) : engine(e), config(c) {}

    ~Impl() {
        if (url_opener_installed) set_url_opener(nullptr);
        pad.stop();
        if (audio) {
            SDL_CloseAudioDevice(audio);
            set_audio_backend(nullptr);
        }
        if (context) {
            inspector.reset();  // Dear ImGui lets go of its GL objects while the context lives
            if (renderer_ready) renderer.shutdown();
            SDL_GL_DeleteContext(context);
        }
        if (window) SDL_DestroyWindow(window);
        // Subsystems, not SDL_Quit(): with X11, a full quit and a new start in the same process
        // sometimes find no display (tests and benchmarks open several windows one after another).
        if (audio_started) SDL_QuitSubSystem(SDL_INIT_AUDIO);
        if (sdl_started) SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    }

    Vec2 drawable() const {
        int w = 0, h = 0;
        SDL_GL_GetDrawableSize(window, &w, &h);
        return {float(std::max(w, 1)), float(std::max(h, 1))};
    }

    // Window coordinates (top-left origin, points) to screen pixels (bottom-left origin).
    Vec2 to_screen(float x, float y) const {
        int ww = 0, wh = 0;
        SDL_GetWindowSize(window, &ww, &wh);
        const Vec2 d = drawable();
        const float sx = d.x / float(std::max(ww, 1)), sy = d.y / float(std::max(wh, 1));
        return {x * sx, d.y - y * sy};
    }

    void set_app_paused(bool paused) {
        if (paused == app_paused) return;
        app_paused = paused;
        log::info(paused ? "window: application paused" : "window: application resumed");
        engine.notify_app_paused(paused);
    }

    void pointer_down(Input& input, int button, Vec2 p) {
        input.set_pointer(p);
        input.pointer_press(button);
        if (button != 0) return;
        layout.update(engine.world());  // the draw list of the last frame may hold destroyed objects
        pressed = Ref<Selectable>(pointer.press(layout, p));
    }

    void pointer_move(Input& input, Vec2 p) {
        input.set_pointer(p);
        if (pointer.pressing()) pointer.move(p);
    }

    void pointer_up(Input& input, int button, Vec2 p) {
        input.set_pointer(p);
        input.pointer_release(button);
        if (button != 0) return;
        layout.update(engine.world());
        pointer.release(layout, p);
        pressed = Ref<Selectable>();
    }

    // The game's screen orientation decides the window's shape: a portrait screen is the landscape
    // window turned on its side (the longer side upright). Full screen keeps the display's shape.
    void apply_orientation() {
        const ScreenOrientation wanted = engine.orientation();
        if (wanted == orientation) return;
        orientation = wanted;
        if ((SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0) return;
        int w = 0, h = 0;
        SDL_GetWindowSize(window, &w, &h);
        const bool portrait = wanted == ScreenOrientation::Portrait;
        if ((h > w) != portrait) SDL_SetWindowSize(window, h, w);
    }

    void toggle_fullscreen() {
        const bool full = (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
        SDL_SetWindowFullscreen(window, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    }

    void toggle_inspector() {
        if (!inspector_open && !inspector->ready()) {
            if (!inspector->init(window, context, es)) {
                log::warning("window: the inspector could not start");
                return;
            }
        }
        inspector_open = !inspector_open;
    }

    void apply_cursor(const Input& input) {
        if (input.cursor_visible() != cursor_visible) {
            cursor_visible = input.cursor_visible();
            SDL_ShowCursor(cursor_visible ? SDL_ENABLE : SDL_DISABLE);
        }
        if (input.cursor_lock() != cursor_lock) {
            cursor_lock = input.cursor_lock();
            SDL_SetRelativeMouseMode(cursor_lock == CursorLock::Locked ? SDL_TRUE : SDL_FALSE);
            SDL_SetWindowGrab(window, cursor_lock == CursorLock::Confined ? SDL_TRUE : SDL_FALSE);
        }
    }

    void poll(Input& input) {
        // Touches that ended last frame are gone; the others stand still until they move.
        const bool had_touches = !touches.empty();
        std::erase_if(touches, [](const Touch& t) { return t.phase == Touch::Phase::Ended; });
        for (Touch& t : touches) t.phase = Touch::Phase::Stationary;

        // F1 from a scenario (a tap between frames) reaches the inspector as the real key does.
        if (input.get_key_down(Key::F1)) toggle_inspector();

        SDL_Event e;
        while (SDL_PollEvent(&e)) {
            if (e.type == SDL_QUIT) {
                engine.quit();
                continue;
            }
            if (e.type == SDL_WINDOWEVENT) {
                switch (e.window.event) {
                    case SDL_WINDOWEVENT_CLOSE: engine.quit(); break;
                    case SDL_WINDOWEVENT_FOCUS_LOST:
                    case SDL_WINDOWEVENT_MINIMIZED: set_app_paused(true); break;
                    case SDL_WINDOWEVENT_FOCUS_GAINED:
                    case SDL_WINDOWEVENT_RESTORED: set_app_paused(false); break;
                    default: break;
                }
                continue;
            }
            if (e.type == SDL_APP_WILLENTERBACKGROUND) set_app_paused(true);
            if (e.type == SDL_APP_DIDENTERFOREGROUND) set_app_paused(false);
            if (e.type == SDL_KEYDOWN && !e.key.repeat && e.key.keysym.sym == SDLK_F1) {
                toggle_inspector();
                continue;
            }
            if (inspector_open && inspector->handle_event(e)) continue;
            pad.handle(e, input);
            switch (e.type) {
                case SDL_KEYDOWN: {
                    if (e.key.repeat) break;
                    if (e.key.keysym.sym == SDLK_F11) toggle_fullscreen();
                    if (Key k = key_of(e.key.keysym.sym); k != Key::None) input.press(k);
                    break;
                }
                case SDL_KEYUP:
                    if (Key k = key_of(e.key.keysym.sym); k != Key::None) input.release(k);
                    break;
                case SDL_MOUSEMOTION:
                    pointer_move(input, to_screen(float(e.motion.x), float(e.motion.y)));
                    break;
                case SDL_MOUSEBUTTONDOWN:
                    if (int b = button_of(e.button.button); b >= 0)
                        pointer_down(input, b, to_screen(float(e.button.x), float(e.button.y)));
                    break;
                case SDL_MOUSEBUTTONUP:
                    if (int b = button_of(e.button.button); b >= 0)
                        pointer_up(input, b, to_screen(float(e.button.x), float(e.button.y)));
                    break;
                case SDL_FINGERDOWN:
                case SDL_FINGERMOTION:
                case SDL_FINGERUP: {
                    const Vec2 d = drawable();
                    const Vec2 p{e.tfinger.x * d.x, (1 - e.tfinger.y) * d.y};
                    const auto id = int32_t(e.tfinger.fingerId);
                    auto it = std::find_if(touches.begin(), touches.end(), [&](const Touch& t) { return t.id == id; });
                    if (e.type == SDL_FINGERDOWN) {
                        if (it == touches.end()) touches.push_back({id, p, Touch::Phase::Began});
                    } else if (it != touches.end()) {
                        it->position = p;
                        it->phase = e.type == SDL_FINGERUP ? Touch::Phase::Ended : Touch::Phase::Moved;
                    }
                    // The first finger down acts as the mouse, so touch screens drive the widgets.
                    if (!input.touches_as_mouse()) break;
                    if (e.type == SDL_FINGERDOWN && !finger_is_pointer) {
                        finger_is_pointer = true;
                        pointer_finger = e.tfinger.fingerId;
                        pointer_down(input, 0, p);
                    } else if (finger_is_pointer && e.tfinger.fingerId == pointer_finger) {
                        if (e.type == SDL_FINGERMOTION) {
                            pointer_move(input, p);
                        } else if (e.type == SDL_FINGERUP) {
                            finger_is_pointer = false;
                            pointer_up(input, 0, p);
                        }
                    }
                    break;
                }
                default: break;
            }
        }
        if (had_touches || !touches.empty()) input.set_touches(touches);
        pad.apply(input);
        apply_cursor(input);
    }

    void draw(World& world) {
        const auto t0 = std::chrono::steady_clock::now();
        apply_orientation();
        const Vec2 size = drawable();
        set_ui_screen_size(size);
        layout.update(world);
        renderer.draw(world, layout, size, pressed.try_get(), engine.time().unscaled_time);
        if (inspector_open) inspector->draw(engine, frame_seconds);
        if (config.keep_frames) {
            frame_w = int(size.x), frame_h = int(size.y);
            frame.resize(size_t(frame_w) * size_t(frame_h) * 4);
            glPixelStorei(GL_PACK_ALIGNMENT, 1);
            glReadPixels(0, 0, frame_w, frame_h, GL_RGBA, GL_UNSIGNED_BYTE, frame.data());
            // GL reads bottom row first; pictures are stored top row first, opaque.
            const size_t row = size_t(frame_w) * 4;
            for (int y = 0; y < frame_h / 2; ++y)
                std::swap_ranges(frame.begin() + long(size_t(y) * row), frame.begin() + long(size_t(y + 1) * row),
                                 frame.begin() + long(size_t(frame_h - 1 - y) * row));
            for (size_t i = 3; i < frame.size(); i += 4) frame[i] = 255;
        }
        // A software rasteriser draws when the frame is flushed: with frame stats the drawing is
        // finished here, so that the swap's time is only the presenting.
        if (config.frame_stats) glFinish();
        const auto t_swap = std::chrono::steady_clock::now();
        SDL_GL_SwapWindow(window);
        const auto t1 = std::chrono::steady_clock::now();
        render_seconds = std::chrono::duration<double>(t1 - t0).count();
        swap_seconds = std::chrono::duration<double>(t1 - t_swap).count();
        if (config.frame_stats && stat_render.size() < stat_render.capacity()) {
            stat_render.push_back(float((render_seconds - swap_seconds) * 1000));
            stat_swap.push_back(float(swap_seconds * 1000));
        }
    }
};

WindowPlatform::WindowPlatform(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

WindowPlatform::~WindowPlatform() = default;

std::unique_ptr<WindowPlatform> WindowPlatform::open(Engine& engine, const WindowConfig& config, std::string& error) {
    auto impl = std::make_unique<Impl>(engine, config);
    use_the_cpus_we_may_run_on();
    if (config.frame_stats) {
        impl->stat_frame.reserve(kMaxStatFrames);
        impl->stat_render.reserve(kMaxStatFrames);
        impl->stat_swap.reserve(kMaxStatFrames);
        impl->stat_cpu.reserve(kMaxStatFrames);
    }
    // Touches are handled here (touches_as_mouse), so SDL must not turn them into mouse events too.
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    SDL_SetHint(SDL_HINT_ORIENTATIONS, "LandscapeLeft LandscapeRight");
    const char* asked = std::getenv("SDL_VIDEODRIVER");
    if (!asked && !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) {
        // Nothing to connect to: say so before SDL probes (and prints its own complaints).
        error = "no display could be opened (neither DISPLAY nor WAYLAND_DISPLAY is set)";
        return nullptr;
    }
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        error = std::string("no display could be opened (") + SDL_GetError() + ")";
        return nullptr;
    }
    impl->sdl_started = true;
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver && std::strcmp(driver, "offscreen") == 0 && !(asked && std::strcmp(asked, "offscreen") == 0)) {
        error = "no display could be opened (DISPLAY and WAYLAND_DISPLAY name none that answers)";
        return nullptr;
    }

    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    flags |= config.hidden ? SDL_WINDOW_HIDDEN : SDL_WINDOW_SHOWN;
    if (config.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    // OpenGL 3.3 core first, OpenGL ES 3.0 where that is all there is.
    for (int attempt = config.gles ? 1 : 0; attempt < 2 && !impl->context; ++attempt) {
        const bool es = attempt == 1;
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, es ? SDL_GL_CONTEXT_PROFILE_ES : SDL_GL_CONTEXT_PROFILE_CORE);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, es ? 0 : 3);
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
        if (impl->window) SDL_DestroyWindow(impl->window);
        impl->window = SDL_CreateWindow("lifesim", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, config.width,
                                        config.height, flags);
        if (!impl->window) {
            error = std::string("the window could not be created (") + SDL_GetError() + ")";
            return nullptr;
        }
        impl->context = SDL_GL_CreateContext(impl->window);
        impl->es = es;
    }
    if (!impl->context) {
        error = std::string("no OpenGL 3.3 or OpenGL ES 3 context (") + SDL_GetError() + ")";
        return nullptr;
    }
    SDL_GL_MakeCurrent(impl->window, impl->context);
    // Vsync at the display's rate (adaptive where offered); fixed-step runs draw as fast as they can.
    if (config.vsync && !config.fixed_step) {
        if (SDL_GL_SetSwapInterval(-1) != 0) SDL_GL_SetSwapInterval(1);
    } else {
        SDL_GL_SetSwapInterval(0);
    }
    if (!impl->renderer.init(impl->es, error)) return nullptr;
    impl->renderer_ready = true;
    set_ui_screen_size(impl->drawable());
    if (!(driver && std::strcmp(driver, "offscreen") == 0)) {
        set_url_opener(&impl->url_opener);
        impl->url_opener_installed = true;
    }
    impl->pad.start();

    if (config.audio) {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
            impl->audio_started = true;
            SDL_AudioSpec want{}, have{};
            want.freq = kAudioSampleRate;
            want.format = AUDIO_F32SYS;
            want.channels = 1;
            want.samples = 1024;
            want.userdata = &impl->mixer;
            want.callback = [](void* user, Uint8* stream, int len) {
                static_cast<MixingAudioBackend*>(user)->mix(reinterpret_cast<float*>(stream),
                                                            size_t(len) / sizeof(float));
            };
            impl->audio = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
        }
        if (impl->audio) {
            impl->mixer.set_master_volume(master_volume());
            set_audio_backend(&impl->mixer);
            SDL_PauseAudioDevice(impl->audio, 0);
        } else {
            log::warning(std::string("window: no sound device (") + SDL_GetError() + "); playing silently");
        }
    }
    log::info(std::string("window: ") + SDL_GetCurrentVideoDriver() + ", " +
              reinterpret_cast<const char*>(glGetString(GL_VERSION)));
    return std::unique_ptr<WindowPlatform>(new WindowPlatform(std::move(impl)));
}

void WindowPlatform::poll_input(Input& input) { impl_->poll(input); }

void WindowPlatform::render(World& world) { impl_->draw(world); }

float WindowPlatform::frame_delta(float fixed) {
    const uint64_t now = SDL_GetPerformanceCounter();
    const uint64_t last = impl_->last_counter;
    impl_->last_counter = now;
    float measured = fixed;
    if (last != 0) {
        // A long stall (a dragged window, a breakpoint) counts as a quarter second at most.
        measured = std::min(float(double(now - last) / double(SDL_GetPerformanceFrequency())), 0.25f);
    }
    impl_->frame_seconds = measured;
    if (impl_->config.frame_stats) {
        const double cpu = process_cpu_seconds();
        if (last != 0 && impl_->stat_frame.size() < impl_->stat_frame.capacity()) {
            impl_->stat_frame.push_back(float(double(now - last) * 1000 / double(SDL_GetPerformanceFrequency())));
            impl_->stat_cpu.push_back(float((cpu - impl_->last_cpu_seconds) * 1000));
        }
        impl_->last_cpu_seconds = cpu;
    }
    return impl_->config.fixed_step ? fixed : measured;
}

bool WindowPlatform::write_screenshot(const std::string& file, std::string& error) const {
    if (impl_->frame.empty()) {
        error = "no frame was drawn";
        return false;
    }
    if (!stbi_write_png(file.c_str(), impl_->frame_w, impl_->frame_h, 4, impl_->frame.data(), impl_->frame_w * 4)) {
        error = "cannot write " + file;
        return false;
    }
    return true;
}

const uint8_t* WindowPlatform::last_frame(int& width, int& height) const {
    width = impl_->frame_w;
    height = impl_->frame_h;
    return impl_->frame.empty() ? nullptr : impl_->frame.data();
}

double WindowPlatform::last_render_seconds() const { return impl_->render_seconds; }

double WindowPlatform::last_swap_seconds() const { return impl_->swap_seconds; }

FrameStats WindowPlatform::frame_stats() const {
    FrameStats s;
    std::vector<float> frame = impl_->stat_frame, render = impl_->stat_render, swap = impl_->stat_swap,
                       cpu = impl_->stat_cpu;
    s.frames = frame.size();
    s.frame_median = quantile(frame, 0.5);
    s.frame_p90 = quantile(frame, 0.9);
    s.frame_p99 = quantile(frame, 0.99);
    s.frame_max = frame.empty() ? 0 : *std::max_element(frame.begin(), frame.end());
    s.render_median = quantile(render, 0.5);
    s.swap_median = quantile(swap, 0.5);
    s.cpu_median = quantile(cpu, 0.5);
    return s;
}

std::string WindowPlatform::video_driver() const {
    const char* d = SDL_GetCurrentVideoDriver();
    return d ? d : "";
}

bool WindowPlatform::is_gles() const { return impl_->es; }

bool WindowPlatform::inspector_open() const { return impl_->inspector_open; }

void WindowPlatform::set_inspector_open(bool open) {
    if (open != impl_->inspector_open) impl_->toggle_inspector();
}

}  // namespace lifesim
