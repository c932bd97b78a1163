// Input state for the current frame: keys, the pointer, touches and named virtual axes.
//
// The platform (window front end or the headless scenario runner) feeds events between frames;
// "down" and "up" hold for exactly the frame after the event. Virtual axes are plain named values
// that on-screen controls write and walking code reads; keyboard walking adds to them.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/math.h"

namespace lifesim {

enum class Key : uint8_t {
    None,
    Alpha0, Alpha1, Alpha2, Alpha3, Alpha4, Alpha5, Alpha6, Alpha7, Alpha8, Alpha9,
    A, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
    Escape,  // the back key on phones
    Space, Return, Tab, Backspace, LeftShift, RightShift, LeftControl, RightControl,
    Up, Down, Left, Right,
    F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
    Count
};

// "0".."9", "A".."Z" (either case), "Escape" (or "Back"), "Space", "Return", "Up", "F1", ...
std::optional<Key> key_from_name(std::string_view name);
const char* key_name(Key k);

enum class CursorLock : uint8_t { None, Locked, Confined };

struct Touch {
    int32_t id = 0;
    Vec2 position;
    enum class Phase : uint8_t { Began, Moved, Stationary, Ended } phase = Phase::Began;
};

class Input {
public:
    // --- Reading (game code) -------------------------------------------------------------------
    bool get_key(Key k) const { return held_[idx(k)]; }
    bool get_key_down(Key k) const { return down_[idx(k)]; }
    bool get_key_up(Key k) const { return up_[idx(k)]; }

    Vec2 pointer_position() const { return pointer_; }  // pixels, origin bottom-left
    bool pointer_held(int button = 0) const { return button >= 0 && button < 3 && p_held_[button]; }
    bool pointer_down(int button = 0) const { return button >= 0 && button < 3 && p_down_[button]; }
    bool pointer_up(int button = 0) const { return button >= 0 && button < 3 && p_up_[button]; }
    const std::vector<Touch>& touches() const { return touches_; }

    // Named axes, -1..1. An unknown name reads 0. Lookups by id avoid hashing on hot paths.
    using AxisId = uint32_t;
    static AxisId axis_id(std::string_view name);
    // The name of an axis id handed out by axis_id() ("" for an unknown id).
    static std::string_view axis_name(AxisId id);
    // Axes set so far: ids 0 .. axis_count() - 1.
    size_t axis_count() const { return axes_.size(); }
    float axis(std::string_view name) const { return axis(axis_id(name)); }
    float axis(AxisId id) const { return id < axes_.size() ? axes_[id] : 0.0f; }
    void set_axis(std::string_view name, float value) { set_axis(axis_id(name), value); }
    void set_axis(AxisId id, float value);

    bool cursor_visible() const { return cursor_visible_; }
    void set_cursor_visible(bool v) { cursor_visible_ = v; }
    CursorLock cursor_lock() const { return cursor_lock_; }
    void set_cursor_lock(CursorLock l) { cursor_lock_ = l; }
    // Whether the front end turns touches into pointer (mouse) presses, so that touch screens drive
    // the same widgets as a mouse. On by default.
    bool touches_as_mouse() const { return touches_as_mouse_; }
    void set_touches_as_mouse(bool on) { touches_as_mouse_ = on; }

    // --- Feeding (platform and scenarios) ------------------------------------------------------
    void press(Key k);
    void release(Key k);
    void set_pointer(Vec2 p) { pointer_ = p; }
    void pointer_press(int button = 0);
    void pointer_release(int button = 0);
    void set_touches(std::vector<Touch> t) { touches_ = std::move(t); }
    // Clears the one-frame "down"/"up" states; the engine calls it after each frame.
    void end_frame();
    void release_all();

private:
    static size_t idx(Key k) { return static_cast<size_t>(k); }
    static constexpr size_t kKeys = static_cast<size_t>(Key::Count);
    std::array<bool, kKeys> held_{}, down_{}, up_{};
    // Events that arrive while a key is already down this frame are applied next frame so that a
    // press and release between two frames are both seen.
    std::vector<std::pair<Key, bool>> queued_;
    Vec2 pointer_{};
    bool p_held_[3]{}, p_down_[3]{}, p_up_[3]{};
    std::vector<Touch> touches_;
    std::vector<float> axes_;
    bool cursor_visible_ = true;
    CursorLock cursor_lock_ = CursorLock::None;
    bool touches_as_mouse_ = true;
};

}  // namespace lifesim
