// Sections: [Graphic] [Text] [Image] [Selectable and Button] [Registration]
#include "engine/ui.h"

#include <algorithm>
#include <cmath>

#include "engine/axis_button.h"
#include "engine/game_object.h"
#include "engine/joystick.h"
#include "engine/minimap.h"
#include "engine/nav_hud.h"
#include "engine/screen_fader.h"
#include "engine/sprites.h"
#include "engine/text_layout.h"
#include "engine/ui_widgets.h"
#include "engine/world.h"

namespace lifesim {

// =============================================================================================
// [Graphic]
// =============================================================================================

const UiMesh& Graphic::mesh() {
    // Brings the mesh up to date on request: refresh returns at once when no input has changed. An
    // object without a RectTransform has its pivot at the centre.
    const RectTransform* rt = game_object().get_component<RectTransform>().try_get();
    refresh(ui_rect_in_canvas(game_object()).size(), rt ? rt->pivot : Vec2{0.5f, 0.5f});
    return mesh_;
}

bool Graphic::refresh(Vec2 size, Vec2 pivot) {
    // Fields such as color can be written without setting dirty_, so each input is compared with
    // the copy taken by the last build. content_changed adds the inputs of the derived class.
    if (!dirty_ && size == built_size_ && pivot == built_pivot_ && color == built_color_ &&
        game_object().local_rotation() == built_rotation_ && effect_state() == built_effects_ && !content_changed())
        return false;
    build(size, pivot);
    return true;
}

void Graphic::rebuild_mesh() {
    const RectTransform* rt = game_object().get_component<RectTransform>().try_get();
    build(ui_rect_in_canvas(game_object()).size(), rt ? rt->pivot : Vec2{0.5f, 0.5f});
}

// The number of mesh effects on the object in the high half, one enabled-and-active bit per effect
// (the first 32) in the low half: any change to either means the output geometry may differ.
uint64_t Graphic::effect_state() const {
    uint64_t count = 0, bits = 0;
    for (Behaviour* b : game_object().behaviours()) {
        auto* fx = dynamic_cast<MeshEffect*>(b);
        if (!fx) continue;
        // Three effects with the second one inactive give 0x0000000300000005. The limit of 32
        // keeps the bits out of the half that holds the count.
        if (count < 32 && fx->is_active()) bits |= uint64_t(1) << count;
        ++count;
    }
    return (count << 32) | bits;
}

void Graphic::build(Vec2 size, Vec2 pivot) {
    mesh_.clear();
    // Puts the pivot at the origin: a size of 100 by 40 with pivot (0.5, 0) spans x from -50 to 50
    // and y from 0 to 40.
    const UiRect local{{-pivot.x * size.x, -pivot.y * size.y}, {(1 - pivot.x) * size.x, (1 - pivot.y) * size.y}};
    populate_mesh(mesh_, local);
    for (Behaviour* b : game_object().behaviours()) {
        auto* fx = dynamic_cast<MeshEffect*>(b);
        // Effects run in the order of behaviours(), each on the geometry left by the one before,
        // and ahead of the rotation, so they work in the widget's unturned space.
        if (fx) guarded_call(fx, "modify_mesh", [&] { fx->modify_mesh(mesh_); });
    }
    // Positions are relative to the pivot, so turning them turns the widget about its pivot.
    const Quat turn = game_object().local_rotation();
    if (!(turn == Quat::identity())) {
        for (int32_t i = 0; i < mesh_.vertex_count(); ++i) {
            UiVertex v = mesh_.vertex(i);
            const Vec3 p = turn * v.position;
            // z keeps its old value, so a turn out of the plane only foreshortens the widget.
            v.position = {p.x, p.y, v.position.z};
            mesh_.set_vertex(i, v);
        }
    }
    // refresh compares against these copies. An input that is used above but not copied here or in
    // capture_content could change without causing a rebuild.
    built_rotation_ = turn;
    built_size_ = size;
    built_pivot_ = pivot;
    built_color_ = color;
    built_effects_ = effect_state();
    capture_content();
    // Cleared last: an effect that marks the widget dirty while it runs must not cause a rebuild
    // every frame.
    dirty_ = false;
    ++rebuilds_;
}

// =============================================================================================
// [Text]
// =============================================================================================

void Text::populate_mesh(UiMesh& mesh, const UiRect& local) {
    const Vec2 box = local.size();
    const int32_t wanted = std::max(fontSize, 0);
    // Capping the minimum at the wanted size means that best fit can shrink the text but never
    // enlarge it.
    shown_size_ = bestFit ? text_layout::fit_size(text, wanted, std::min(minFontSize, wanted), box.x, box.y, wrap) : wanted;
    const float size = float(shown_size_);
    const float line_height = kLineHeight * size, max_width = wrap ? box.x : 0;
    const Color32 c = to_color32(color);
    const std::string_view all = text;
    const text_layout::Extent extent = text_layout::measure(all, size, max_width);
    const float block = float(extent.lines) * line_height;
    // TextAnchor counts row by row in threes: MiddleRight is 5, which gives row 1 and column 2.
    const int row = int(alignment) / 3, column = int(alignment) % 3;
    // y grows upwards and top is the upper edge of the first line. In a box from -50 to 50, two
    // lines of 20 start at 50, 20 or -10 for the upper, middle and lower rows.
    float top = row == 0 ? local.max.y : row == 1 ? local.center().y + block * 0.5f : local.min.y + block;

    // The arguments must match those given to measure, or block would be based on a different set
    // of lines.
    text_layout::for_each_line(all, size, max_width, [&](const text_layout::Line& line) {
        float x = column == 0 ? local.min.x : column == 1 ? local.center().x - line.width * 0.5f : local.max.x - line.width;
        const float y0 = top - line_height, y1 = top;
        uint32_t prev = 0;
        for (size_t i = line.begin; i < line.end;) {
            const uint32_t cp = text_layout::next_codepoint(all, i);
            // Skipped before prev is set, so a carriage return takes no width and doesn't part a
            // kerning pair.
            if (cp == '\r') continue;
            // prev starts at 0 on each line, so the first glyph isn't kerned against the line
            // before.
            if (prev) x += text_layout::kerning(prev, cp) * size;
            const float advance = text_layout::advance(cp) * size;
            if (cp != ' ' && cp != '\t') {
                auto corner = [&](float px, float py, Vec2 uv) {
                    UiVertex v;
                    v.position = {px, py, 0};
                    v.color = c;
                    v.uv0 = uv;
                    return v;
                };
                mesh.add_quad(corner(x, y0, {0, 0}), corner(x, y1, {0, 1}), corner(x + advance, y1, {1, 1}),
                              corner(x + advance, y0, {1, 0}));
            }
            x += advance;
            prev = cp;
        }
        top -= line_height;
    });
}

// Covers the fields that populate_mesh reads apart from color, which refresh compares itself. A
// new field that affects the layout belongs both here and in capture_content.
bool Text::content_changed() const {
    return text != built_text_ || fontSize != built_size_ || alignment != built_alignment_ || wrap != built_wrap_ ||
           bestFit != built_fit_ || minFontSize != built_min_;
}

void Text::capture_content() {
    built_text_ = text;  // reuses the buffer's capacity
    built_size_ = fontSize;
    built_alignment_ = alignment;
    built_wrap_ = wrap;
    built_fit_ = bestFit;
    built_min_ = minFontSize;
}

void Text::describe(ClassBuilder<Text>& c) {
    c.field("text", &Text::text)
        .field("fontSize", &Text::fontSize)
        .field("color", &Text::color)
        .field("alignment", &Text::alignment)
        .field("wrap", &Text::wrap)
        .field("bestFit", &Text::bestFit)
        .field("minFontSize", &Text::minFontSize)
        .field("raycastTarget", &Text::raycastTarget);
}

// =============================================================================================
// [Image]
// =============================================================================================

namespace {
// A point on the edge of `r` seen from its centre in direction `degrees`.
Vec2 edge_point(const UiRect& r, float degrees) {
    const float a = degrees * kDegToRad;
    const float dx = std::cos(a), dy = std::sin(a);
    const Vec2 half = r.size() * 0.5f;
    // t becomes the distance from the centre to the edge, the smaller of those to the vertical and
    // the horizontal sides. For 200 by 100 at 45 degrees these are 141.4 and 70.7, so the point
    // lies on the top edge, 50 right of the centre and 50 above it.
    float t = 1e30f;
    // A direction parallel to a pair of sides never meets them, and skipping it avoids a division
    // by nearly zero. Sine and cosine can't both be that small, so one of the two lines still sets
    // t.
    if (std::fabs(dx) > 1e-6f) t = std::min(t, half.x / std::fabs(dx));
    if (std::fabs(dy) > 1e-6f) t = std::min(t, half.y / std::fabs(dy));
    const Vec2 c = r.center();
    return {c.x + dx * t, c.y + dy * t};
}
}  // namespace

void Image::populate_mesh(UiMesh& mesh, const UiRect& local) {
    const float fill = fill_amount();
    if (fill <= 0) return;
    const Color32 c = to_color32(color);
    const Vec2 size = local.size();
    auto vert = [&](Vec2 p) {
        UiVertex v;
        v.position = {p.x, p.y, 0};
        v.color = c;
        // Texture coordinates follow the position in the full rectangle, so a partial fill crops
        // the sprite instead of squeezing it. A side of length 0 gets 0 rather than a division by
        // zero.
        v.uv0 = {size.x != 0 ? (p.x - local.min.x) / size.x : 0, size.y != 0 ? (p.y - local.min.y) / size.y : 0};
        return v;
    };
    auto quad = [&](Vec2 lo, Vec2 hi) {
        mesh.add_quad(vert(lo), vert({lo.x, hi.y}), vert(hi), vert({hi.x, lo.y}));
    };
    if (fill >= 1) return quad(local.min, local.max);

    switch (fillMethod) {
        case FillMethod::Horizontal:
            // Origin 1 fills from the right, any other value from the left: with a width of 200
            // and a fill of 0.25, origin 1 starts 50 short of the right side.
            if (fillOrigin == 1) return quad({local.max.x - size.x * fill, local.min.y}, local.max);
            return quad(local.min, {local.min.x + size.x * fill, local.max.y});
        case FillMethod::Vertical:
            if (fillOrigin == 1) return quad({local.min.x, local.max.y - size.y * fill}, local.max);
            return quad(local.min, {local.max.x, local.min.y + size.y * fill});
        case FillMethod::Radial360: {
            // A fan around the centre, from the origin's edge through each corner the sweep passes.
            static constexpr float kStart[4] = {270, 0, 90, 180};  // bottom, right, top, left
            // The double remainder maps negative origins into 0..3 too: -1 becomes 3.
            const float start = kStart[((fillOrigin % 4) + 4) % 4];
            const float dir = fillClockwise ? -1.0f : 1.0f;
            const float sweep = fill * 360.0f;
            // The angle of the top right corner seen from the centre, 26.57 degrees for 200 by
            // 100; the other three mirror it.
            const float corner = std::atan2(size.y, size.x) * kRadToDeg;
            const float corners[4] = {corner, 180 - corner, 180 + corner, 360 - corner};
            float offsets[6];
            int n = 0;
            offsets[n++] = 0;
            for (float a : corners) {
                // How far the sweep turns before it meets the corner. Adding 720 keeps the
                // dividend positive, since fmod's result takes its sign. Clockwise from the top at
                // 200 by 100, the corner at 26.57 is reached after 63.43 degrees and the one at
                // 153.43 after 296.57.
                const float off = std::fmod((a - start) * dir + 720.0f, 360.0f);
                // A corner that lies exactly on the start or the end would only add an empty
                // triangle.
                if (off > 0 && off < sweep) offsets[n++] = off;
            }
            for (int i = 2; i < n; ++i)  // at most four corners: insertion sort
                for (int j = i; j > 1 && offsets[j] < offsets[j - 1]; --j) std::swap(offsets[j], offsets[j - 1]);
            offsets[n++] = sweep;
            mesh.add_vertex(vert(local.center()));
            for (int i = 0; i < n; ++i) mesh.add_vertex(vert(edge_point(local, start + dir * offsets[i])));
            // Vertex 0 is the centre and 1 to n lie on the edge, so n edge points make n - 1
            // triangles. The half fill of that 200 by 100 example passes two corners, which gives
            // n = 4 and three triangles.
            for (int i = 1; i < n; ++i) mesh.add_triangle(0, i, i + 1);
            return;
        }
    }
    quad(local.min, local.max);  // an unknown method read as a number
}

bool Image::content_changed() const {
    return sprite.name != built_sprite_ || fill_amount() != built_fill_ || fillMethod != built_method_ ||
           fillOrigin != built_origin_ || fillClockwise != built_clockwise_;
}

void Image::capture_content() {
    built_sprite_ = sprite.name;
    built_fill_ = fill_amount();
    built_method_ = fillMethod;
    built_origin_ = fillOrigin;
    built_clockwise_ = fillClockwise;
}

void Image::describe(ClassBuilder<Image>& c) {
    c.field("sprite", &Image::sprite)
        .field("color", &Image::color)
        .field("fillAmount", &Image::fillAmount)
        .field("fillMethod", &Image::fillMethod)
        .field("fillOrigin", &Image::fillOrigin)
        .field("fillClockwise", &Image::fillClockwise)
        .field("raycastTarget", &Image::raycastTarget);
}

// =============================================================================================
// [Selectable and Button]
// =============================================================================================

bool Selectable::is_interactable() const {
    return interactable && is_active_and_enabled() && !ui_blocked_by_canvas(game_object());
}

bool Button::click() {
    if (!is_interactable()) return false;
    onClick.invoke();
    return true;
}

// Adds the observer to click, so it hears only of clicks that went through, and only after onClick
// has run. The registered click operation calls click itself and bypasses it.
bool Button::player_click() {
    if (!click()) return false;
    if (player_click_observer) player_click_observer(*this);
    return true;
}

void Button::describe(ClassBuilder<Button>& c) {
    c.field("interactable", &Button::interactable).field("onClick", &Button::onClick).op("click", &Button::click);
}

// =============================================================================================
// [Registration]
// =============================================================================================

namespace {
void register_ui_enums() {
    auto& r = Registry::get();
    // The numbers carry meaning: Text::populate_mesh divides them by 3 to find the row and column.
    r.enumeration<TextAnchor>("TextAnchor", {{"UpperLeft", 0}, {"UpperCenter", 1}, {"UpperRight", 2},
                                             {"MiddleLeft", 3}, {"MiddleCenter", 4}, {"MiddleRight", 5},
                                             {"LowerLeft", 6}, {"LowerCenter", 7}, {"LowerRight", 8}});
    // 2 and 3 have no name here; Image::populate_mesh draws such a value as a full quad.
    r.enumeration<FillMethod>("FillMethod", {{"Horizontal", 0}, {"Vertical", 1}, {"Radial360", 4}});
    r.enumeration<CanvasScaleMode>("CanvasScaleMode", {{"ConstantPixelSize", 0}, {"ScaleWithScreenSize", 1}});
    r.enumeration<SliderDirection>("SliderDirection",
                                   {{"LeftToRight", 0}, {"RightToLeft", 1}, {"BottomToTop", 2}, {"TopToBottom", 3}});
    r.enumeration<Joystick::AxisOption>("AxisOption", {{"Both", 0}, {"OnlyHorizontal", 1}, {"OnlyVertical", 2}});
}

// Scene data and scenario `set` steps write fillAmount through its field reader; clamping there keeps
// the stored value within 0..1 whatever the file says.
void clamp_fill_on_read(const ClassInfo& image) {
    // Without this flag a second registration could wrap a reader that is already wrapped. It is
    // set only once the field is found, so a call that finds none leaves it clear.
    static bool wrapped = false;
    if (wrapped) return;
    const FieldInfo* f = image.find_field("fillAmount");
    if (!f) return;
    wrapped = true;
    auto& field = const_cast<FieldInfo&>(*f);  // the registry owns it as a mutable object
    // inner is a copy of the old reader taken before the assignment, so the new one doesn't call
    // itself. A value of 1.7 is stored as 1 and -0.2 as 0.
    field.read = [inner = field.read](Behaviour& b, const JsonView& j, ReadContext& c) {
        inner(b, j, c);
        auto& img = static_cast<Image&>(b);
        img.fillAmount = clamp01(img.fillAmount);
    };
}
}  // namespace

void register_ui_classes() {
    register_ui_enums();
    auto& r = Registry::get();
    r.add<RectTransform>("RectTransform", &RectTransform::describe);
    r.add<Canvas>("Canvas", &Canvas::describe);
    r.add<Text>("Text", &Text::describe);
    clamp_fill_on_read(r.add<Image>("Image", &Image::describe));
    r.add<Button>("Button", &Button::describe);
    r.add<Slider>("Slider", &Slider::describe);
    r.add<Dropdown>("Dropdown", &Dropdown::describe);
    r.add<ScreenFader>("ScreenFader", &ScreenFader::describe);
    r.add<Joystick>("Joystick", &Joystick::describe);
    r.add<NavigationHud>("NavigationHud", &NavigationHud::describe);
    r.add<MinimapView>("MinimapView", &MinimapView::describe);
    r.add<AxisButton>("AxisButton", &AxisButton::describe);
    register_sprite_catalogue();
}

}  // namespace lifesim
