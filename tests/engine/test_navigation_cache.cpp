// The navigation mesh cache: a mesh loaded from it behaves exactly like the one built, a changed
// scene or a damaged file is never used, and it is rebuilt and rewritten instead.
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "engine/navigation.h"

#include "support/engine_fixture.h"

namespace lifesim {
namespace {

namespace fs = std::filesystem;

// Runs the same scene in successive engines that can share one cache folder, so a later load finds
// what an earlier one wrote.
class NavigationCacheTest : public ::testing::Test {
protected:
    NavigationCacheTest() {
        register_engine_classes();
        register_navigation_classes();
        // Capture is needed because the damaged-file test counts the logged refusals.
        log::configure({.to_stderr = false, .file = {}, .min_level = log::Level::debug, .capture = true});
        fs::remove_all(dir_);
    }
    ~NavigationCacheTest() override {
        // The engine goes first, so it is no longer running when its cache folder is deleted.
        engine_.reset();
        fs::remove_all(dir_);
        log::configure({});
    }

    // A fresh engine on the cache folder with nav_obstacle loaded.
    void load(const std::string& cache) {
        // The old engine is destroyed before the next is made, so two never coexist; the
        // navigation functions take no engine argument to tell them apart. Clearing the captured
        // log makes later counts cover this load alone.
        engine_.reset();
        log::clear_capture();
        EngineConfig cfg;
        cfg.prefs_file = "memory";
        cfg.nav_cache_dir = cache;
        cfg.data_dir = test::source_dir() + "/tests/data/scenes";
        engine_ = std::make_unique<Engine>(cfg);
        init_navigation(*engine_);
        ASSERT_TRUE(engine_->scenes().load_now("nav_obstacle"));
    }
    std::vector<fs::path> files() const {
        std::vector<fs::path> out;
        // The folder may not exist yet, which counts as no files. The iteration order is
        // unspecified, so callers must not rely on which path comes first.
        if (fs::exists(dir_))
            for (const auto& e : fs::directory_iterator(dir_)) out.push_back(e.path());
        return out;
    }

    // What the mesh gives: heights sampled over the ground, then the walker's path to the goal.
    std::vector<Vec3> behaviour() {
        std::vector<Vec3> out;
        // 30 by 23 samples, then 600 walker positions, in a fixed order, so two results can be
        // compared element by element. The walk moves the walker, so each result to be compared
        // needs a fresh load.
        for (float x = -19; x <= 19; x += 1.3f)
            for (float z = -19; z <= 19; z += 1.7f) {
                Vec3 p;
                // A miss is recorded as a point far outside the ground, so a hole in one mesh
                // cannot match a hit in the other.
                out.push_back(navigation::sample_position({x, 0.5f, z}, 1.0f, p) ? p : Vec3{1e9f, 0, 0});
            }
        GameObject& walker = *engine_->world().find("Walker");
        walker.get_component<NavMeshAgent>()->set_destination(Vec3{15, 0, 0});
        for (int i = 0; i < 600; ++i) {
            engine_->run_frame();
            out.push_back(walker.position());
        }
        return out;
    }

    // The process id in the name keeps test processes that run side by side out of each other's
    // folder.
    fs::path dir_ = fs::temp_directory_path() / ("lifesim-navcache-test-" + std::to_string(::getpid()));
    std::unique_ptr<Engine> engine_;
    std::error_code ec_;
};

TEST_F(NavigationCacheTest, LoadedMeshBehavesExactlyLikeTheBuiltOne) {
    load("off");
    // Kept by value, since the loads below replace the last build's figures.
    const NavMeshBuildStats built = navigation::last_build();
    const std::vector<Vec3> uncached = behaviour();
    EXPECT_TRUE(files().empty());

    load(dir_.string());  // cold: builds and writes
    EXPECT_FALSE(navigation::last_build().from_cache);
    ASSERT_EQ(files().size(), 1u);
    // Compared without a tolerance: every sampled height and walker position must be identical,
    // not just close.
    EXPECT_EQ(behaviour(), uncached);

    load(dir_.string());  // warm: loads
    const NavMeshBuildStats& loaded = navigation::last_build();
    EXPECT_TRUE(loaded.from_cache);
    EXPECT_TRUE(loaded.built);
    EXPECT_EQ(loaded.polygons, built.polygons);
    EXPECT_EQ(loaded.vertices, built.vertices);
    EXPECT_EQ(loaded.grid_width, built.grid_width);
    EXPECT_EQ(loaded.grid_depth, built.grid_depth);
    EXPECT_EQ(loaded.surfaces, built.surfaces);
    EXPECT_EQ(loaded.obstacles, built.obstacles);
    EXPECT_EQ(behaviour(), uncached);
    EXPECT_EQ(files().size(), 1u);
}

TEST_F(NavigationCacheTest, ChangedInputBuildsAfreshAndIsCachedInTurn) {
    load(dir_.string());
    load(dir_.string());
    ASSERT_TRUE(navigation::last_build().from_cache);
    Vec3 p;
    EXPECT_FALSE(navigation::sample_position({0, 0, 0}, 0.5f, p));  // under the block

    engine_->world().find("Block")->set_position({0, 1.5f, 30});  // off the ground
    ASSERT_TRUE(navigation::rebuild());
    EXPECT_FALSE(navigation::last_build().from_cache);
    EXPECT_TRUE(navigation::sample_position({0, 0, 0}, 0.5f, p));
    // The moved block gives a different input, so its mesh gets a file of its own and the first
    // one stays.
    EXPECT_EQ(files().size(), 2u);

    navigation::settings().agent_radius = 0.7f;  // settings are input too
    ASSERT_TRUE(navigation::rebuild());
    EXPECT_FALSE(navigation::last_build().from_cache);
    // The thread count must not affect the mesh, so the file written by the previous rebuild still
    // applies.
    navigation::settings().build_threads = 1;  // but not the thread count
    ASSERT_TRUE(navigation::rebuild());
    EXPECT_TRUE(navigation::last_build().from_cache);
}

TEST_F(NavigationCacheTest, DamagedOrForeignFilesAreRebuiltAndReplaced) {
    // The scene's file, and a second input's file to be put under its name.
    load(dir_.string());
    ASSERT_EQ(files().size(), 1u);
    const fs::path mine = files()[0];
    engine_->world().find("Block")->set_position({0, 1.5f, 30});
    ASSERT_TRUE(navigation::rebuild());
    ASSERT_EQ(files().size(), 2u);
    // Directory order is unspecified, so the second file is found by not being the first.
    const fs::path other = files()[0] == mine ? files()[1] : files()[0];
    auto read = [](const fs::path& f) {
        std::ifstream in(f, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    const std::string good = read(mine), foreign = read(other);

    struct Case {
        const char* name;
        std::string contents;
        const char* reason;
    };
    std::string flipped = good;
    // Flipping one bit leaves the length unchanged, so only a check of the contents can notice it.
    flipped[flipped.size() / 2] ^= 0x40;
    // The last case is an intact file under the wrong name: being undamaged is not enough, it must
    // also belong to this input. Each reason is matched against the log text.
    const std::vector<Case> cases = {
        {"one byte changed", flipped, "damaged"},
        {"cut short", good.substr(0, good.size() - 100), "damaged"},
        {"empty", "", "not a cache file"},
        {"another scene's mesh", foreign, "built from other input"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The temporary stream closes at the end of this statement, so the contents are on disk
        // before the load reads them.
        std::ofstream(mine, std::ios::binary | std::ios::trunc) << c.contents;
        load(dir_.string());
        EXPECT_FALSE(navigation::last_build().from_cache);
        EXPECT_TRUE(navigation::last_build().built);
        EXPECT_EQ(log::count_containing(std::string("is not used (") + c.reason + ")"), 1u);
        // The rewritten file must equal the first one byte for byte, so building and writing have
        // to be repeatable.
        EXPECT_EQ(read(mine), good);  // written again
        load(dir_.string());
        EXPECT_TRUE(navigation::last_build().from_cache);
    }
}

TEST_F(NavigationCacheTest, KeepsTheMostRecentlyUsedMeshes) {
    fs::create_directories(dir_);
    const auto old = fs::file_time_type::clock::now() - std::chrono::hours(24);
    // The files are dated a minute apart from a day ago on, so old0 is the oldest and all are
    // older than the mesh written below.
    for (int i = 0; i < 40; ++i) {
        const fs::path f = dir_ / ("old" + std::to_string(i) + ".navmesh");
        std::ofstream(f) << "x";
        fs::last_write_time(f, old + std::chrono::minutes(i), ec_);
    }
    load(dir_.string());  // writes its mesh, then drops the oldest files
    EXPECT_EQ(files().size(), 32u);
    // 40 old files and the new one make 41; keeping 32 drops the nine oldest, old0 to old8.
    for (int i = 0; i < 9; ++i) EXPECT_FALSE(fs::exists(dir_ / ("old" + std::to_string(i) + ".navmesh")));
    // The new mesh must have survived the clearing out, or this load would have to build it again.
    load(dir_.string());
    EXPECT_TRUE(navigation::last_build().from_cache);
}

}  // namespace
}  // namespace lifesim
