// The sprite library and its built-in set, drawn by code into RGBA buffers on first use.
//
// Sections: [Drawing] [Built-in sprites] [Library]
#include "engine/sprites.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>

#include "engine/assets.h"

namespace lifesim {

// =============================================================================================
// [Drawing]
// =============================================================================================

namespace {

// Alpha is straight, not premultiplied, and the channels are in the order of the bytes in
// Sprite::rgba.
struct Rgba {
    uint8_t r, g, b, a;
};

// A coverage test on points plus the box (x0, y0)-(x1, y1) outside of which it is always false, so
// that filling only visits the pixels the shape can touch.
struct Shape {
    // Takes pixel coordinates with y pointing down; pixel (x, y) covers the square from (x, y) to
    // (x + 1, y + 1).
    std::function<bool(float, float)> inside;
    // The default box is practically unbounded but still fits an int, because fill() converts the
    // sides to int before clipping them to the sprite.
    float x0 = -1e9f, y0 = -1e9f, x1 = 1e9f, y1 = 1e9f;
};

// A pixel buffer with y pointing down (row 0 at the top, as Sprite stores it). Edge pixels are
// sampled 4×4 times so edges come out smooth.
class Painter {
public:
    // Holds a reference, so the sprite must outlive the painter, and its `rgba` must already have
    // width * height * 4 bytes when fill() runs.
    explicit Painter(Sprite& s) : s_(s) {}
    float w() const { return float(s_.width); }
    float h() const { return float(s_.height); }

    // Paints `c` over what is already there, so the order of the fills is the stacking order of
    // the picture.
    void fill(const Shape& shape, Rgba c) {
        constexpr int kSub = 4;
        // Clipping to the sprite keeps blend() inside the buffer. The upper bounds are exclusive:
        // x1 = 5.2 gives 7, so pixel 6 is the last one visited. A box turned inside out, as both()
        // makes from shapes far apart, leaves the loops empty.
        const int px0 = std::max(0, int(std::floor(shape.x0))), py0 = std::max(0, int(std::floor(shape.y0)));
        const int px1 = std::min(s_.width, int(std::ceil(shape.x1)) + 1);
        const int py1 = std::min(s_.height, int(std::ceil(shape.y1)) + 1);
        for (int y = py0; y < py1; ++y)
            for (int x = px0; x < px1; ++x) {
                // Pixels whose corners and centre agree are wholly in or out (every feature drawn
                // here is wider than a pixel); only edge pixels are sampled finely.
                const float fx = float(x), fy = float(y);
                // Five tests settle most pixels of a large shape, which saves the sixteen finer
                // ones.
                const int probes = int(shape.inside(fx, fy)) + int(shape.inside(fx + 1, fy)) +
                                   int(shape.inside(fx, fy + 1)) + int(shape.inside(fx + 1, fy + 1)) +
                                   int(shape.inside(fx + 0.5f, fy + 0.5f));
                if (probes == 0) continue;
                if (probes == 5) {
                    blend(x, y, c, 1);
                    continue;
                }
                // The samples lie at the centres of a 4×4 grid, at offsets 0.125, 0.375, 0.625 and
                // 0.875. With 4 of 16 inside, the coverage is 0.25.
                int hits = 0;
                for (int sy = 0; sy < kSub; ++sy)
                    for (int sx = 0; sx < kSub; ++sx)
                        if (shape.inside(float(x) + (float(sx) + 0.5f) / kSub, float(y) + (float(sy) + 0.5f) / kSub))
                            ++hits;
                // A shape may touch a corner of the pixel and still miss all the samples; such a
                // pixel stays as it is.
                if (hits) blend(x, y, c, float(hits) / (kSub * kSub));
            }
    }

private:
    // Source over destination, straight alpha.
    void blend(int x, int y, Rgba c, float coverage) {
        // Rows follow each other without padding: in a sprite 8 pixels wide, pixel (3, 2) starts
        // at byte (2 * 8 + 3) * 4 = 76.
        uint8_t* p = &s_.rgba[(size_t(y) * size_t(s_.width) + size_t(x)) * 4];
        // Coverage scales the source alpha, so an edge pixel is blended like a more transparent
        // one.
        const float sa = c.a / 255.0f * coverage, da = p[3] / 255.0f;
        const float oa = sa + da * (1 - sa);
        // Both the source and the destination are fully transparent here; going on would divide by
        // zero.
        if (oa <= 0) return;
        const uint8_t src[3] = {c.r, c.g, c.b};
        // Dividing by the resulting alpha turns the weighted sum back into a straight colour.
        // Opaque white at coverage 0.5 over opaque black gives 127.5, rounded to 128; over an
        // empty pixel it stays 255 and just the alpha is halved, so smooth edges get no dark
        // fringe.
        for (int i = 0; i < 3; ++i)
            p[i] = uint8_t(std::lround((src[i] * sa + p[i] * da * (1 - sa)) / oa));
        p[3] = uint8_t(std::lround(oa * 255));
    }
    Sprite& s_;
};

// Compares squared distances, which needs no square root. The centre and radius are captured by
// value, so the shape can outlive this call.
Shape circle(float cx, float cy, float r) {
    return {[=](float x, float y) { return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r; }, cx - r, cy - r,
            cx + r, cy + r};
}
// `r0` is the inner and `r1` the outer radius; both edges belong to the ring, and the outer one
// sets the box.
Shape ring(float cx, float cy, float r0, float r1) {
    return {[=](float x, float y) {
                const float d = (x - cx) * (x - cx) + (y - cy) * (y - cy);
                return d >= r0 * r0 && d <= r1 * r1;
            },
            cx - r1, cy - r1, cx + r1, cy + r1};
}
// Turns the point into the ellipse's own axes and tests it there. As y points down, a positive
// tilt turns clockwise on screen, and -20 raises the right end.
Shape ellipse(float cx, float cy, float rx, float ry, float tilt_deg = 0) {
    const float c = std::cos(tilt_deg * kDegToRad), s = std::sin(tilt_deg * kDegToRad);
    // The larger radius on both axes gives a box that holds the ellipse at any tilt, if not a
    // tight one.
    const float r = std::max(rx, ry);
    return {[=](float x, float y) {
                const float dx = x - cx, dy = y - cy;
                const float u = dx * c + dy * s, v = -dx * s + dy * c;
                return (u * u) / (rx * rx) + (v * v) / (ry * ry) <= 1;
            },
            cx - r, cy - r, cx + r, cy + r};
}
Shape rounded_rect(float x0, float y0, float x1, float y1, float r) {
    return {[=](float x, float y) {
                if (x < x0 || x > x1 || y < y0 || y > y1) return false;
                // Clamping finds the nearest point of the inner rectangle, inset by `r`, and the
                // point may be at most `r` away from it. For a 64 pixel square with r = 16, point
                // (2, 2) clamps to (16, 16): 392 > 256, so it lies outside the rounded corner. `r`
                // must not exceed half of either side, since std::clamp needs its lower bound no
                // greater than its upper one.
                const float cx = std::clamp(x, x0 + r, x1 - r), cy = std::clamp(y, y0 + r, y1 - r);
                return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r;
            },
            x0, y0, x1, y1};
}
// With radius 0 the clamp returns the point itself, so the distance is 0 and the bounds test alone
// decides.
Shape rect(float x0, float y0, float x1, float y1) { return rounded_rect(x0, y0, x1, y1, 0); }
// A line segment of `width` with round ends.
Shape segment(float ax, float ay, float bx, float by, float width) {
    const float h = width / 2;
    return {[=](float x, float y) {
                const float vx = bx - ax, vy = by - ay;
                // `t` is the position along the segment of the point nearest to (x, y); clamping
                // it to 0..1 makes the ends round. The two ends must differ, or the squared length
                // in the divisor is 0.
                const float t = std::clamp(((x - ax) * vx + (y - ay) * vy) / (vx * vx + vy * vy), 0.0f, 1.0f);
                const float dx = x - (ax + vx * t), dy = y - (ay + vy * t);
                return dx * dx + dy * dy <= h * h;
            },
            std::min(ax, bx) - h, std::min(ay, by) - h, std::max(ax, bx) + h, std::max(ay, by) + h};
}
// Even-odd polygon test.
template <size_t N>
Shape polygon(std::array<Vec2, N> pts) {
    Shape s{[=](float x, float y) {
                bool in = false;
                // `j` trails `i` by one and starts at the last point, which closes the outline
                // without repeating the first point.
                for (size_t i = 0, j = N - 1; i < N; j = i++) {
                    const Vec2 a = pts[i], b = pts[j];
                    // Counts the edges crossed by a ray going right from (x, y). Comparing with >
                    // on both ends counts a vertex shared by two edges on one side of the ray
                    // consistently, and skips horizontal edges, so the division cannot be by zero.
                    if ((a.y > y) != (b.y > y) && x < (b.x - a.x) * (y - a.y) / (b.y - a.y) + a.x) in = !in;
                }
                return in;
            },
            1e9f, 1e9f, -1e9f, -1e9f};
    // The box starts inside out, so the first point sets all four sides and the others widen it.
    for (Vec2 p : pts) {
        s.x0 = std::min(s.x0, p.x), s.y0 = std::min(s.y0, p.y);
        s.x1 = std::max(s.x1, p.x), s.y1 = std::max(s.y1, p.y);
    }
    return s;
}
// The intersection can lie no further out than either box, so the tighter side is taken on each
// edge. Shapes that don't meet may give a box with x1 < x0, which fill() treats as empty.
Shape both(Shape a, Shape b) {
    return {[ia = a.inside, ib = b.inside](float x, float y) { return ia(x, y) && ib(x, y); }, std::max(a.x0, b.x0),
            std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1)};
}
// Taking `b` away cannot extend the shape, so the box of `a` still holds.
Shape minus(Shape a, Shape b) {
    return {[ia = a.inside, ib = b.inside](float x, float y) { return ia(x, y) && !ib(x, y); }, a.x0, a.y0, a.x1, a.y1};
}

// Outer and inner points alternate in steps of 36 degrees, starting straight up, which is -90
// degrees with y down. For centre (32, 34) and outer radius 30 the first point is (32, 4).
std::array<Vec2, 10> star_points(float cx, float cy, float outer, float inner) {
    std::array<Vec2, 10> p{};
    for (int i = 0; i < 10; ++i) {
        const float a = (-90.0f + 36.0f * float(i)) * kDegToRad;
        const float r = i % 2 ? inner : outer;
        p[size_t(i)] = {cx + r * std::cos(a), cy + r * std::sin(a)};
    }
    return p;
}

// Digits on a 3×5 grid of cells, one row per string, '#' filled.
constexpr const char* kDigits[10][5] = {
    {"###", "#.#", "#.#", "#.#", "###"}, {".#.", "##.", ".#.", ".#.", "###"}, {"###", "..#", "###", "#..", "###"},
    {"###", "..#", "###", "..#", "###"}, {"#.#", "#.#", "###", "..#", "..#"}, {"###", "#..", "###", "..#", "###"},
    {"###", "#..", "###", "#.#", "###"}, {"###", "..#", ".#.", ".#.", ".#."}, {"###", "#.#", "###", "#.#", "###"},
    {"###", "#.#", "###", "..#", "###"},
};

// The number `n` centred at (cx, cy) in cells of `cell` pixels, each cell grown by `grow` (for an
// outline drawn underneath).
Shape number_shape(int n, float cx, float cy, float cell, float grow) {
    // `n` must not be negative: a minus sign would index outside kDigits.
    const std::string digits = std::to_string(n);
    const float gap = cell;
    // Each digit is three cells wide with one empty cell between digits. For n = 12 and cell = 10
    // the width is 2 * 30 + 10 = 70, so centred at 64 the number starts at x = 29.
    const float width = float(digits.size()) * 3 * cell + float(digits.size() - 1) * gap;
    const float x_start = cx - width / 2, y_start = cy - 2.5f * cell;
    std::vector<std::array<float, 4>> cells;  // x0, y0, x1, y1
    for (size_t d = 0; d < digits.size(); ++d) {
        const float ox = x_start + float(d) * (3 * cell + gap);
        const auto& g = kDigits[digits[d] - '0'];
        for (int row = 0; row < 5; ++row)
            for (int col = 0; col < 3; ++col)
                if (g[row][col] == '#') {
                    // Growing a cell by 3 turns a 10 pixel square into one of 16, which overlaps
                    // its neighbours. The overlap is harmless because the whole number is one
                    // shape and a pixel is blended once per fill.
                    const float x0 = ox + float(col) * cell - grow, y0 = y_start + float(row) * cell - grow;
                    cells.push_back({x0, y0, x0 + cell + 2 * grow, y0 + cell + 2 * grow});
                }
    }
    // The cells are copied into the test, as the local vector is gone by the time fill() calls it.
    return {[cells](float x, float y) {
                for (const auto& c : cells)
                    if (x >= c[0] && x <= c[2] && y >= c[1] && y <= c[3]) return true;
                return false;
            },
            x_start - grow, y_start - grow, x_start + width + grow, y_start + 5 * cell + grow};
}

// `h_deg` must not be negative; values from 360 up wrap round, so 370 gives the same as 10. `s`
// and `v` are in 0..1. The sector of 60 degrees picks which channel gets the full chroma `c` and
// which the partial `x`, and `m` then lifts all three to the wanted brightness. For (120, 0.45,
// 0.95), c = 0.4275, x = 0 and m = 0.5225, which gives (133, 242, 133).
Rgba hsv(float h_deg, float s, float v, uint8_t a = 255) {
    const float c = v * s, hp = std::fmod(h_deg, 360.0f) / 60.0f, x = c * (1 - std::fabs(std::fmod(hp, 2.0f) - 1));
    float r = 0, g = 0, b = 0;
    if (hp < 1) r = c, g = x;
    else if (hp < 2) r = x, g = c;
    else if (hp < 3) g = c, b = x;
    else if (hp < 4) g = x, b = c;
    else if (hp < 5) r = x, b = c;
    else r = c, b = x;
    const float m = v - c;
    return {uint8_t(std::lround((r + m) * 255)), uint8_t(std::lround((g + m) * 255)), uint8_t(std::lround((b + m) * 255)), a};
}

// =============================================================================================
// [Built-in sprites]
// =============================================================================================

constexpr Rgba kWhite{255, 255, 255, 255};
constexpr Rgba kGold{255, 200, 40, 255};
constexpr Rgba kGoldDark{190, 130, 10, 255};
constexpr Rgba kGrey{150, 150, 150, 255};
constexpr Rgba kDark{40, 40, 48, 255};

void draw_white(Painter& p) { p.fill(rect(0, 0, p.w(), p.h()), kWhite); }

// The inset of half a pixel gives the outermost pixels half coverage, which softens the border.
// The radii differ by 2.5, as the insets do, so the grey rim keeps its width round the corners.
void draw_button(Painter& p) {
    p.fill(rounded_rect(0.5f, 0.5f, p.w() - 0.5f, p.h() - 0.5f, 16), {215, 215, 215, 255});
    p.fill(rounded_rect(3, 3, p.w() - 3, p.h() - 3, 13.5f), kWhite);
}

void draw_star(Painter& p, bool filled) {
    const auto outer = polygon(star_points(32, 34, 30, 12));
    const auto inner = polygon(star_points(32, 34, 23, 8.5f));
    if (filled) {
        p.fill(outer, kGoldDark);
        p.fill(inner, kGold);
    } else {
        // The centre is translucent, so the rim is cut out with minus() instead of being painted
        // beneath it as in the filled star; otherwise its grey would show through.
        p.fill(inner, {200, 200, 200, 90});
        p.fill(minus(outer, inner), kGrey);
    }
}

void draw_lock(Painter& p) {
    // Cutting the ring at y = 30 leaves the upper arch of the shackle. The two bars below continue
    // its ends, 15 to 21 and 43 to 49, down past the top of the body at y = 29, which is painted
    // later and covers the joins.
    p.fill(both(ring(32, 26, 11, 17), rect(0, 0, 64, 30)), kGrey);
    p.fill(rect(15, 25, 21, 31), kGrey);
    p.fill(rect(43, 25, 49, 31), kGrey);
    p.fill(rounded_rect(10, 29, 54, 60, 6), kGoldDark);
    p.fill(rounded_rect(13, 32, 51, 57, 4), kGold);
    p.fill(circle(32, 41, 5), kDark);
    p.fill(rect(30, 41, 34, 52), kDark);
}

void draw_music(Painter& p, bool on) {
    const Rgba ink = on ? kWhite : Rgba{190, 190, 190, 255};
    // The note heads come first, then the stems, then the slanted beam whose corners meet the
    // outer sides of both stems.
    p.fill(ellipse(19, 48, 8, 6, -20), ink);
    p.fill(ellipse(45, 42, 8, 6, -20), ink);
    p.fill(rect(24, 12, 28, 47), ink);
    p.fill(rect(50, 6, 54, 41), ink);
    p.fill(polygon(std::array<Vec2, 4>{Vec2{24, 12}, Vec2{54, 6}, Vec2{54, 14}, Vec2{24, 20}}), ink);
    if (!on) {
        // The white stroke is 4 pixels wider than the red one on top, which leaves 2 pixels on
        // either side to set the red apart from the notes.
        p.fill(segment(8, 8, 56, 56, 9), kWhite);
        p.fill(segment(8, 8, 56, 56, 5), {220, 40, 40, 255});
    }
}

void draw_arrow(Painter& p) {
    // The outline is symmetrical about y = 32 and points right, with its tip at (60, 32).
    p.fill(polygon(std::array<Vec2, 7>{Vec2{6, 24}, Vec2{36, 24}, Vec2{36, 10}, Vec2{60, 32}, Vec2{36, 54},
                                       Vec2{36, 40}, Vec2{6, 40}}),
           kWhite);
}

void draw_joystick_base(Painter& p) {
    // Serves as centre on both axes and as the base of the radii, so the sprite must be square. A
    // radius of c - 1 leaves a pixel free at the border for the smooth edge.
    const float c = p.w() / 2;
    p.fill(circle(c, c, c - 1), {0, 0, 0, 90});
    p.fill(ring(c, c, c - 6, c - 1), {255, 255, 255, 170});
}

void draw_joystick_knob(Painter& p) {
    const float c = p.w() / 2;
    // Slightly translucent, so a little of what lies behind the knob shows through; the grey rim
    // on top is opaque.
    p.fill(circle(c, c, c - 1), {255, 255, 255, 225});
    p.fill(ring(c, c, c - 5, c - 1), {170, 170, 170, 255});
}

void draw_level(Painter& p, int n) {
    // Steps the hue by 30 degrees per level: level 1 gets 0, level 4 gets 90, and level 13 would
    // start again at 0.
    const float hue = float((n - 1) * 30 % 360);
    p.fill(rounded_rect(0.5f, 0.5f, p.w() - 0.5f, p.h() - 0.5f, 14), hsv(hue, 0.45f, 0.95f));
    // The fixed 127.5 equals p.w() - 0.5 at the 128 pixels this picture is drawn at; the positions
    // of the sun, hills and number assume that size too.
    p.fill(both(circle(96, 30, 16), rounded_rect(0.5f, 0.5f, 127.5f, 127.5f, 14)), {255, 235, 120, 255});
    const auto frame = rounded_rect(0.5f, 0.5f, p.w() - 0.5f, p.h() - 0.5f, 14);
    // The centres lie below the bottom edge, so just the tops of the circles show, as hills
    // reaching up to y = 90 and y = 95. Clipping to the frame keeps them out of the rounded
    // corners.
    p.fill(both(circle(30, 150, 60), frame), hsv(hue + 20, 0.6f, 0.65f));
    p.fill(both(circle(105, 160, 65), frame), hsv(hue + 40, 0.65f, 0.55f));
    // The grown number goes first, so a dark outline of 3 pixels remains around the white one.
    p.fill(number_shape(n, 64, 66, 10, 3), kDark);
    p.fill(number_shape(n, 64, 66, 10, 0), kWhite);
}

// The game's title picture: a morning town under a big sun, a house and a car on the road.
void draw_title(Painter& p) {
    // Most places are fractions of the size, but radii and dash lengths are in pixels, so another
    // sprite size would change the proportions.
    const float w = p.w(), h = p.h();
    // Intersecting the background shapes with this frame keeps the corners transparent.
    const auto frame = rounded_rect(0.5f, 0.5f, w - 0.5f, h - 0.5f, 18);
    p.fill(frame, {120, 190, 240, 255});
    p.fill(both(rect(0, 0, w, h * 0.35f), frame), {170, 215, 250, 255});
    p.fill(both(circle(w * 0.8f, h * 0.3f, 26), frame), {255, 214, 90, 255});
    p.fill(both(circle(w * 0.2f, h * 1.05f, 90), frame), {95, 170, 80, 255});
    p.fill(both(circle(w * 0.75f, h * 1.1f, 110), frame), {75, 150, 65, 255});
    p.fill(both(rect(0, h * 0.78f, w, h * 0.92f), frame), {58, 58, 64, 255});
    // Dashes of 18 pixels with gaps of 18: at a width of 256 they start at 10, 46 and so on up to
    // 226, and the last one ends at 244, inside the frame.
    for (float x = 10; x < w; x += 36) p.fill(rect(x, h * 0.845f, x + 18, h * 0.855f), {242, 194, 48, 255});
    // The house.
    p.fill(rect(w * 0.14f, h * 0.5f, w * 0.36f, h * 0.78f), {241, 227, 198, 255});
    // The eaves reach down to 0.52 while the wall starts at 0.5, so no sky shows between them.
    p.fill(polygon(std::array<Vec2, 3>{Vec2{w * 0.11f, h * 0.52f}, Vec2{w * 0.25f, h * 0.3f}, Vec2{w * 0.39f, h * 0.52f}}),
           {156, 59, 46, 255});
    p.fill(rect(w * 0.22f, h * 0.62f, w * 0.28f, h * 0.78f), {122, 74, 36, 255});
    p.fill(rect(w * 0.16f, h * 0.56f, w * 0.2f, h * 0.64f), {159, 211, 240, 255});
    p.fill(rect(w * 0.3f, h * 0.56f, w * 0.34f, h * 0.64f), {159, 211, 240, 255});
    // The car.
    p.fill(rounded_rect(w * 0.52f, h * 0.74f, w * 0.72f, h * 0.84f, 5), {214, 40, 40, 255});
    // The cabin overlaps the top of the body, and the wheels follow last so that they cover its
    // lower edge.
    p.fill(rounded_rect(w * 0.56f, h * 0.68f, w * 0.67f, h * 0.76f, 5), {38, 50, 61, 255});
    p.fill(circle(w * 0.57f, h * 0.85f, 6), {21, 21, 21, 255});
    p.fill(circle(w * 0.67f, h * 0.85f, 6), {21, 21, 21, 255});
}

// A level button while its level is locked: a grey card with the lock.
void draw_level_locked(Painter& p) {
    p.fill(rounded_rect(0.5f, 0.5f, p.w() - 0.5f, p.h() - 0.5f, 14), {110, 110, 118, 255});
    p.fill(rounded_rect(6, 6, p.w() - 6, p.h() - 6, 10), {80, 80, 88, 255});
    const float c = p.w() / 2;
    // The same construction as in draw_lock(): an arch cut from a ring, two bars as its legs, and
    // a body painted over their lower ends.
    p.fill(both(ring(c, 54, 15, 23), rect(0, 0, p.w(), 58)), kGrey);
    p.fill(rect(c - 23, 52, c - 15, 64), kGrey);
    p.fill(rect(c + 15, 52, c + 23, 64), kGrey);
    p.fill(rounded_rect(c - 30, 62, c + 30, 104, 8), kGoldDark);
    p.fill(rounded_rect(c - 26, 66, c + 26, 100, 6), kGold);
    p.fill(circle(c, 78, 6), kDark);
    p.fill(rect(c - 2.5f, 78, c + 2.5f, 92), kDark);
}

// Driving instructions, one picture per control mode.
void draw_help_buttons(Painter& p) {
    p.fill(rounded_rect(0.5f, 0.5f, p.w() - 0.5f, p.h() - 0.5f, 14), {20, 50, 79, 230});
    // Left and right on the left, brake and accelerate on the right.
    p.fill(polygon(std::array<Vec2, 3>{Vec2{12, 64}, Vec2{34, 48}, Vec2{34, 80}}), kWhite);
    // Mirrors the left arrow about x = 37.
    p.fill(polygon(std::array<Vec2, 3>{Vec2{62, 64}, Vec2{40, 48}, Vec2{40, 80}}), kWhite);
    // Both pedals end at y = 96, and the accelerator is the taller one.
    p.fill(rounded_rect(76, 56, 94, 96, 4), {229, 57, 53, 255});
    p.fill(rounded_rect(100, 40, 118, 96, 4), {67, 160, 71, 255});
}

void draw_help_steering(Painter& p) {
    p.fill(rounded_rect(0.5f, 0.5f, p.w() - 0.5f, p.h() - 0.5f, 14), {20, 50, 79, 230});
    const float c = p.w() / 2;
    p.fill(ring(c, c, 32, 42), kWhite);
    p.fill(circle(c, c, 9), kWhite);
    // The spokes end at radius 36 with caps of 3.5, which stays within the rim's 32 to 42, so the
    // round ends don't show. The third spoke points down.
    p.fill(segment(c - 36, c, c + 36, c, 7), kWhite);
    p.fill(segment(c, c, c, c + 36, 7), kWhite);
    p.fill(polygon(std::array<Vec2, 3>{Vec2{14, 30}, Vec2{30, 14}, Vec2{30, 34}}), kGold);
    // The left arrow mirrored: its x values are taken from the right edge.
    p.fill(polygon(std::array<Vec2, 3>{Vec2{p.w() - 14, 30}, Vec2{p.w() - 30, 14}, Vec2{p.w() - 30, 34}}), kGold);
}

void draw_help_tilt(Painter& p) {
    p.fill(rounded_rect(0.5f, 0.5f, p.w() - 0.5f, p.h() - 0.5f, 14), {20, 50, 79, 230});
    // A phone held sideways, tilted, with arrows for the turn.
    p.fill(polygon(std::array<Vec2, 4>{Vec2{24, 58}, Vec2{96, 38}, Vec2{106, 74}, Vec2{34, 94}}), kWhite);
    // Painted over the white body, this darker quadrilateral leaves a rim and reads as the screen.
    p.fill(polygon(std::array<Vec2, 4>{Vec2{30, 60}, Vec2{93, 43}, Vec2{100, 71}, Vec2{37, 88}}), {38, 50, 61, 255});
    p.fill(polygon(std::array<Vec2, 3>{Vec2{10, 104}, Vec2{30, 112}, Vec2{14, 122}}), kGold);
    p.fill(polygon(std::array<Vec2, 3>{Vec2{118, 24}, Vec2{98, 16}, Vec2{114, 6}}), kGold);
}

struct Builtin {
    // Just a pointer, so the text must live as long as the table; string literals do.
    const char* name;
    // Side length in pixels; the built-in sprites are square.
    int32_t size;
    // A plain function pointer, which a lambda without captures converts to. Whatever varies
    // between sprites sharing a lambda has to come in through `arg`.
    void (*draw)(Painter&, int);
    int arg;
};

const std::vector<Builtin>& builtins() {
    // Built on the first call and constant afterwards, so pointers to its elements stay valid;
    // SpriteLibrary::Entry::pending relies on that.
    static const std::vector<Builtin> list = [] {
        std::vector<Builtin> v = {
            {"white", 8, [](Painter& p, int) { draw_white(p); }, 0},
            {"button", 64, [](Painter& p, int) { draw_button(p); }, 0},
            {"star_filled", 64, [](Painter& p, int) { draw_star(p, true); }, 0},
            {"star_empty", 64, [](Painter& p, int) { draw_star(p, false); }, 0},
            {"lock", 64, [](Painter& p, int) { draw_lock(p); }, 0},
            {"music_on", 64, [](Painter& p, int) { draw_music(p, true); }, 0},
            {"music_off", 64, [](Painter& p, int) { draw_music(p, false); }, 0},
            {"arrow", 64, [](Painter& p, int) { draw_arrow(p); }, 0},
            {"joystick_base", 128, [](Painter& p, int) { draw_joystick_base(p); }, 0},
            {"joystick_knob", 64, [](Painter& p, int) { draw_joystick_knob(p); }, 0},
        };
        // The names are spelled out because Builtin keeps just a pointer: one into a temporary
        // string built from `i` would dangle.
        static const char* const kLevels[12] = {"level_1", "level_2", "level_3", "level_4",  "level_5",  "level_6",
                                                "level_7", "level_8", "level_9", "level_10", "level_11", "level_12"};
        for (int i = 1; i <= 12; ++i) v.push_back({kLevels[i - 1], 128, [](Painter& p, int n) { draw_level(p, n); }, i});
        v.push_back({"title", 256, [](Painter& p, int) { draw_title(p); }, 0});
        v.push_back({"level_locked", 128, [](Painter& p, int) { draw_level_locked(p); }, 0});
        v.push_back({"help_buttons", 128, [](Painter& p, int) { draw_help_buttons(p); }, 0});
        v.push_back({"help_steering", 128, [](Painter& p, int) { draw_help_steering(p); }, 0});
        v.push_back({"help_tilt", 128, [](Painter& p, int) { draw_help_tilt(p); }, 0});
        return v;
    }();
    return list;
}

}  // namespace

// =============================================================================================
// [Library]
// =============================================================================================

struct SpriteLibrary::Entry {
    // While `pending` is set, a built-in sprite has its name and size but no pixels yet.
    Sprite sprite;
    const Builtin* pending = nullptr;  // drawn on first find()
};

SpriteLibrary& SpriteLibrary::get() {
    static SpriteLibrary lib;
    return lib;
}

// Enters the built-in sprites by name and size without drawing them, which keeps start-up cheap;
// find() draws one when it is first asked for.
SpriteLibrary::SpriteLibrary() {
    for (const Builtin& b : builtins()) {
        auto e = std::make_unique<Entry>();
        e->sprite.name = b.name;
        e->sprite.width = e->sprite.height = b.size;
        e->pending = &b;
        entries_.push_back(std::move(e));
    }
    // The lookups are binary searches, so the entries must stay sorted by name. The order is that
    // of the characters: "level_10" comes before "level_2".
    std::sort(entries_.begin(), entries_.end(), [](auto& a, auto& b) { return a->sprite.name < b->sprite.name; });
}

SpriteLibrary::Entry* SpriteLibrary::entry(std::string_view name) const {
    // Finds the first name not less than `name`, which may be the end or a different name; both
    // count as not found.
    auto it = std::lower_bound(entries_.begin(), entries_.end(), name,
                               [](const std::unique_ptr<Entry>& e, std::string_view n) { return e->sprite.name < n; });
    return it != entries_.end() && (*it)->sprite.name == name ? it->get() : nullptr;
}

// Returns null for an unknown name. The entries are held by unique_ptr, so the pointer stays valid
// when add() inserts others; adding the same name again changes the sprite it points to.
const Sprite* SpriteLibrary::find(std::string_view name) {
    Entry* e = entry(name);
    if (!e) return nullptr;
    if (e->pending) {
        Sprite& s = e->sprite;
        // Starts from fully transparent pixels and gives the buffer its full size, which Painter
        // needs before the first fill.
        s.rgba.assign(size_t(s.width) * size_t(s.height) * 4, 0);
        Painter p(s);
        e->pending->draw(p, e->pending->arg);
        // Marks the sprite as drawn, so later calls return the same pixels without painting again.
        e->pending = nullptr;
    }
    return &e->sprite;
}

// Does not draw a pending sprite, so asking for names is cheap.
bool SpriteLibrary::contains(std::string_view name) const { return entry(name) != nullptr; }

bool SpriteLibrary::add(Sprite sprite) {
    // The buffer must hold exactly four bytes per pixel: a 2×3 sprite needs 24. The sizes are
    // tested for being positive first, since a negative one would turn into a huge size_t.
    if (sprite.name.empty() || sprite.width <= 0 || sprite.height <= 0 ||
        sprite.rgba.size() != size_t(sprite.width) * size_t(sprite.height) * 4)
        return false;
    if (Entry* e = entry(sprite.name)) {
        // Replaces the sprite in place; the name is equal, so the sort order holds.
        e->sprite = std::move(sprite);
        // Without this, find() would draw the built-in picture over a sprite that replaced it
        // before its first use.
        e->pending = nullptr;
        return true;
    }
    auto e = std::make_unique<Entry>();
    e->sprite = std::move(sprite);
    // Inserting at the lower bound keeps the entries sorted without sorting them again.
    auto it = std::lower_bound(entries_.begin(), entries_.end(), e->sprite.name,
                               [](const std::unique_ptr<Entry>& x, const std::string& n) { return x->sprite.name < n; });
    entries_.insert(it, std::move(e));
    return true;
}

// Returns copies in sorted order, including built-in sprites that have not been drawn yet.
std::vector<std::string> SpriteLibrary::names() const {
    std::vector<std::string> out;
    out.reserve(entries_.size());
    for (auto& e : entries_) out.push_back(e->sprite.name);
    return out;
}

// Unlike names(), this keeps the order of the built-in table and leaves out what add() brought in.
const std::vector<std::string>& SpriteLibrary::builtin_names() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> v;
        for (const Builtin& b : builtins()) v.emplace_back(b.name);
        return v;
    }();
    return names;
}

void register_sprite_catalogue() {
    // Both callbacks ask the library when they are called, so sprites added after the registration
    // are found too.
    register_asset_catalogue(
        SpriteAsset::kind, [](std::string_view n) { return SpriteLibrary::get().contains(n); },
        [] { return SpriteLibrary::get().names(); });
}

}  // namespace lifesim
