// User-interface widgets as components: the data model that scenes fill and the front end draws.
//
// A widget lives on a scene object under a Canvas (ui_layout.h) and is placed by the object's
// RectTransform. Graphic widgets (Text, Image) build their own geometry (ui_mesh.h); Selectable
// widgets (Button, and Slider, Dropdown in ui_widgets.h) take pointer input routed by UiPointer.
//
// Sections: [Graphic] [Text] [Image] [Selectable] [Button] [Registration]
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "engine/assets.h"
#include "engine/behaviour.h"
#include "engine/event.h"
#include "engine/math.h"
#include "engine/ui_layout.h"
#include "engine/ui_mesh.h"

namespace lifesim {

// =============================================================================================
// [Graphic]
// =============================================================================================

// Base of the widgets that draw. The geometry is rebuilt only when something it depends on changed
// since the last build: the rectangle's size or pivot, the colour, the widget's own content (text,
// sprite, fill), the set of mesh effects or their enabled states, the object's local rotation, or
// set_vertices_dirty(). Fields may be changed directly; the change is noticed at the next build.
// The object's local rotation turns the built geometry about the pivot (a rotation about z spins the
// widget in the screen's plane); layout and hit-testing keep the unturned rectangle.
class Graphic : public Behaviour {
public:
    Color color{1, 1, 1, 1};
    // Takes pointer hits (and so blocks what lies below). False lets clicks through.
    bool raycastTarget = true;

    // The geometry, rebuilt first when anything it depends on changed. The reference stays valid for
    // the life of the widget; its contents change at the next rebuild.
    const UiMesh& mesh();
    // Rebuilds when needed for a rectangle of `size` canvas units with `pivot`; UiLayout calls it once
    // per frame for every drawn widget. Returns whether it rebuilt.
    bool refresh(Vec2 size, Vec2 pivot);
    // Rebuilds now, whether or not anything changed.
    void rebuild_mesh();
    // The next mesh() or refresh() rebuilds.
    void set_vertices_dirty() { dirty_ = true; }
    // How many times the geometry was built (for tests and profiling).
    uint32_t rebuild_count() const { return rebuilds_; }

protected:
    // Writes the widget's own geometry into `mesh` (already cleared) for `local`, the rectangle in
    // the widget's space (the pivot at the origin).
    virtual void populate_mesh(UiMesh& mesh, const UiRect& local) = 0;
    // Whether the widget's own content differs from what the last build used, and recording it.
    virtual bool content_changed() const = 0;
    virtual void capture_content() = 0;

private:
    uint64_t effect_state() const;
    void build(Vec2 size, Vec2 pivot);

    UiMesh mesh_;
    bool dirty_ = true;
    Vec2 built_size_, built_pivot_;
    Color built_color_;
    Quat built_rotation_;
    uint64_t built_effects_ = 0;
    uint32_t rebuilds_ = 0;
};

// =============================================================================================
// [Text]
// =============================================================================================

// Upper/middle/lower × left/center/right, in this order.
enum class TextAnchor : int32_t {
    UpperLeft = 0, UpperCenter, UpperRight,
    MiddleLeft, MiddleCenter, MiddleRight,
    LowerLeft, LowerCenter, LowerRight
};

// A text label, set in the game's proportional face (text_layout.h). Its geometry is one quad per
// glyph (every UTF-8 character that is not a space or a line break), in text order: each quad is the
// glyph's own cell, as wide as its advance (after kerning with the glyph before it) and one line
// (1.2 × the font size) high, lines aligned as `alignment` says. With `wrap` (the default) lines
// break at spaces to stay within the rectangle's width; with `bestFit` the font size shrinks, down to
// `minFontSize`, until the whole text fits the rectangle. The front end pairs quad i with the i-th
// glyph and draws it with the real font inside that cell, tinted by the quad's vertex colours.
class Text : public Graphic {
public:
    static constexpr float kLineHeight = 1.2f;  // of fontSize

    std::string text;
    int32_t fontSize = 14;
    TextAnchor alignment = TextAnchor::UpperLeft;
    bool wrap = true;
    bool bestFit = false;
    int32_t minFontSize = 10;

    // The size the glyphs were laid out at: fontSize, or less when bestFit shrank the text. Valid
    // after the mesh was built (mesh()).
    int32_t shown_font_size() const { return shown_size_; }

    Text() { color = {0.2f, 0.2f, 0.2f, 1}; }
    static void describe(ClassBuilder<Text>& c);

protected:
    void populate_mesh(UiMesh& mesh, const UiRect& local) override;
    bool content_changed() const override;
    void capture_content() override;

private:
    std::string built_text_;
    int32_t built_size_ = -1;
    TextAnchor built_alignment_ = TextAnchor::UpperLeft;
    bool built_wrap_ = true, built_fit_ = false;
    int32_t built_min_ = 10;
    int32_t shown_size_ = 14;
};

// =============================================================================================
// [Image]
// =============================================================================================

enum class FillMethod : int32_t { Horizontal = 0, Vertical = 1, Radial360 = 4 };

// An image: a sprite (see sprites.h; none draws the plain colour) tinted by `color`, showing the
// `fillAmount` fraction of itself. The fill grows from `fillOrigin`: Horizontal 0 left, 1 right;
// Vertical 0 bottom, 1 top; Radial360 0 bottom, 1 right, 2 top, 3 left, sweeping clockwise unless
// `fillClockwise` is false. A fill of 1 is the plain quad and a fill of 0 draws nothing.
class Image : public Graphic {
public:
    SpriteRef sprite;
    float fillAmount = 1;  // kept within 0..1 when set and when read from scene data
    FillMethod fillMethod = FillMethod::Horizontal;
    int32_t fillOrigin = 0;
    bool fillClockwise = true;

    float fill_amount() const { return clamp01(fillAmount); }
    void set_fill_amount(float v) { fillAmount = clamp01(v); }
    // Names a sprite; an empty name means none. Unknown names are not checked here (scene files are).
    void set_sprite(std::string_view name) { sprite.name.assign(name); }
    static void describe(ClassBuilder<Image>& c);

protected:
    void populate_mesh(UiMesh& mesh, const UiRect& local) override;
    bool content_changed() const override;
    void capture_content() override;

private:
    std::string built_sprite_;
    float built_fill_ = -1;
    FillMethod built_method_ = FillMethod::Horizontal;
    int32_t built_origin_ = 0;
    bool built_clockwise_ = true;
};

// =============================================================================================
// [Selectable]
// =============================================================================================

// Base of the widgets that take pointer input. UiPointer calls these after hit-testing; tests may
// call them directly. Screen points are pixels, origin bottom-left.
class Selectable : public Behaviour {
public:
    bool interactable = true;

    // Interactable, enabled, active in the hierarchy and not under a disabled canvas.
    bool is_interactable() const;

    virtual void on_pointer_down(Vec2 /*screen*/) {}
    virtual void on_drag(Vec2 /*screen*/) {}
    virtual void on_pointer_up() {}
    // A press and release both on this widget.
    virtual void on_pointer_click() {}
};

// =============================================================================================
// [Button]
// =============================================================================================

// A button. A click reaches onClick only while the button is enabled, interactable, active in the
// hierarchy and not under a disabled canvas (a button under no canvas at all can still be clicked
// from code and scenarios). onClick runs the scene's calls first, then the listeners added at run
// time (see event.h). Its face is the Image on the same object, if any.
class Button : public Selectable {
public:
    Event onClick;
    // Returns whether the click was delivered.
    bool click();
    // A click as a player makes it (the pointer, or a scenario's click step): click(), then, when
    // the click was delivered, the observer (a session recorder notes the button).
    bool player_click();
    static inline std::function<void(Button&)> player_click_observer;
    void on_pointer_click() override { player_click(); }
    static void describe(ClassBuilder<Button>& c);
};

// =============================================================================================
// [Registration]
// =============================================================================================

// Registers every user-interface component (layout, widgets, sprites' catalogue, screen fader,
// joystick, navigation HUD) and their enumerations. Safe to call more than once.
void register_ui_classes();

}  // namespace lifesim
