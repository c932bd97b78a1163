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
};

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
    // Seconds the last render() took, the user interface included.
    double last_render_seconds() const;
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
