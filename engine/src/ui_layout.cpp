/*
 * Lays out the UI and routes pointer input through the result. UiLayout::update sorts the canvases
 * that draw as layers, walks each one's subtree from parent to child and appends elements in paint
 * order; hit_test reads the same list backwards, so what is painted last is hit first. UiPointer
 * hit-tests on press and release and keeps a handle to the pressed Selectable in between.
 * Rectangles are worked out in canvas units, then multiplied by the root canvas's scale to give
 * pixels. The screen size and the list of enabled canvases are shared by all worlds, and hit tests
 * see the scene as of the last update.
 */
#include "engine/ui_layout.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "engine/game_object.h"
#include "engine/registry.h"
#include "engine/ui.h"
#include "engine/world.h"

namespace lifesim {

// =============================================================================================
// [Rectangles]
// =============================================================================================

Vec2 RectTransform::pivot_point_in(const UiRect& parent, Vec2 anchored) const {
    const Vec2 ps = parent.size();
    const Vec2 a0{parent.min.x + ps.x * anchorMin.x, parent.min.y + ps.y * anchorMin.y};
    const Vec2 a1{parent.min.x + ps.x * anchorMax.x, parent.min.y + ps.y * anchorMax.y};
    // The pivot picks a point between the two anchors, and `anchored` shifts it. With a parent 200
    // wide starting at 0, anchors 0.25 and 0.75 and pivot 0.5, x is 50 + 100 * 0.5 = 100 before
    // the shift.
    return {a0.x + (a1.x - a0.x) * pivot.x + anchored.x, a0.y + (a1.y - a0.y) * pivot.y + anchored.y};
}

UiRect RectTransform::rect_in(const UiRect& parent) const {
    const Vec2 ps = parent.size();
    // sizeDelta is added to the share of the parent that the anchors span, so with equal anchors
    // it is the whole size. A parent 200 wide, anchors 0.25 to 0.75 and a sizeDelta of 10 give
    // 110, which runs from 45 to 155 around a centred pivot at 100.
    const Vec2 size{ps.x * (anchorMax.x - anchorMin.x) + sizeDelta.x, ps.y * (anchorMax.y - anchorMin.y) + sizeDelta.y};
    const Vec2 p = pivot_point_in(parent, anchoredPosition);
    const Vec2 min{p.x - size.x * pivot.x, p.y - size.y * pivot.y};
    return {min, min + size};
}

void RectTransform::stretch_to_parent() {
    anchorMin = {0, 0};
    anchorMax = {1, 1};
    pivot = {0.5f, 0.5f};
    sizeDelta = {0, 0};
    anchoredPosition = {0, 0};
}

void RectTransform::describe(ClassBuilder<RectTransform>& c) {
    c.field("anchorMin", &RectTransform::anchorMin)
        .field("anchorMax", &RectTransform::anchorMax)
        .field("pivot", &RectTransform::pivot)
        .field("sizeDelta", &RectTransform::sizeDelta)
        .field("anchoredPosition", &RectTransform::anchoredPosition);
}

// =============================================================================================
// [Canvas]
// =============================================================================================

namespace {
// Raw pointers, added by on_enable and removed by on_disable: a canvas must be disabled before its
// memory goes away.
std::vector<Canvas*>& live_canvases() {
    static std::vector<Canvas*> v;
    return v;
}

Vec2 g_screen{1280, 720};

// The first Canvas in component order, whether it is enabled or not.
Canvas* canvas_on(const GameObject& o) {
    for (Behaviour* b : o.behaviours())
        if (auto* c = dynamic_cast<Canvas*>(b)) return c;
    return nullptr;
}

// Starts at the parent, so a canvas on `o` itself does not count. Disabled canvases do.
bool has_canvas_above(const GameObject& o) {
    for (const GameObject* p = o.parent(); p; p = p->parent())
        if (canvas_on(*p)) return true;
    return false;
}
}  // namespace

float Canvas::scale_for(Vec2 screen) const {
    // A nested canvas ignores its own scale settings and takes those of the topmost one, so a
    // whole tree shares one unit. The call goes one step deep, because the topmost canvas has none
    // above it.
    if (has_canvas_above(game_object())) {
        if (Canvas* root = ui_root_canvas(game_object()); root && root != this) return root->scale_for(screen);
    }
    float s = 1;
    if (scaleMode == CanvasScaleMode::ConstantPixelSize) {
        s = scaleFactor;
    } else if (referenceResolution.x > 0 && referenceResolution.y > 0) {
        // The two ratios are blended as logarithms, so that doubling one side and halving the
        // other cancel out: lw = 1 and lh = -1 at a match of 0.5 give exp2(0) = 1, where a plain
        // average of 2 and 0.5 would give 1.25.
        const float lw = std::log2(screen.x / referenceResolution.x);
        const float lh = std::log2(screen.y / referenceResolution.y);
        s = std::exp2(lw + (lh - lw) * clamp01(matchWidthOrHeight));
    }
    // Layout divides by this scale, so zero, negative and non-finite results are all replaced by a
    // tiny positive number.
    return std::isfinite(s) && s > 1e-4f ? s : 1e-4f;
}

// A view of the list itself: enabling or disabling a canvas while iterating over it can invalidate
// the span.
std::span<Canvas* const> Canvas::live() { return live_canvases(); }

void Canvas::on_enable() { live_canvases().push_back(this); }

void Canvas::on_disable() {
    auto& v = live_canvases();
    v.erase(std::remove(v.begin(), v.end(), this), v.end());
}

void Canvas::describe(ClassBuilder<Canvas>& c) {
    c.field("sortingOrder", &Canvas::sortingOrder)
        .field("overrideSorting", &Canvas::overrideSorting)
        .field("scaleMode", &Canvas::scaleMode)
        .field("referenceResolution", &Canvas::referenceResolution)
        .field("matchWidthOrHeight", &Canvas::matchWidthOrHeight)
        .field("scaleFactor", &Canvas::scaleFactor);
}

// =============================================================================================
// [Queries]
// =============================================================================================

Vec2 ui_screen_size() { return g_screen; }
// At least one pixel each way, since scale_for takes the log2 of these sizes over the reference
// resolution.
void set_ui_screen_size(Vec2 pixels) { g_screen = {std::max(pixels.x, 1.0f), std::max(pixels.y, 1.0f)}; }

// Keeps overwriting `top` on the way up, so the last canvas found, the one nearest the scene root,
// wins. Null when there is none.
Canvas* ui_root_canvas(const GameObject& obj) {
    Canvas* top = nullptr;
    for (const GameObject* o = &obj; o; o = o->parent())
        if (Canvas* c = canvas_on(*o)) top = c;
    return top;
}

// Looks at the canvases on `obj` as well as those above it, and one disabled canvas anywhere on
// that path is enough.
bool ui_blocked_by_canvas(const GameObject& obj) {
    for (const GameObject* o = &obj; o; o = o->parent())
        for (Behaviour* b : o->behaviours())
            if (auto* c = dynamic_cast<Canvas*>(b); c && !c->enabled()) return true;
    return false;
}

bool ui_visible(const GameObject& obj) {
    return obj.active_in_hierarchy() && ui_root_canvas(obj) && !ui_blocked_by_canvas(obj);
}

float ui_scale_of(const GameObject& obj) {
    Canvas* root = ui_root_canvas(obj);
    // Without a canvas one unit is one pixel.
    return root ? root->scale_for(g_screen) : 1.0f;
}

namespace {
// The rectangle of `o` in canvas units; `scale` is the root canvas's. A root canvas covers the
// screen; objects under no canvas are laid out inside the screen as if it were one.
UiRect rect_of(const GameObject& o, float scale) {
    // At a scale of 2, a screen 1280 pixels wide is 640 units wide.
    const UiRect screen{{0, 0}, {g_screen.x / scale, g_screen.y / scale}};
    // A root canvas fills the screen whatever its own RectTransform says.
    if (canvas_on(o) && !has_canvas_above(o)) return screen;
    // Recurses up to the root canvas or the scene root, then applies each RectTransform on the way
    // back down. An object without one passes its parent's rectangle on unchanged.
    const UiRect parent = o.parent() ? rect_of(*o.parent(), scale) : screen;
    if (auto rt = o.get_component<RectTransform>()) return rt->rect_in(parent);
    return parent;
}
}  // namespace

UiRect ui_rect_in_canvas(const GameObject& obj) { return rect_of(obj, ui_scale_of(obj)); }

UiRect ui_rect_on_screen(const GameObject& obj) {
    const float s = ui_scale_of(obj);
    // The same scale divides the screen and multiplies the result, so a root canvas comes out at
    // the full screen size again.
    return rect_of(obj, s).scaled(s);
}

// =============================================================================================
// [Draw list and hit-testing]
// =============================================================================================

namespace {
// Position of `o` in a depth-first walk of the scene, as a path of sibling indices from the roots.
// Canvas layers are few, so this runs a handful of times per frame.
struct HierarchyKey {
    std::array<uint32_t, 80> index{};
    size_t depth = 0;
};

HierarchyKey key_of(const GameObject& o, const World& world) {
    HierarchyKey k;
    std::array<const GameObject*, 80> chain{};
    size_t n = 0;
    // Collected from the object upwards; the loop below reads it backwards so that the key starts
    // at the root. The bound on `n` keeps both arrays from overrunning.
    for (const GameObject* p = &o; p && n < chain.size(); p = p->parent()) chain[n++] = p;
    for (size_t i = 0; i < n; ++i) {
        const GameObject* g = chain[n - 1 - i];
        uint32_t idx = 0;
        if (g->parent()) {
            idx = uint32_t(g->sibling_index());
        } else {
            auto roots = world.roots();
            // Roots have no parent to give them a sibling index, so their place in the world's
            // root list is used.
            idx = uint32_t(std::find(roots.begin(), roots.end(), g) - roots.begin());
        }
        k.index[k.depth++] = idx;
    }
    return k;
}

bool key_less(const HierarchyKey& a, const HierarchyKey& b) {
    // A path that is a prefix of another comes first, so an ancestor sorts below its descendants:
    // {0, 2}, then {0, 2, 1}, then {0, 3}.
    return std::lexicographical_compare(a.index.begin(), a.index.begin() + a.depth, b.index.begin(),
                                        b.index.begin() + b.depth);
}
}  // namespace

void UiLayout::update(World& world) {
    elements_.clear();
    layers_.clear();
    const Vec2 screen = g_screen;

    for (Canvas* c : Canvas::live()) {
        GameObject& o = c->game_object();
        // The live list covers every world, so canvases of other worlds are skipped here.
        if (o.world() != &world || !c->is_active_and_enabled()) continue;
        if (has_canvas_above(o)) {
            // A nested canvas draws as its own layer only with overrideSorting, and only while no
            // canvas above it hides it.
            if (!c->overrideSorting || ui_blocked_by_canvas(*o.parent())) continue;
        }
        layers_.push_back(c);
    }
    // Insertion sort: a handful of layers, and unlike std::stable_sort it never allocates.
    auto below = [&](Canvas* a, Canvas* b) {
        // Lower orders come first and are painted first; equal orders fall back to the place in
        // the hierarchy.
        if (a->sortingOrder != b->sortingOrder) return a->sortingOrder < b->sortingOrder;
        return key_less(key_of(a->game_object(), world), key_of(b->game_object(), world));
    };
    for (size_t i = 1; i < layers_.size(); ++i)
        for (size_t j = i; j > 0 && below(layers_[j], layers_[j - 1]); --j) std::swap(layers_[j], layers_[j - 1]);

    for (Canvas* layer : layers_) {
        GameObject& root = layer->game_object();
        const float scale = layer->scale_for(screen);
        stack_.clear();
        // A nested layer starts from its parent's rectangle, so it lands where it would have been
        // inside the outer canvas. A root canvas gets an empty placeholder, which is replaced by
        // the screen below.
        stack_.push_back({&root, root.parent() ? rect_of(*root.parent(), scale) : UiRect{}, 0});
        while (!stack_.empty()) {
            Pending p = stack_.back();
            stack_.pop_back();
            GameObject& o = *p.obj;
            // Children are pushed only at the end of this loop, so leaving early drops the whole
            // subtree.
            if (!o.active_in_hierarchy()) continue;
            UiElement e;
            e.object = &o;
            e.layer = layer;
            e.depth = p.depth;
            e.scale = scale;
            bool hidden = false;
            for (Behaviour* b : o.behaviours()) {
                if (auto* rt = dynamic_cast<RectTransform*>(b)) {
                    // The first component of each kind counts and later ones are ignored.
                    if (!e.rect_transform) e.rect_transform = rt;
                } else if (auto* g = dynamic_cast<Graphic*>(b)) {
                    if (!e.graphic) e.graphic = g;
                } else if (auto* s = dynamic_cast<Selectable*>(b)) {
                    if (!e.selectable) e.selectable = s;
                } else if (auto* c = dynamic_cast<Canvas*>(b); c && c != layer) {
                    // Another layer draws an override canvas; a disabled one hides its subtree.
                    if (!c->enabled() || c->overrideSorting) hidden = true;
                }
            }
            // The `c != layer` test above matters here: without it an override canvas would hide
            // itself from its own layer.
            if (hidden) continue;
            if (&o == &root && !has_canvas_above(root)) {
                e.rect = {{0, 0}, {screen.x / scale, screen.y / scale}};
            } else {
                e.rect = e.rect_transform ? e.rect_transform->rect_in(p.parent) : p.parent;
            }
            e.screen = e.rect.scaled(scale);
            elements_.push_back(e);
            // Pushed last to first, so the first child is popped first. The list then holds a
            // parent, its first child with all its descendants, then the second child, and later
            // siblings paint on top.
            for (size_t i = o.child_count(); i-- > 0;) stack_.push_back({o.child(i), e.rect, p.depth + 1});
        }
    }

    for (const UiElement& e : elements_) {
        if (!e.graphic) continue;
        const Vec2 pivot = e.rect_transform ? e.rect_transform->pivot : Vec2{0.5f, 0.5f};
        // Graphics get their size in canvas units, not pixels, and a centred pivot when they have
        // no RectTransform.
        e.graphic->refresh(e.rect.size(), pivot);
    }
}

UiHit UiLayout::hit_test(Vec2 screen) const {
    for (size_t i = elements_.size(); i-- > 0;) {
        const UiElement& e = elements_[i];
        // A Selectable makes its element a target even without a graphic. A graphic counts only
        // while it is enabled and accepts raycasts; other elements let the pointer through.
        const bool target = e.selectable || (e.graphic && e.graphic->raycastTarget && e.graphic->enabled());
        if (!target || !e.screen.contains(screen)) continue;
        UiHit hit{e.object, nullptr};
        // The nearest enabled Selectable takes the click; a non-interactable one swallows it.
        for (GameObject* o = e.object; o; o = o->parent()) {
            for (Behaviour* b : o->behaviours()) {
                auto* s = dynamic_cast<Selectable*>(b);
                if (!s || !s->is_active_and_enabled()) continue;
                if (s->is_interactable()) hit.target = s;
                return hit;
            }
        }
        // A target with no enabled Selectable on it or above it still ends the search, so a plain
        // panel covers the buttons behind it.
        return hit;
    }
    return {};
}

// =============================================================================================
// [Pointer routing]
// =============================================================================================

namespace {
Selectable* live_selectable(Handle h) { return dynamic_cast<Selectable*>(object_table::lookup(h)); }
}  // namespace

Selectable* UiPointer::press(const UiLayout& layout, Vec2 screen) {
    // Cleared first, so a press that hits nothing also forgets the previous one.
    pressed_ = {};
    UiHit hit = layout.hit_test(screen);
    if (!hit.target) return nullptr;
    Selectable* s = hit.target;
    pressed_ = s->handle();
    guarded_call(s, "on_pointer_down", [&] { s->on_pointer_down(screen); });
    // Looked up again by handle, because the callback may have destroyed the object. Null then.
    return live_selectable(pressed_);
}

void UiPointer::move(Vec2 screen) {
    // Drags follow the pressed object wherever the pointer goes; no hit test is made.
    if (Selectable* s = live_selectable(pressed_)) guarded_call(s, "on_drag", [&] { s->on_drag(screen); });
}

void UiPointer::release(const UiLayout& layout, Vec2 screen) {
    Selectable* s = live_selectable(pressed_);
    const Handle was = pressed_;
    // Cleared before any callback runs, with `was` keeping the handle for the click.
    pressed_ = {};
    if (!s) return;
    guarded_call(s, "on_pointer_up", [&] { s->on_pointer_up(); });
    UiHit hit = layout.hit_test(screen);
    // on_pointer_up may have destroyed the object, so the old pointer must not be used past this
    // point.
    s = live_selectable(was);
    // A click needs press and release on the same Selectable. If it stopped being interactable in
    // between, the hit has no target and no click follows.
    if (s && hit.target == s) guarded_call(s, "on_pointer_click", [&] { s->on_pointer_click(); });
}

}  // namespace lifesim
