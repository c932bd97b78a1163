// Building the navigation mesh with Recast: surfaces and obstacles are voxelised, obstacle footprints
// are cut out, the walkable area is shrunk by the agent radius, and the result becomes a tiled Detour
// mesh (tiles are built in parallel).
#include <DetourNavMeshBuilder.h>
#include <Recast.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <string>
#include <thread>

#include "engine/log.h"
#include "navigation_system.h"

namespace lifesim {

namespace {

// Polygon flag every walkable polygon carries (the default query filter needs a non-zero flag).
constexpr unsigned short kWalkFlag = 1;
// Grids larger than this many columns a side are refused (about 2.4 km at the default cell size).
constexpr int kMaxGridSide = 8192;
constexpr int kMaxBuildThreads = 8;

// Recast reports problems through its context; they become engine warnings.
class BuildContext : public rcContext {
public:
    explicit BuildContext(std::atomic<int>& warnings) : rcContext(true), warnings_(warnings) {}

protected:
    void doLog(const rcLogCategory category, const char* msg, const int) override {
        if (category == RC_LOG_ERROR || category == RC_LOG_WARNING) {
            ++warnings_;
            log::warning(std::string("navigation: ") + msg);
        }
    }

private:
    std::atomic<int>& warnings_;
};

// Owns Recast's intermediate results for one build.
struct Intermediates {
    rcHeightfield* solid = nullptr;
    rcCompactHeightfield* chf = nullptr;
    rcContourSet* contours = nullptr;
    rcPolyMesh* poly = nullptr;
    rcPolyMeshDetail* detail = nullptr;
    ~Intermediates() {
        rcFreeHeightField(solid);
        rcFreeCompactHeightfield(chf);
        rcFreeContourSet(contours);
        rcFreePolyMesh(poly);
        rcFreePolyMeshDetail(detail);
    }
};

// The faces of a box as corner quads (see NavBox for the corner numbering).
constexpr int kFaces[6][4] = {
    {0, 2, 6, 4}, {1, 5, 7, 3},  // -x, +x
    {0, 4, 5, 1}, {2, 3, 7, 6},  // -y, +y
    {0, 1, 3, 2}, {4, 6, 7, 5},  // -z, +z
};

struct Triangles {
    std::vector<float> verts;
    std::vector<int> tris;
    std::vector<unsigned char> areas;

    int add_vertex(Vec3 v) {
        verts.insert(verts.end(), {v.x, v.y, v.z});
        return int(verts.size() / 3) - 1;
    }
    Vec3 vertex(int i) const { return {verts[size_t(i) * 3], verts[size_t(i) * 3 + 1], verts[size_t(i) * 3 + 2]}; }

    // Adds a quad as two triangles wound so that their normal points along `outward` (Recast takes
    // the normal as cross(b - a, c - a)). `walk_cos`: a triangle is walkable when its normal's y is
    // above this; pass a value above 1 for never.
    void add_quad(const Vec3 (&q)[4], Vec3 outward, float walk_cos) {
        Vec3 n = cross(q[1] - q[0], q[2] - q[0]);
        bool flip = dot(n, outward) < 0;
        int idx[4];
        for (int i = 0; i < 4; ++i) idx[i] = add_vertex(q[i]);
        const int order[2][3] = {{0, 1, 2}, {0, 2, 3}};
        for (auto& t : order) {
            int a = idx[t[0]], b = idx[flip ? t[2] : t[1]], c = idx[flip ? t[1] : t[2]];
            Vec3 tn = cross(vertex(b) - vertex(a), vertex(c) - vertex(a)).normalized();
            if (tn == Vec3{}) continue;  // degenerate (a zero-size face)
            tris.insert(tris.end(), {a, b, c});
            areas.push_back(tn.y > walk_cos ? RC_WALKABLE_AREA : RC_NULL_AREA);
        }
    }

    void add_box(const NavBox& box, float walk_cos) {
        Vec3 centre{};
        for (Vec3 c : box.corners) centre += c;
        centre = centre / 8.0f;
        if (box.flat) {
            const Vec3 q[4] = {box.corners[0], box.corners[1], box.corners[5], box.corners[4]};
            add_quad(q, Vec3::up(), walk_cos);
            return;
        }
        for (auto& f : kFaces) {
            const Vec3 q[4] = {box.corners[size_t(f[0])], box.corners[size_t(f[1])], box.corners[size_t(f[2])],
                               box.corners[size_t(f[3])]};
            Vec3 face_centre = (q[0] + q[1] + q[2] + q[3]) / 4.0f;
            add_quad(q, face_centre - centre, walk_cos);
        }
    }
};

// Convex hull of the corners in the xz plane (duplicates and collinear points dropped); returns the
// number of points written to `out` as (x, y, z) triples.
int hull_xz(const std::array<Vec3, 8>& pts, float* out) {
    std::array<Vec3, 8> p = pts;
    std::sort(p.begin(), p.end(), [](Vec3 a, Vec3 b) { return a.x < b.x || (a.x == b.x && a.z < b.z); });
    auto turn = [](Vec3 o, Vec3 a, Vec3 b) { return (a.x - o.x) * (b.z - o.z) - (a.z - o.z) * (b.x - o.x); };
    Vec3 h[16];
    int k = 0;
    for (int i = 0; i < 8; ++i) {
        while (k >= 2 && turn(h[k - 2], h[k - 1], p[size_t(i)]) <= 0) --k;
        h[k++] = p[size_t(i)];
    }
    for (int i = 6, t = k + 1; i >= 0; --i) {
        while (k >= t && turn(h[k - 2], h[k - 1], p[size_t(i)]) <= 0) --k;
        h[k++] = p[size_t(i)];
    }
    int n = k - 1;
    for (int i = 0; i < n; ++i) {
        out[i * 3] = h[i].x;
        out[i * 3 + 1] = h[i].y;
        out[i * 3 + 2] = h[i].z;
    }
    return n;
}

// Walkable triangles bucketed on a coarse grid, for finding the real surface under a mesh vertex.
class SurfaceIndex {
public:
    SurfaceIndex(const Triangles& t, const float* bmin, const float* bmax) : t_(t) {
        min_x_ = bmin[0];
        min_z_ = bmin[2];
        w_ = std::max(1, int(std::ceil((bmax[0] - bmin[0]) / kCell)));
        h_ = std::max(1, int(std::ceil((bmax[2] - bmin[2]) / kCell)));
        cells_.resize(size_t(w_) * size_t(h_));
        for (size_t i = 0; i < t.areas.size(); ++i) {
            if (t.areas[i] != RC_WALKABLE_AREA) continue;
            float lo_x = 1e30f, hi_x = -1e30f, lo_z = 1e30f, hi_z = -1e30f;
            for (int k = 0; k < 3; ++k) {
                Vec3 v = t.vertex(t.tris[i * 3 + size_t(k)]);
                lo_x = std::min(lo_x, v.x), hi_x = std::max(hi_x, v.x);
                lo_z = std::min(lo_z, v.z), hi_z = std::max(hi_z, v.z);
            }
            for (int z = cell_z(lo_z); z <= cell_z(hi_z); ++z)
                for (int x = cell_x(lo_x); x <= cell_x(hi_x); ++x) cells_[size_t(z) * size_t(w_) + size_t(x)].push_back(int(i));
        }
    }

    // The height of the walkable face under (x, z) closest to `y`, if one is within `tolerance`.
    bool height_near(float x, float y, float z, float tolerance, float& out) const {
        const auto& cell = cells_[size_t(cell_z(z)) * size_t(w_) + size_t(cell_x(x))];
        float best = tolerance;
        bool found = false;
        for (int i : cell) {
            Vec3 a = t_.vertex(t_.tris[size_t(i) * 3]), b = t_.vertex(t_.tris[size_t(i) * 3 + 1]),
                 c = t_.vertex(t_.tris[size_t(i) * 3 + 2]);
            // Barycentric coordinates in the xz plane, with a little slack for points on edges.
            float d = (b.z - c.z) * (a.x - c.x) + (c.x - b.x) * (a.z - c.z);
            if (std::fabs(d) < 1e-9f) continue;
            float u = ((b.z - c.z) * (x - c.x) + (c.x - b.x) * (z - c.z)) / d;
            float v = ((c.z - a.z) * (x - c.x) + (a.x - c.x) * (z - c.z)) / d;
            constexpr float kSlack = -1e-3f;
            if (u < kSlack || v < kSlack || u + v > 1 - kSlack) continue;
            float h = u * a.y + v * b.y + (1 - u - v) * c.y;
            if (std::fabs(h - y) <= best) {
                best = std::fabs(h - y);
                out = h;
                found = true;
            }
        }
        return found;
    }

private:
    static constexpr float kCell = 8.0f;
    int cell_x(float x) const { return std::clamp(int((x - min_x_) / kCell), 0, w_ - 1); }
    int cell_z(float z) const { return std::clamp(int((z - min_z_) / kCell), 0, h_ - 1); }
    const Triangles& t_;
    float min_x_ = 0, min_z_ = 0;
    int w_ = 1, h_ = 1;
    std::vector<std::vector<int>> cells_;
};

void snap_heights(dtNavMesh& mesh, const SurfaceIndex& index, float tolerance) {
    // The tile data belongs to the mesh (it was handed over with DT_TILE_FREE_DATA) and is writable;
    // Detour only exposes it through a const view here.
    const dtNavMesh& view = mesh;
    auto fix = [&](float* v, int count) {
        for (int i = 0; i < count; ++i) {
            float* p = v + size_t(i) * 3;
            float h;
            if (index.height_near(p[0], p[1], p[2], tolerance, h)) p[1] = h;
        }
    };
    for (int t = 0; t < view.getMaxTiles(); ++t) {
        const dtMeshTile* tile = view.getTile(t);
        if (!tile || !tile->header) continue;
        fix(const_cast<float*>(tile->verts), tile->header->vertCount);
        fix(const_cast<float*>(tile->detailVerts), tile->header->detailVertCount);
    }
}

}  // namespace

namespace {

// What every tile of one build shares.
struct BuildInput {
    rcConfig cfg;  // whole-area bounds; width/height are the whole grid's
    int tile_cells = 0;
    int border = 0;
    const Triangles* geo = nullptr;
    std::vector<float> tri_bounds;  // per triangle: min x, min z, max x, max z
    struct Cut {
        float hull[8 * 3];
        int n = 0;
        float lo = 0, hi = 0;
        float min_x = 0, min_z = 0, max_x = 0, max_z = 0;
    };
    std::vector<Cut> cuts;
    mutable std::atomic<int> warnings{0};
};

struct TileOutput {
    unsigned char* data = nullptr;
    int size = 0;
    int polygons = 0;
    int vertices = 0;
};

bool overlaps(float a_min_x, float a_min_z, float a_max_x, float a_max_z, const float* bmin, const float* bmax) {
    return a_min_x <= bmax[0] && a_max_x >= bmin[0] && a_min_z <= bmax[2] && a_max_z >= bmin[2];
}

// One tile: voxelise what overlaps it (with a border, so that erosion and regions see the
// neighbourhood), cut the obstacles, partition and polygonise. Runs on a worker thread: it touches
// only its own Recast data and `out`.
void build_tile(const BuildInput& in, int tx, int ty, TileOutput& out) {
    rcConfig cfg = in.cfg;
    const float tile_world = float(in.tile_cells) * cfg.cs;
    cfg.borderSize = in.border;
    cfg.width = cfg.height = in.tile_cells + in.border * 2;
    cfg.bmin[0] = in.cfg.bmin[0] + float(tx) * tile_world - float(in.border) * cfg.cs;
    cfg.bmin[2] = in.cfg.bmin[2] + float(ty) * tile_world - float(in.border) * cfg.cs;
    cfg.bmax[0] = in.cfg.bmin[0] + float(tx + 1) * tile_world + float(in.border) * cfg.cs;
    cfg.bmax[2] = in.cfg.bmin[2] + float(ty + 1) * tile_world + float(in.border) * cfg.cs;

    const Triangles& geo = *in.geo;
    std::vector<int> tris;
    std::vector<unsigned char> areas;
    for (size_t i = 0; i < geo.areas.size(); ++i) {
        const float* b = &in.tri_bounds[i * 4];
        if (!overlaps(b[0], b[1], b[2], b[3], cfg.bmin, cfg.bmax)) continue;
        tris.insert(tris.end(), {geo.tris[i * 3], geo.tris[i * 3 + 1], geo.tris[i * 3 + 2]});
        areas.push_back(geo.areas[i]);
    }
    if (areas.empty()) return;

    BuildContext ctx(in.warnings);
    Intermediates m;
    m.solid = rcAllocHeightfield();
    if (!m.solid || !rcCreateHeightfield(&ctx, *m.solid, cfg.width, cfg.height, cfg.bmin, cfg.bmax, cfg.cs, cfg.ch))
        return;
    if (!rcRasterizeTriangles(&ctx, geo.verts.data(), int(geo.verts.size() / 3), tris.data(), areas.data(),
                              int(areas.size()), *m.solid, cfg.walkableClimb))
        return;
    // Low obstacles are not turned into steps (rcFilterLowHangingWalkableObstacles is left out):
    // an obstacle box always blocks.
    rcFilterLedgeSpans(&ctx, cfg.walkableHeight, cfg.walkableClimb, *m.solid);
    rcFilterWalkableLowHeightSpans(&ctx, cfg.walkableHeight, *m.solid);

    m.chf = rcAllocCompactHeightfield();
    if (!m.chf || !rcBuildCompactHeightfield(&ctx, cfg.walkableHeight, cfg.walkableClimb, *m.solid, *m.chf)) return;
    rcFreeHeightField(m.solid);
    m.solid = nullptr;

    // Obstacle boxes are hollow shells to the voxeliser, so the ground inside a tall one would still
    // be walkable: clear their whole footprint between bottom and top.
    for (const BuildInput::Cut& c : in.cuts)
        if (overlaps(c.min_x, c.min_z, c.max_x, c.max_z, cfg.bmin, cfg.bmax))
            rcMarkConvexPolyArea(&ctx, c.hull, c.n, c.lo, c.hi, RC_NULL_AREA, *m.chf);
    if (!rcErodeWalkableArea(&ctx, cfg.walkableRadius, *m.chf)) return;
    if (!rcBuildDistanceField(&ctx, *m.chf)) return;
    if (!rcBuildRegions(&ctx, *m.chf, cfg.borderSize, cfg.minRegionArea, cfg.mergeRegionArea)) return;

    m.contours = rcAllocContourSet();
    if (!m.contours || !rcBuildContours(&ctx, *m.chf, cfg.maxSimplificationError, cfg.maxEdgeLen, *m.contours))
        return;
    if (m.contours->nconts == 0) return;
    m.poly = rcAllocPolyMesh();
    if (!m.poly || !rcBuildPolyMesh(&ctx, *m.contours, cfg.maxVertsPerPoly, *m.poly)) return;
    m.detail = rcAllocPolyMeshDetail();
    if (!m.detail ||
        !rcBuildPolyMeshDetail(&ctx, *m.poly, *m.chf, cfg.detailSampleDist, cfg.detailSampleMaxError, *m.detail))
        return;
    if (m.poly->npolys == 0) return;
    for (int i = 0; i < m.poly->npolys; ++i) m.poly->flags[i] = m.poly->areas[i] == RC_WALKABLE_AREA ? kWalkFlag : 0;

    dtNavMeshCreateParams p{};
    p.verts = m.poly->verts;
    p.vertCount = m.poly->nverts;
    p.polys = m.poly->polys;
    p.polyAreas = m.poly->areas;
    p.polyFlags = m.poly->flags;
    p.polyCount = m.poly->npolys;
    p.nvp = m.poly->nvp;
    p.detailMeshes = m.detail->meshes;
    p.detailVerts = m.detail->verts;
    p.detailVertsCount = m.detail->nverts;
    p.detailTris = m.detail->tris;
    p.detailTriCount = m.detail->ntris;
    p.walkableHeight = float(cfg.walkableHeight) * cfg.ch;
    p.walkableRadius = float(cfg.walkableRadius) * cfg.cs;
    p.walkableClimb = float(cfg.walkableClimb) * cfg.ch;
    p.tileX = tx;
    p.tileY = ty;
    p.tileLayer = 0;
    rcVcopy(p.bmin, m.poly->bmin);
    rcVcopy(p.bmax, m.poly->bmax);
    p.cs = cfg.cs;
    p.ch = cfg.ch;
    p.buildBvTree = true;
    if (!dtCreateNavMeshData(&p, &out.data, &out.size)) {
        ++in.warnings;
        log::warning("navigation: Detour refused the polygons of tile " + std::to_string(tx) + ", " + std::to_string(ty));
        return;
    }
    out.polygons = m.poly->npolys;
    out.vertices = m.poly->nverts;
}

unsigned int next_pow2(unsigned int v) {
    unsigned int p = 1;
    while (p < v) p <<= 1;
    return p;
}
int ilog2(unsigned int v) {
    int r = 0;
    while (v > 1) v >>= 1, ++r;
    return r;
}

}  // namespace

dtNavMesh* build_nav_mesh(const NavMeshBuildSettings& s, const std::vector<NavBox>& surfaces,
                          const std::vector<NavBox>& obstacles, NavMeshBuildStats& stats, int* warnings) {
    auto started = std::chrono::steady_clock::now();
    stats = NavMeshBuildStats{};
    stats.surfaces = int32_t(surfaces.size());
    stats.obstacles = int32_t(obstacles.size());
    auto finish = [&](dtNavMesh* mesh) {
        stats.milliseconds =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
        stats.built = mesh != nullptr;
        return mesh;
    };
    if (surfaces.empty()) return finish(nullptr);

    const float cs = std::max(s.cell_size, 0.01f), ch = std::max(s.cell_height, 0.01f);
    const float walk_cos = std::cos(std::clamp(s.max_slope, 0.0f, 89.0f) * kDegToRad);
    Triangles geo;
    for (const NavBox& b : surfaces) geo.add_box(b, walk_cos);
    const int surface_verts = int(geo.verts.size() / 3);
    if (geo.tris.empty()) return finish(nullptr);
    for (const NavBox& b : obstacles) geo.add_box(b, 2.0f);

    BuildInput in;
    rcConfig& cfg = in.cfg;
    cfg = rcConfig{};
    cfg.cs = cs;
    cfg.ch = ch;
    cfg.walkableSlopeAngle = s.max_slope;
    cfg.walkableHeight = std::max(3, int(std::ceil(s.agent_height / ch)));
    cfg.walkableClimb = std::max(0, int(std::floor(s.max_climb / ch)));
    cfg.walkableRadius = std::max(0, int(std::ceil(s.agent_radius / cs)));
    cfg.maxEdgeLen = int(12.0f / cs);
    cfg.maxSimplificationError = 1.3f;
    cfg.minRegionArea = 8 * 8;
    cfg.mergeRegionArea = 20 * 20;
    cfg.maxVertsPerPoly = DT_VERTS_PER_POLYGON;
    cfg.detailSampleDist = cs * 6;
    cfg.detailSampleMaxError = ch;
    in.tile_cells = std::clamp(int(s.tile_size), 16, 1024);
    in.border = cfg.walkableRadius + 3;
    in.geo = &geo;

    // Bounds of the surfaces only (their vertices come first): an obstacle outside every surface has
    // nothing to cut.
    rcCalcBounds(geo.verts.data(), surface_verts, cfg.bmin, cfg.bmax);
    // Room above the highest surface for the clearance test, and one cell below the lowest.
    cfg.bmin[1] -= ch;
    cfg.bmax[1] += s.agent_height + ch;
    rcCalcGridSize(cfg.bmin, cfg.bmax, cfg.cs, &cfg.width, &cfg.height);
    stats.grid_width = cfg.width;
    stats.grid_depth = cfg.height;
    const int tiles_x = (cfg.width + in.tile_cells - 1) / in.tile_cells;
    const int tiles_z = (cfg.height + in.tile_cells - 1) / in.tile_cells;
    const int tile_bits = ilog2(next_pow2(unsigned(tiles_x * tiles_z)));
    if (cfg.width > kMaxGridSide || cfg.height > kMaxGridSide || tile_bits > 14) {
        log::warning("Navigation mesh not built: the walkable area is " + std::to_string(cfg.width) + " x " +
                     std::to_string(cfg.height) + " cells, more than " + std::to_string(kMaxGridSide) +
                     " a side (raise cell_size or tile_size)");
        return finish(nullptr);
    }

    in.tri_bounds.resize(geo.areas.size() * 4);
    for (size_t i = 0; i < geo.areas.size(); ++i) {
        float* b = &in.tri_bounds[i * 4];
        b[0] = b[1] = 1e30f;
        b[2] = b[3] = -1e30f;
        for (int k = 0; k < 3; ++k) {
            Vec3 v = geo.vertex(geo.tris[i * 3 + size_t(k)]);
            b[0] = std::min(b[0], v.x), b[1] = std::min(b[1], v.z);
            b[2] = std::max(b[2], v.x), b[3] = std::max(b[3], v.z);
        }
    }
    for (const NavBox& b : obstacles) {
        BuildInput::Cut c;
        c.n = hull_xz(b.corners, c.hull);
        if (c.n < 3) continue;
        c.lo = c.hi = b.corners[0].y;
        c.min_x = c.max_x = b.corners[0].x;
        c.min_z = c.max_z = b.corners[0].z;
        for (Vec3 v : b.corners) {
            c.lo = std::min(c.lo, v.y), c.hi = std::max(c.hi, v.y);
            c.min_x = std::min(c.min_x, v.x), c.max_x = std::max(c.max_x, v.x);
            c.min_z = std::min(c.min_z, v.z), c.max_z = std::max(c.max_z, v.z);
        }
        c.lo -= ch;
        in.cuts.push_back(c);
    }

    // Tiles are independent until they are added to the mesh, so they are built on worker threads;
    // adding them in tile order afterwards keeps the result the same however the work was split.
    const int tiles = tiles_x * tiles_z;
    std::vector<TileOutput> out(static_cast<size_t>(tiles));
    std::atomic<int> next{0};
    auto work = [&] {
        for (int i = next++; i < tiles; i = next++) build_tile(in, i % tiles_x, i / tiles_x, out[size_t(i)]);
    };
    int threads = s.build_threads > 0 ? int(s.build_threads) : int(std::thread::hardware_concurrency());
    threads = std::clamp(threads, 1, std::min(tiles, kMaxBuildThreads));
    std::vector<std::thread> pool;
    for (int i = 1; i < threads; ++i) pool.emplace_back(work);
    work();
    for (std::thread& t : pool) t.join();

    dtNavMeshParams params{};
    rcVcopy(params.orig, cfg.bmin);
    params.tileWidth = params.tileHeight = float(in.tile_cells) * cs;
    params.maxTiles = 1 << tile_bits;
    params.maxPolys = 1 << (22 - tile_bits);
    dtNavMesh* mesh = dtAllocNavMesh();
    if (!mesh || dtStatusFailed(mesh->init(&params))) {
        for (TileOutput& t : out) dtFree(t.data);
        dtFreeNavMesh(mesh);
        return finish(nullptr);
    }
    for (TileOutput& t : out) {
        if (!t.data) continue;
        if (t.polygons >= params.maxPolys || dtStatusFailed(mesh->addTile(t.data, t.size, DT_TILE_FREE_DATA, 0, nullptr))) {
            ++in.warnings;
            log::warning("navigation: a tile with " + std::to_string(t.polygons) + " polygons was left out");
            dtFree(t.data);
            continue;
        }
        stats.polygons += t.polygons;
        stats.vertices += t.vertices;
    }
    if (stats.polygons == 0) {
        dtFreeNavMesh(mesh);
        return finish(nullptr);
    }

    if (warnings) *warnings = in.warnings;
    SurfaceIndex index(geo, cfg.bmin, cfg.bmax);
    snap_heights(*mesh, index, 2 * ch + cfg.detailSampleMaxError);
    return finish(mesh);
}

}  // namespace lifesim
