// Where widgets are on screen: canvases, widget rectangles, the draw list and hit-testing.
//
// A canvas is a layer of the user interface. Everything under a canvas object is laid out inside
// the canvas rectangle, which covers the whole screen and is measured in canvas units: the canvas's
// reference resolution scaled to the window (see Canvas::scale_for). Each object below it has a
// RectTransform that places its rectangle inside its parent's; an object without one fills its
// parent's rectangle. Screen pixels have their origin at the bottom-left, y up (as Input reports the
// pointer).
//
// Drawn and clickable: an object active in the hierarchy, below at least one canvas, with every
// canvas on itself and its ancestors enabled. A disabled canvas hides its whole subtree and blocks
// its clicks, just as deactivating its object does.
//
// Sections: [Rectangles] [Canvas] [Queries] [Draw list and hit-testing] [Pointer routing]
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "engine/behaviour.h"
#include "engine/handle.h"
#include "engine/math.h"

namespace lifesim {

class GameObject;
class World;
class Graphic;
class Selectable;

// =============================================================================================
// [Rectangles]
// =============================================================================================

struct UiRect {
    Vec2 min, max;
    Vec2 size() const { return max - min; }
    Vec2 center() const { return {(min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f}; }
    // Edges included on the low side, excluded on the high side, so adjacent rects never both hit.
    bool contains(Vec2 p) const { return p.x >= min.x && p.y >= min.y && p.x < max.x && p.y < max.y; }
    UiRect scaled(float s) const { return {min * s, max * s}; }
    friend constexpr bool operator==(const UiRect&, const UiRect&) = default;
};

// A widget's rectangle relative to its parent's. Anchors are fractions (0..1) of the parent's
// rectangle; `sizeDelta` is the size beyond the anchor span (the plain size when both anchors meet);
// `anchoredPosition` moves the pivot away from the anchor point; `pivot` is a fraction of the
// widget's own rectangle. Sizes and positions are in canvas units. The object's transform (position,
// rotation, scale) plays no part in the layout.
class RectTransform : public Behaviour {
public:
    Vec2 anchorMin{0.5f, 0.5f};
    Vec2 anchorMax{0.5f, 0.5f};
    Vec2 pivot{0.5f, 0.5f};
    Vec2 sizeDelta{100, 100};
    Vec2 anchoredPosition{0, 0};

    // This rectangle inside `parent` (same units).
    UiRect rect_in(const UiRect& parent) const;
    // Where the pivot lies inside `parent` with `anchored` in place of anchoredPosition.
    Vec2 pivot_point_in(const UiRect& parent, Vec2 anchored) const;
    // Anchors and pivot that fill the parent exactly (a full-screen layer or a stretched background).
    void stretch_to_parent();
    static void describe(ClassBuilder<RectTransform>& c);
};

// =============================================================================================
// [Canvas]
// =============================================================================================

enum class CanvasScaleMode : int32_t { ConstantPixelSize = 0, ScaleWithScreenSize = 1 };

class Canvas : public Behaviour {
public:
    // Layers draw from low to high sort order; equal orders draw in hierarchy order. Only a root canvas
    // (one with no canvas above it) and a nested canvas with overrideSorting form layers of their own;
    // any other nested canvas belongs to the layer above it and only hides its subtree when disabled.
    int32_t sortingOrder = 0;
    bool overrideSorting = false;
    CanvasScaleMode scaleMode = CanvasScaleMode::ScaleWithScreenSize;
    Vec2 referenceResolution{1280, 720};
    // 0 scales with the width alone, 1 with the height alone, between blends the two (in log space).
    float matchWidthOrHeight = 0.5f;
    float scaleFactor = 1;  // ConstantPixelSize: pixels per canvas unit

    // Pixels per canvas unit for a screen of `screen` pixels; always > 0. Nested canvases use their
    // root canvas's scale.
    float scale_for(Vec2 screen) const;

    // Every canvas that is enabled on an active object, in the order they became so. Valid until the
    // next activation change.
    static std::span<Canvas* const> live();

    void on_enable() override;
    void on_disable() override;
    static void describe(ClassBuilder<Canvas>& c);
};

// =============================================================================================
// [Queries]
// =============================================================================================

// The screen size the user interface is laid out for, in pixels. The front end sets it whenever the
// window changes; headless runs keep the default 1280×720. Values below 1 are raised to 1.
Vec2 ui_screen_size();
void set_ui_screen_size(Vec2 pixels);

// The top-most canvas on `obj` or its ancestors; nullptr when it is under none.
Canvas* ui_root_canvas(const GameObject& obj);
// True when a canvas on `obj` or one of its ancestors is disabled (its widgets are hidden and take
// no clicks).
bool ui_blocked_by_canvas(const GameObject& obj);
// Active in the hierarchy, under a canvas, and not blocked by a disabled canvas.
bool ui_visible(const GameObject& obj);
// Pixels per canvas unit for `obj` at the current screen size (1 when it is under no canvas).
float ui_scale_of(const GameObject& obj);
// The rectangle of `obj` in canvas units (origin bottom-left of the screen) and in screen pixels, at
// the current screen size. An object under no canvas is laid out against the screen at scale 1.
UiRect ui_rect_in_canvas(const GameObject& obj);
UiRect ui_rect_on_screen(const GameObject& obj);

// =============================================================================================
// [Draw list and hit-testing]
// =============================================================================================

struct UiElement {
    GameObject* object = nullptr;
    Canvas* layer = nullptr;                   // the canvas whose layer draws it
    const RectTransform* rect_transform = nullptr;  // nullptr: it fills its parent
    Graphic* graphic = nullptr;                // first widget graphic on the object, if any
    Selectable* selectable = nullptr;          // first selectable on the object, if any
    UiRect rect;    // canvas units
    UiRect screen;  // pixels
    float scale = 1;  // pixels per canvas unit
    int32_t depth = 0;  // 0 for the layer's canvas object
};

// What a screen point hits: the top-most raycast target under it (`object`) and, when the nearest
// enabled Selectable on it or its ancestors is interactable, that Selectable (`target`). A hit with
// no target is a blocked click: something is in the way but nothing takes it.
struct UiHit {
    GameObject* object = nullptr;
    Selectable* target = nullptr;
    explicit operator bool() const { return object != nullptr; }
};

// The draw list of one world: every drawn object, layers from low to high sort order, within a layer
// parents before their children and earlier siblings before later ones (so later means on top).
// update() also rebuilds the geometry of every drawn widget whose inputs changed, once per call.
// The front end calls update() once per frame before drawing; pointers in elements() stay valid
// until the next update() or the next end-of-frame destruction, whichever comes first.
class UiLayout {
public:
    void update(World& world);
    std::span<const UiElement> elements() const { return elements_; }

    // Raycast targets are enabled widget graphics with raycastTarget set, and every Selectable.
    // Tested top-most first: the last element of the draw list wins.
    UiHit hit_test(Vec2 screen) const;

private:
    struct Pending {
        GameObject* obj;
        UiRect parent;
        int32_t depth;
    };
    std::vector<Canvas*> layers_;
    std::vector<Pending> stack_;
    std::vector<UiElement> elements_;
};

// =============================================================================================
// [Pointer routing]
// =============================================================================================

// Routes one pointer (mouse or one touch) to the widgets: a press goes to the hit target, moves while
// pressed go to the same target as drags, the release goes to it too and, when the release point
// still hits it, counts as its click. A target destroyed meanwhile gets nothing. Each call is guarded
// like every engine entry point.
class UiPointer {
public:
    // Returns the pressed target, or nullptr when the press hit no interactable widget.
    Selectable* press(const UiLayout& layout, Vec2 screen);
    void move(Vec2 screen);
    void release(const UiLayout& layout, Vec2 screen);
    bool pressing() const { return !pressed_.is_null(); }

private:
    Handle pressed_;
};

}  // namespace lifesim
