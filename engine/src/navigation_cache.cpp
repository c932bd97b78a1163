// The navigation mesh cache: a built mesh is kept in a file named after the hash of everything the
// build reads (settings and the world-space boxes), and the next build from the same input loads it
// instead of voxelising again. The file holds the input itself, so a hash collision or a changed
// scene is seen as stale; a checksum over the whole file catches truncated or damaged files. Either
// way the mesh is built again and the file replaced. Files are written to a temporary name and
// renamed, so engines running at the same time never read a half-written file.
#include <DetourNavMesh.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <system_error>

#include "engine/log.h"

#include "navigation_system.h"

namespace lifesim {

namespace {

constexpr char kMagic[8] = {'L', 'S', 'N', 'A', 'V', 'M', 'S', 'H'};
// The file layout's version. The key also holds a hash of the build's code and of the Recast and
// Detour libraries (made by the engine's CMakeLists.txt), so a mesh from other code is never used.
constexpr uint32_t kFormatVersion = 1;
#ifndef LIFESIM_NAV_CODE_HASH
#error "LIFESIM_NAV_CODE_HASH is defined by engine/CMakeLists.txt"
#endif
constexpr char kCodeHash[] = LIFESIM_NAV_CODE_HASH;
// The folder keeps this many meshes, the most recently used ones: scenes being edited leave a file
// for every version of them.
constexpr size_t kKeptFiles = 32;

// Removes the least recently used mesh files beyond kKeptFiles.
void prune(const std::filesystem::path& dir) {
    std::error_code ec;
    std::vector<std::pair<std::filesystem::file_time_type, std::filesystem::path>> files;
    for (const auto& e : std::filesystem::directory_iterator(dir, ec))
        if (e.path().extension() == ".navmesh") files.emplace_back(e.last_write_time(ec), e.path());
    if (files.size() <= kKeptFiles) return;
    std::sort(files.begin(), files.end());
    for (size_t i = 0; i + kKeptFiles < files.size(); ++i) std::filesystem::remove(files[i].second, ec);
}

uint64_t fnv1a(const char* p, size_t n, uint64_t h = 0xcbf29ce484222325ull) {
    for (size_t i = 0; i < n; ++i) h = (h ^ uint8_t(p[i])) * 0x100000001b3ull;
    return h;
}

template <class T>
void put(std::string& out, const T& v) {
    out.append(reinterpret_cast<const char*>(&v), sizeof v);
}

// Reads the file's fields in order; any read past the end fails the whole load.
struct Reader {
    const std::string& s;
    size_t at = 0;
    bool ok = true;
    template <class T>
    T get() {
        T v{};
        if (!ok || s.size() - at < sizeof v) {
            ok = false;
            return v;
        }
        std::memcpy(&v, s.data() + at, sizeof v);
        at += sizeof v;
        return v;
    }
    const char* bytes(size_t n) {
        if (!ok || s.size() - at < n) {
            ok = false;
            return nullptr;
        }
        const char* p = s.data() + at;
        at += n;
        return p;
    }
};

int align4(size_t n) { return int((n + 3) & ~size_t(3)); }

// The size Detour's layout gives a tile with this header; a tile of any other size is damaged.
bool tile_size_matches(const char* data, size_t size) {
    if (size < sizeof(dtMeshHeader)) return false;
    dtMeshHeader h;
    std::memcpy(&h, data, sizeof h);
    if (h.magic != DT_NAVMESH_MAGIC || h.version != DT_NAVMESH_VERSION) return false;
    const int counts[] = {h.vertCount,       h.polyCount,      h.maxLinkCount, h.detailMeshCount,
                          h.detailVertCount, h.detailTriCount, h.bvNodeCount,  h.offMeshConCount};
    for (int c : counts)
        if (c < 0 || c > (1 << 24)) return false;
    const size_t expected = size_t(align4(sizeof(dtMeshHeader))) +
                            size_t(align4(sizeof(float) * 3 * size_t(h.vertCount))) +
                            size_t(align4(sizeof(dtPoly) * size_t(h.polyCount))) +
                            size_t(align4(sizeof(dtLink) * size_t(h.maxLinkCount))) +
                            size_t(align4(sizeof(dtPolyDetail) * size_t(h.detailMeshCount))) +
                            size_t(align4(sizeof(float) * 3 * size_t(h.detailVertCount))) +
                            size_t(align4(4 * size_t(h.detailTriCount))) +
                            size_t(align4(sizeof(dtBVNode) * size_t(h.bvNodeCount))) +
                            size_t(align4(sizeof(dtOffMeshConnection) * size_t(h.offMeshConCount)));
    return expected == size;
}

}  // namespace

std::filesystem::path nav_cache_dir(const std::string& setting) {
    auto env = [](const char* name) -> std::string {
        const char* v = std::getenv(name);
        return v ? v : "";
    };
    std::string dir = setting.empty() ? env("LIFESIM_NAV_CACHE") : setting;
    if (dir == "off") return {};
    if (!dir.empty()) return dir;
    if (std::string p = env("XDG_CACHE_HOME"); !p.empty())
        return std::filesystem::path(p) / "lifesim" / "navmesh";
    if (std::string p = env("HOME"); !p.empty())
        return std::filesystem::path(p) / ".cache" / "lifesim" / "navmesh";
    return {};
}

std::string nav_build_key(const NavMeshBuildSettings& s, const std::vector<NavBox>& surfaces,
                          const std::vector<NavBox>& obstacles) {
    std::string key;
    key.reserve(64 + (surfaces.size() + obstacles.size()) * (sizeof(NavBox::corners) + 1));
    put(key, kFormatVersion);
    put(key, int32_t(DT_NAVMESH_VERSION));
    key.append(kCodeHash, sizeof kCodeHash - 1);
    // Everything but the thread count, which does not change the result.
    for (float f : {s.cell_size, s.cell_height, s.agent_radius, s.agent_height, s.max_climb, s.max_slope})
        put(key, f);
    put(key, s.tile_size);
    for (const std::vector<NavBox>* list : {&surfaces, &obstacles}) {
        put(key, uint64_t(list->size()));
        for (const NavBox& b : *list) {
            put(key, uint8_t(b.flat));
            for (const Vec3& c : b.corners) put(key, c);
        }
    }
    return key;
}

std::filesystem::path nav_cache_file(const std::filesystem::path& dir, const std::string& key) {
    char name[32];
    std::snprintf(name, sizeof name, "%016llx.navmesh",
                  static_cast<unsigned long long>(fnv1a(key.data(), key.size())));
    return dir / name;
}

dtNavMesh* load_cached_nav_mesh(const std::filesystem::path& file, const std::string& key,
                                NavMeshBuildStats& stats) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return nullptr;
    const std::string s((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto stale = [&](const char* why) -> dtNavMesh* {
        log::info("Navigation mesh cache " + file.string() + " is not used (" + why + "): building again");
        return nullptr;
    };
    if (s.size() < sizeof kMagic + sizeof(uint64_t) || std::memcmp(s.data(), kMagic, sizeof kMagic) != 0)
        return stale("not a cache file");
    uint64_t sum;
    std::memcpy(&sum, s.data() + s.size() - sizeof sum, sizeof sum);
    if (fnv1a(s.data(), s.size() - sizeof sum) != sum) return stale("damaged");
    Reader r{s, sizeof kMagic};
    const uint64_t key_size = r.get<uint64_t>();
    const char* stored_key = key_size == key.size() ? r.bytes(key_size) : nullptr;
    if (!stored_key || std::memcmp(stored_key, key.data(), key.size()) != 0)
        return stale("built from other input");

    NavMeshBuildStats st = stats;
    st.polygons = r.get<int32_t>();
    st.vertices = r.get<int32_t>();
    st.grid_width = r.get<int32_t>();
    st.grid_depth = r.get<int32_t>();
    const dtNavMeshParams params = r.get<dtNavMeshParams>();
    const uint32_t tiles = r.get<uint32_t>();
    if (!r.ok || tiles > uint32_t(params.maxTiles)) return stale("damaged");
    dtNavMesh* mesh = dtAllocNavMesh();
    if (!mesh || dtStatusFailed(mesh->init(&params))) {
        dtFreeNavMesh(mesh);
        return stale("damaged");
    }
    for (uint32_t i = 0; i < tiles; ++i) {
        const auto ref = r.get<dtTileRef>();
        const auto size = r.get<uint32_t>();
        const char* data = r.bytes(size);
        if (!data || !tile_size_matches(data, size)) {
            dtFreeNavMesh(mesh);
            return stale("damaged");
        }
        auto* copy = static_cast<unsigned char*>(dtAlloc(size, DT_ALLOC_PERM));
        if (!copy) {
            dtFreeNavMesh(mesh);
            return stale("out of memory");
        }
        std::memcpy(copy, data, size);
        if (dtStatusFailed(mesh->addTile(copy, int(size), DT_TILE_FREE_DATA, ref, nullptr))) {
            dtFree(copy);
            dtFreeNavMesh(mesh);
            return stale("damaged");
        }
    }
    if (r.at != s.size() - sizeof sum) {
        dtFreeNavMesh(mesh);
        return stale("damaged");
    }
    std::error_code ec;
    std::filesystem::last_write_time(file, std::filesystem::file_time_type::clock::now(),
                                     ec);  // recently used
    st.built = true;
    st.from_cache = true;
    stats = st;
    return mesh;
}

void save_cached_nav_mesh(const std::filesystem::path& file, const std::string& key, const dtNavMesh& mesh,
                          const NavMeshBuildStats& stats) {
    std::string out(kMagic, sizeof kMagic);
    put(out, uint64_t(key.size()));
    out += key;
    put(out, stats.polygons);
    put(out, stats.vertices);
    put(out, stats.grid_width);
    put(out, stats.grid_depth);
    put(out, *mesh.getParams());
    uint32_t tiles = 0;
    for (int i = 0; i < mesh.getMaxTiles(); ++i)
        if (const dtMeshTile* t = mesh.getTile(i); t && t->header && t->dataSize > 0) ++tiles;
    put(out, tiles);
    for (int i = 0; i < mesh.getMaxTiles(); ++i) {
        const dtMeshTile* t = mesh.getTile(i);
        if (!t || !t->header || t->dataSize <= 0) continue;
        put(out, mesh.getTileRef(t));
        put(out, uint32_t(t->dataSize));
        out.append(reinterpret_cast<const char*>(t->data), size_t(t->dataSize));
    }
    put(out, fnv1a(out.data(), out.size()));

    std::error_code ec;
    std::filesystem::create_directories(file.parent_path(), ec);
    static std::atomic<uint32_t> counter{0};
    std::filesystem::path tmp = file;
    tmp += ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
    {
        std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
        f.write(out.data(), std::streamsize(out.size()));
        if (!f.flush()) {
            f.close();
            std::filesystem::remove(tmp, ec);
            log::info("Navigation mesh cache " + file.string() +
                      " could not be written; the mesh is built at every load");
            return;
        }
    }
    std::filesystem::rename(tmp, file, ec);
    if (ec) {
        std::filesystem::remove(tmp, ec);
        log::info("Navigation mesh cache " + file.string() +
                  " could not be written; the mesh is built at every load");
        return;
    }
    prune(file.parent_path());
}

}  // namespace lifesim
