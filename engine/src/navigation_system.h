// The per-engine navigation state behind navigation.h: the registered surfaces, obstacles and agents,
// the Detour mesh, query and crowd. Private to the engine.
#pragma once

#include <DetourCrowd.h>
#include <DetourNavMesh.h>
#include <DetourNavMeshQuery.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/navigation.h"

namespace lifesim {

// The corners of a surface or obstacle box in world space: index bit 0 picks +x, bit 1 +y, bit 2 +z
// (local axes). `flat` surfaces use the four corners with bit 1 clear and have no other faces.
struct NavBox {
    std::array<Vec3, 8> corners;
    bool flat = false;
};

// Builds a Detour mesh from the boxes (navigation_build.cpp). Returns null, with `stats` filled and a
// warning logged, when nothing walkable results. The heights of the mesh's vertices are moved onto
// the surfaces' real faces, so agents stand on the geometry rather than a voxel step above it.
// `warnings` (if given) counts the warnings the build logged.
dtNavMesh* build_nav_mesh(const NavMeshBuildSettings& settings, const std::vector<NavBox>& surfaces,
                          const std::vector<NavBox>& obstacles, NavMeshBuildStats& stats, int* warnings = nullptr);

// The mesh cache (navigation_cache.cpp). The key is everything the build reads, as bytes; the file
// is named after its hash and holds it whole, so a file built from other input is never used.
std::string nav_build_key(const NavMeshBuildSettings& settings, const std::vector<NavBox>& surfaces,
                          const std::vector<NavBox>& obstacles);
std::filesystem::path nav_cache_file(const std::filesystem::path& dir, const std::string& key);
// The cached mesh for `key`, with `stats` filled as the build had them (its time excepted), or null
// when there is no usable file (a stale or damaged one is reported at info level).
dtNavMesh* load_cached_nav_mesh(const std::filesystem::path& file, const std::string& key,
                                NavMeshBuildStats& stats);
// Writes the freshly built `mesh` (a failure to write is reported at info level and changes nothing).
void save_cached_nav_mesh(const std::filesystem::path& file, const std::string& key, const dtNavMesh& mesh,
                          const NavMeshBuildStats& stats);
// The folder for cached meshes under `setting` (EngineConfig::nav_cache_dir); empty for none.
std::filesystem::path nav_cache_dir(const std::string& setting);

class NavSystem {
public:
    explicit NavSystem(Engine& engine);
    ~NavSystem();
    NavSystem(const NavSystem&) = delete;
    NavSystem& operator=(const NavSystem&) = delete;

    NavMeshBuildSettings settings;
    NavMeshBuildStats stats;

    void add(NavMeshSurface& s) { list_add(surfaces_, s); }
    void remove(NavMeshSurface& s) { list_remove(surfaces_, s); }
    void add(NavMeshObstacle& o) { list_add(obstacles_, o); }
    void remove(NavMeshObstacle& o) { list_remove(obstacles_, o); }
    // Agents join the crowd at the next step (or rebuild), not here: during a scene switch the old
    // scene's mesh is still in place and must not pull new agents onto it.
    void add(NavMeshAgent& a) { list_add(agents_, a); }
    void remove(NavMeshAgent& a);

    bool rebuild();
    // Steps every agent once per engine frame; later calls in the same frame do nothing.
    void step_frame();

    bool has_mesh() const { return mesh_ != nullptr; }
    // False before the first build: requests are then kept for it.
    bool ever_built() const { return ever_built_; }
    // Nearest mesh point to `p` within `half_extents` (x, y, z).
    bool snap(Vec3 p, Vec3 half_extents, Vec3& out, dtPolyRef* ref = nullptr) const;
    void submit(NavMeshAgent& a);
    bool warp(NavMeshAgent& a, Vec3 position);
    void reset_target(NavMeshAgent& a);
    const dtCrowdAgent* crowd_agent(const NavMeshAgent& a) const;
    float path_length(const NavMeshAgent& a) const;
    uint64_t step_count() const { return steps_; }

private:
    template <class T>
    static void list_add(std::vector<T*>& list, T& item) {
        if (item.slot_ >= 0) return;
        item.slot_ = int32_t(list.size());
        list.push_back(&item);
    }
    template <class T>
    static void list_remove(std::vector<T*>& list, T& item) {
        if (item.slot_ < 0) return;
        T* last = list.back();
        list[size_t(item.slot_)] = last;
        last->slot_ = item.slot_;
        list.pop_back();
        item.slot_ = -1;
    }

    void step(float dt);
    bool join(NavMeshAgent& a);
    void leave(NavMeshAgent& a);
    void free_crowd();
    void reset_crowd();
    void sync(NavMeshAgent& a, float dt);
    void after_step(NavMeshAgent& a, float dt);
    void arrive(NavMeshAgent& a, dtCrowdAgent& ag);
    dtCrowdAgentParams params_of(const NavMeshAgent& a) const;
    // The fields whose change must reach the crowd, as last handed over.
    static void remember_params(const NavMeshAgent& a, float (&applied)[6]);

    Engine& engine_;
    std::filesystem::path cache_dir_;  // empty: every build voxelises
    std::vector<NavMeshSurface*> surfaces_;
    std::vector<NavMeshObstacle*> obstacles_;
    std::vector<NavMeshAgent*> agents_;

    dtNavMesh* mesh_ = nullptr;
    dtNavMeshQuery* query_ = nullptr;
    dtCrowd* crowd_ = nullptr;
    dtQueryFilter filter_;
    int crowd_capacity_ = 0;
    float crowd_radius_ = 0;
    bool ever_built_ = false;
    uint64_t last_frame_ = UINT64_MAX;
    uint64_t steps_ = 0;

    // Scratch for path lengths, sized once for the crowd's longest corridor.
    mutable std::vector<float> straight_;
};

}  // namespace lifesim
