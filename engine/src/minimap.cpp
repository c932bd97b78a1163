/*
 * Draws a top-down map into a UI mesh, turned so that the current heading points up. Box, plane
 * and cylinder renderers under the map root are collected once into flat rectangles sorted by
 * height. Each time the mesh is populated, they are moved into map space using the centre, zoom
 * and heading of a NavigationHud, clipped to the view and drawn. The checkpoint marker and the
 * player arrow follow, so they lie on top.
 */
#include "engine/minimap.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "engine/registry.h"
#include "engine/render_components.h"
#include "engine/tags.h"
#include "engine/world.h"

namespace lifesim {

namespace {

// A convex polygon of at most 4 + 4 corners (a rectangle cut by four edges).
struct Poly {
    std::array<Vec2, 12> p;
    int n = 0;
};

// Keeps the part of `in` on the inner side of the line x·axis <= limit (axis ±x or ±y).
Poly clip(const Poly& in, Vec2 axis, float limit) {
    // Walks the edges a to b, keeping each start corner that is inside and adding the crossing
    // point wherever an edge changes side. The corner order is preserved.
    Poly out;
    auto inside = [&](Vec2 v) { return v.x * axis.x + v.y * axis.y <= limit; };
    for (int i = 0; i < in.n; ++i) {
        const Vec2 a = in.p[size_t(i)], b = in.p[size_t((i + 1) % in.n)];
        const bool ia = inside(a), ib = inside(b);
        if (ia) out.p[size_t(out.n++)] = a;
        if (ia != ib) {
            const float da = a.x * axis.x + a.y * axis.y - limit, db = b.x * axis.x + b.y * axis.y - limit;
            // One end is inside and the other is not, so da - db cannot be zero. With limit 5, an
            // edge from x = 2 to x = 6 has da = -3 and db = 1, giving t = 0.75 and x = 5.
            const float t = da / (da - db);
            out.p[size_t(out.n++)] = {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
        }
    }
    return out;
}

void add_polygon(UiMesh& mesh, const Poly& poly, Color32 c) {
    if (poly.n < 3) return;
    const int32_t base = mesh.vertex_count();
    for (int i = 0; i < poly.n; ++i)
        mesh.add_vertex({poly.p[size_t(i)].x, poly.p[size_t(i)].y, 0}, c, {0.5f, 0.5f});
    // A triangle fan from the first corner, which is correct only for convex polygons. Four
    // corners give (0,1,2) and (0,2,3).
    for (int i = 1; i + 1 < poly.n; ++i) mesh.add_triangle(base, base + i, base + i + 1);
}

// `dir` must have length 1. For size 10 pointing up, the tip is 10 above `at` and the back corners
// are 6 below it, 7 to either side.
void add_arrow(UiMesh& mesh, Vec2 at, Vec2 dir, float size, Color32 c) {
    const Vec2 side{dir.y, -dir.x};
    Poly tri;
    tri.p[0] = {at.x + dir.x * size, at.y + dir.y * size};
    tri.p[1] = {at.x - dir.x * size * 0.6f + side.x * size * 0.7f,
                at.y - dir.y * size * 0.6f + side.y * size * 0.7f};
    tri.p[2] = {at.x - dir.x * size * 0.6f - side.x * size * 0.7f,
                at.y - dir.y * size * 0.6f - side.y * size * 0.7f};
    tri.n = 3;
    add_polygon(mesh, tri, c);
}

}  // namespace

void MinimapView::start() { collect_shapes(); }

// Takes a snapshot: objects that move or change colour later keep their old footprint until this
// runs again.
void MinimapView::collect_shapes() {
    shapes_.clear();
    GameObject* root = mapRoot.try_get();
    if (!root) return;
    std::vector<MeshRenderer*> renderers;
    if (Ref<MeshRenderer> own = root->get_component<MeshRenderer>()) renderers.push_back(&own.get());
    root->get_components_in_children<MeshRenderer>(renderers, false);
    for (MeshRenderer* r : renderers) {
        if (!r->is_active_and_enabled()) continue;
        if (r->mesh != MeshKind::Box && r->mesh != MeshKind::Plane && r->mesh != MeshKind::Cylinder) continue;
        const GameObject& o = r->game_object();
        const Vec3 s = o.lossy_scale();
        // Skipped only if both ground dimensions are small: with a minimum of 1, a wall of 20 by
        // 0.2 stays.
        if (std::max(std::fabs(s.x), std::fabs(s.z)) < minFootprint) continue;
        const Vec3 f = o.forward();
        Shape shape;
        shape.center = {o.position().x, o.position().z};
        shape.half = {std::fabs(s.x) * 0.5f, std::fabs(s.z) * 0.5f};
        shape.yaw = std::atan2(f.x, f.z);
        Color c = r->effective_color();
        // Opaque, so a higher shape fully covers the lower ones drawn before it.
        c.a = 1;
        shape.color = to_color32(c);
        shape.top = o.position().y + std::fabs(s.y) * 0.5f;
        shapes_.push_back(shape);
    }
    // Lowest first, since later polygons are painted over earlier ones. The stable sort keeps
    // collection order among equal heights.
    std::stable_sort(shapes_.begin(), shapes_.end(),
                     [](const Shape& a, const Shape& b) { return a.top < b.top; });
}

void MinimapView::populate_mesh(UiMesh& mesh, const UiRect& local) {
    // Cleared before the early returns, so no checkpoint from an earlier call remains reported.
    cp_shown_ = cp_on_map_ = false;
    NavigationHud* nav = hud.try_get();
    if (!nav) nav = game_object().get_component<NavigationHud>().try_get();
    if (!nav) return;
    const Vec2 centre = nav->map_center();
    const float half_w = local.size().x * 0.5f, half_h = local.size().y * 0.5f;
    // A half width of 100 units and a zoom radius of 50 m give 2 units per metre. The same scale
    // serves both axes, so the radius is exact only across the width.
    const float scale = half_w / std::max(nav->zoom_radius(), 0.01f);  // canvas units per metre
    const Vec2 mid = local.center();
    // World ground offsets to map space: turned so that the heading points up (+y).
    const float h = nav->heading() * kDegToRad;
    // With heading 90 the cosine is 0 and the sine 1, so an offset of (1, 0), due east, becomes
    // (0, 1), straight up.
    const float ch = std::cos(h), sh = std::sin(h);
    auto to_map = [&](Vec2 world) {
        const Vec2 d{world.x - centre.x, world.y - centre.y};
        return Vec2{mid.x + (d.x * ch - d.y * sh) * scale, mid.y + (d.x * sh + d.y * ch) * scale};
    };
    for (const Shape& s : shapes_) {
        const float cy = std::cos(s.yaw), sy = std::sin(s.yaw);
        // At yaw 0 these are (half.x, 0) and (0, half.y). The four corners are the centre plus or
        // minus each, listed in order around the rectangle as clip() needs.
        const Vec2 ax{cy * s.half.x, -sy * s.half.x},
            az{sy * s.half.y, cy * s.half.y};  // east and north axes
        Poly q;
        q.p[0] = to_map({s.center.x - ax.x - az.x, s.center.y - ax.y - az.y});
        q.p[1] = to_map({s.center.x - ax.x + az.x, s.center.y - ax.y + az.y});
        q.p[2] = to_map({s.center.x + ax.x + az.x, s.center.y + ax.y + az.y});
        q.p[3] = to_map({s.center.x + ax.x - az.x, s.center.y + ax.y - az.y});
        q.n = 4;
        q = clip(q, {1, 0}, local.max.x);
        // The lower bounds use a negated axis and limit: x >= min is the same as -x <= -min.
        q = clip(q, {-1, 0}, -local.min.x);
        q = clip(q, {0, 1}, local.max.y);
        q = clip(q, {0, -1}, -local.min.y);
        add_polygon(mesh, q, s.color);
    }

    // The current checkpoint: a dot on the map, else the compass arrow on the edge towards it.
    if (World* w = game_object().world()) {
        for (const Ref<GameObject>& ref : w->find_all_with_tag(find_tag(checkpointTag))) {
            const GameObject* cp = ref.try_get();
            if (!cp) continue;
            const Vec2 at = to_map({cp->position().x, cp->position().z});
            const Vec2 d{at.x - mid.x, at.y - mid.y};
            const float inset = markerSize;
            // The margin of one markerSize keeps the marker from crossing the map's border.
            const bool inside = std::fabs(d.x) <= half_w - inset && std::fabs(d.y) <= half_h - inset;
            cp_shown_ = true;
            cp_on_map_ = inside;
            const Color32 c = to_color32(checkpointColor);
            if (inside) {
                cp_point_ = at;
                Poly dot;
                dot.n = 8;
                for (int i = 0; i < 8; ++i) {
                    const float a = float(i) * 0.785398f;
                    dot.p[size_t(i)] = {at.x + std::cos(a) * markerSize * 0.6f,
                                        at.y + std::sin(a) * markerSize * 0.6f};
                }
                add_polygon(mesh, dot, c);
            } else {
                const float len = std::sqrt(d.x * d.x + d.y * d.y);
                // `at` lies outside the inset rectangle here, so len is above zero as long as that
                // rectangle contains the centre.
                const Vec2 dir{d.x / len, d.y / len};
                // Where the ray from the centre leaves the inset rectangle.
                const float tx = std::fabs(dir.x) > 1e-6f ? (half_w - inset) / std::fabs(dir.x) : 1e9f;
                const float ty = std::fabs(dir.y) > 1e-6f ? (half_h - inset) / std::fabs(dir.y) : 1e9f;
                // The nearer side is hit first. With inset half sizes 90 and 40 and dir (0.8,
                // 0.6), tx is 112.5 and ty about 66.7, so the arrow sits on the top edge.
                const float t = std::min(tx, ty);
                cp_point_ = {mid.x + dir.x * t, mid.y + dir.y * t};
                add_arrow(mesh, cp_point_, dir, markerSize, c);
            }
            // Only the first live object with the tag is shown.
            break;
        }
    }

    // The player at the centre, pointing where the followed object faces on the map.
    Vec2 facing{0, 1};
    // Without a followed object, or when it faces straight up or down, the arrow keeps pointing
    // up.
    if (const GameObject* followed = nav->playerTransform.try_get()) {
        const Vec3 f = followed->forward();
        if (f.x * f.x + f.z * f.z > 1e-8f) {
            // The rotation of to_map without its offset and scale, as this is a direction.
            const Vec2 m{f.x * ch - f.z * sh, f.x * sh + f.z * ch};
            const float l = std::sqrt(m.x * m.x + m.y * m.y);
            facing = {m.x / l, m.y / l};
        }
    }
    add_arrow(mesh, mid, facing, markerSize, to_color32(playerColor));
}

void MinimapView::describe(ClassBuilder<MinimapView>& c) {
    c.field("hud", &MinimapView::hud)
        .field("mapRoot", &MinimapView::mapRoot)
        .field("minFootprint", &MinimapView::minFootprint)
        .field("checkpointTag", &MinimapView::checkpointTag)
        .field("playerColor", &MinimapView::playerColor)
        .field("checkpointColor", &MinimapView::checkpointColor)
        .field("markerSize", &MinimapView::markerSize)
        .field("color", &MinimapView::color)
        .field("raycastTarget", &MinimapView::raycastTarget);
}

}  // namespace lifesim
