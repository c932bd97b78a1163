// Sprites: named RGBA images that widgets show.
//
// The library starts with a small built-in set drawn by code (no image files): "white" (a plain
// square to tint), "button" (a rounded rectangle), "star_filled", "star_empty", "lock", "music_on",
// "music_off", "arrow" (pointing right), "joystick_base", "joystick_knob" and "level_1".."level_12"
// (a coloured picture with the level's number). The front end and the game may add more; scene files
// may only name sprites the library holds once register_sprite_catalogue() has run (unknown names
// are refused with the closest names as a hint).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace lifesim {

struct Sprite {
    std::string name;
    int32_t width = 0;
    int32_t height = 0;
    // width × height pixels, 4 bytes each (R, G, B, A, straight alpha), top row first.
    std::vector<uint8_t> rgba;
};

class SpriteLibrary {
public:
    // The process-wide library (main thread only).
    static SpriteLibrary& get();

    // The sprite named `name`, or nullptr. Built-in sprites are drawn on first request; the pointer
    // stays valid until a sprite of the same name is added.
    const Sprite* find(std::string_view name);
    bool contains(std::string_view name) const;
    // Adds `sprite`, replacing one of the same name. An empty name, a non-positive size or pixel data
    // of the wrong length is refused (false).
    bool add(Sprite sprite);
    // Every name, sorted.
    std::vector<std::string> names() const;
    static const std::vector<std::string>& builtin_names();

private:
    SpriteLibrary();
    struct Entry;
    std::vector<std::unique_ptr<Entry>> entries_;  // sorted by name
    Entry* entry(std::string_view name) const;
};

// Registers the "sprite" asset catalogue backed by the library.
void register_sprite_catalogue();

}  // namespace lifesim
