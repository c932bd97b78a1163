// The desktop window front end: a Platform that opens a window, feeds keyboard, mouse and touch
// events into Input and the user interface, plays sound through the mixing audio backend and draws
// the world (meshes through the current camera, the sky, checkpoint markers, particles) and every
// live canvas after each frame. The window system and the graphics library stay behind this header.
//
// Keys the window keeps for itself: F11 toggles full screen, F1 the developer inspector (off at
// start). Losing focus or being minimised raises the engine's application pause notice.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/engine.h"

namespace lifesim {

struct WindowConfig {
    int width = 1280;  // landscape; the window is resizable
    int height = 720;
    bool fullscreen = false;
    bool vsync = true;  // swap at the display's rate
    // Frames advance by the engine's fixed frame delta instead of the measured time, so that what is
    // drawn after N frames is the same on every run (screenshots, tests, benchmarks).
    bool fixed_step = false;
    // Keep a copy of every drawn frame so that write_screenshot() can save the last one.
    bool keep_frames = false;
    bool hidden = false;  // no window on the desktop (benchmarks)
    bool audio = true;    // open the sound device (a failure is logged, the game goes on silent)
    bool gles = false;    // ask for OpenGL ES 3 (else OpenGL 3.3 core first, ES 3 where that fails)
    // Keep the time of every frame (up to kMaxStatFrames) for frame_stats().
    bool frame_stats = false;
};

// Frame times of a window run, in milliseconds: `frame` is the wall time from one frame's start to
// the next (what the player sees), `render` the drawing up to the buffer swap, `swap` the swap itself
// (presenting the picture: the copy to the display, and the wait for vsync where there is one), `cpu`
// the CPU time the whole process spent per frame (all its threads): unlike the wall times, it does
// not grow when other programs share the CPUs.
struct FrameStats {
    size_t frames = 0;  // frames measured (the first frame has no interval and is not counted)
    double frame_median = 0, frame_p90 = 0, frame_p99 = 0, frame_max = 0;
    double render_median = 0, swap_median = 0, cpu_median = 0;
    // Frames a second of the median frame.
    double median_fps() const { return frame_median > 0 ? 1000.0 / frame_median : 0; }
};

inline constexpr size_t kMaxStatFrames = size_t(1) << 17;  // about 36 minutes at 60 frames a second

class WindowPlatform final : public Platform {
public:
    // Opens the window on `engine` (not owned; it must outlive the platform) and installs the audio
    // backend. Null with `error` (one line) when no display or graphics context can be had. A
    // display that only exists off screen counts as none unless SDL_VIDEODRIVER asked for it.
    static std::unique_ptr<WindowPlatform> open(Engine& engine, const WindowConfig& config,
                                                std::string& error);
    ~WindowPlatform() override;

    void poll_input(Input& input) override;
    void render(World& world) override;
    float frame_delta(float fixed) override;

    // Writes the last drawn frame as a PNG (needs keep_frames). False with `error` on failure.
    bool write_screenshot(const std::string& file, std::string& error) const;
    // The last drawn frame, RGBA top row first (needs keep_frames); its size in pixels.
    const uint8_t* last_frame(int& width, int& height) const;
    // Seconds the last render() took, the user interface and the buffer swap included.
    double last_render_seconds() const;
    // Seconds the buffer swap of the last render() took.
    double last_swap_seconds() const;
    // The frame times kept so far (needs frame_stats; all zero without).
    FrameStats frame_stats() const;
    // "x11", "offscreen", ...
    std::string video_driver() const;
    // Whether the context is OpenGL ES rather than desktop OpenGL.
    bool is_gles() const;
    bool inspector_open() const;
    void set_inspector_open(bool open);

    struct Impl;

private:
    explicit WindowPlatform(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace lifesim
