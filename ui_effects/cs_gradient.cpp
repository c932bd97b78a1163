#include "ui_effects/cs_gradient.h"

#include "engine/registry.h"

namespace lifesim {

namespace {

// a + (b − a) × t per channel in single precision, truncated toward zero, with t clamped to 0..1.
// A t that is not a number (a widget of zero span) stays so through the clamp, and every channel
// then becomes 0: the vertex turns transparent black. Any other t lies within 0..1, so each value
// lies between its two channels and the truncation needs no bounds.
Color32 blend(Color32 a, Color32 b, float t) {
    if (t < 0) t = 0;
    else if (t > 1) t = 1;
    if (t != t) return {0, 0, 0, 0};
    auto channel = [t](uint8_t x, uint8_t y) {
        return uint8_t(int32_t(float(x) + float(int32_t(y) - int32_t(x)) * t));
    };
    return {channel(a.r, b.r), channel(a.g, b.g), channel(a.b, b.b), channel(a.a, b.a)};
}

}  // namespace

void CsGradient::ModifyMesh(UiMesh& mesh) {
    if (!is_active()) return;
    mesh.read_triangle_list(triangles_);
    ModifyVertices(triangles_);
    mesh.clear();
    mesh.add_triangle_list(triangles_);
}

void CsGradient::ModifyVertices(std::vector<UiVertex>& vertices) {
    if (!is_active() || vertices.empty()) return;
    if (GradientType != Type::Vertical && GradientType != Type::Horizontal) return;
    const bool vertical = GradientType == Type::Vertical;
    auto axis = [vertical](const UiVertex& v) { return vertical ? v.position.y : v.position.x; };

    const size_t n = vertices.size();
    float low = axis(vertices[0]);
    float high = low;
    for (size_t i = n - 1; i >= 1; --i) {
        const float c = axis(vertices[i]);
        if (c > high) high = c;
        else if (c < low) low = c;
    }
    const float scale = 1.0f / (high - low);
    // Vertical: the lowest vertices get the end colour; horizontal: the leftmost get the start colour.
    const Color32 from = vertical ? EndColor : StartColor;
    const Color32 to = vertical ? StartColor : EndColor;
    for (size_t i = n; i-- > 0;) {
        const float t = scale * (axis(vertices[i]) - low) - Offset;
        vertices[i].color = blend(from, to, t);
    }
}

void CsGradient::describe(ClassBuilder<CsGradient>& c) {
    c.field("GradientType", &CsGradient::GradientType)
        .field("Offset", &CsGradient::Offset)
        .field("StartColor", &CsGradient::StartColor)
        .field("EndColor", &CsGradient::EndColor);
}

}  // namespace lifesim
