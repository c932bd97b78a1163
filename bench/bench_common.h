// Shared pieces of the benchmark programs: quiet logging, a headless engine, the mixed behaviour
// classes used by the dispatch, sequence and allocation benchmarks, and the per-item counter.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "engine/engine.h"
#include "engine/engine_classes.h"
#include "engine/log.h"
#include "engine/registry.h"

namespace lifesim::bench {

// A counter of seconds per item (the time of one iteration divided by `items`); the console shows it
// with an SI prefix, e.g. "2.3ns", and JSON output in seconds.
inline benchmark::Counter ns_per(double items) {
    return benchmark::Counter(items, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Eight behaviour classes that differ only in what update() adds, so that dispatch sees eight
// distinct virtual targets. The body is one read-modify-write of the object's own memory: the
// figures measure dispatch, not game work.
template <int K>
struct Mover : Behaviour {
    uint32_t n = 0;
    void update() override { n += K + 1; }
};

inline void register_movers() {
    auto& r = Registry::get();
    r.add<Mover<0>>("BenchMover0");
    r.add<Mover<1>>("BenchMover1");
    r.add<Mover<2>>("BenchMover2");
    r.add<Mover<3>>("BenchMover3");
    r.add<Mover<4>>("BenchMover4");
    r.add<Mover<5>>("BenchMover5");
    r.add<Mover<6>>("BenchMover6");
    r.add<Mover<7>>("BenchMover7");
}

// Adds a mover of class k % 8 to `o`.
inline Behaviour& add_mover(GameObject& o, int k) {
    switch (k & 7) {
        case 0: return o.add_component<Mover<0>>();
        case 1: return o.add_component<Mover<1>>();
        case 2: return o.add_component<Mover<2>>();
        case 3: return o.add_component<Mover<3>>();
        case 4: return o.add_component<Mover<4>>();
        case 5: return o.add_component<Mover<5>>();
        case 6: return o.add_component<Mover<6>>();
        default: return o.add_component<Mover<7>>();
    }
}

// The same classes outside any world (for the raw baselines).
inline Behaviour* new_mover(int k) {
    switch (k & 7) {
        case 0: return new Mover<0>();
        case 1: return new Mover<1>();
        case 2: return new Mover<2>();
        case 3: return new Mover<3>();
        case 4: return new Mover<4>();
        case 5: return new Mover<5>();
        case 6: return new Mover<6>();
        default: return new Mover<7>();
    }
}

// The traffic benchmarks drive cars round rectangular rings: `length` along z (centred on z = 0) and
// `width` along x from `x0`, anticlockwise seen from above. Where the k-th of `count` cars spread
// evenly round the ring starts.
inline Vec3 ring_point(float x0, float width, float length, int k, int count) {
    const float x1 = x0 + width, z = length / 2;
    float d = 2 * (length + width) * float(k) / float(count);
    if (d < length) return {x0, 0, -z + d};
    if ((d -= length) < width) return {x0 + d, 0, z};
    if ((d -= width) < length) return {x1, 0, z - d};
    return {x1 - (d - length), 0, -z};
}

// "o<i>" (built with += : GCC 12 warns falsely on "o" + std::to_string(i) under -Wrestrict).
inline std::string object_name(int i) {
    std::string s = "o";
    s += std::to_string(i);
    return s;
}

inline void quiet_log() { log::configure({.to_stderr = false, .file = {}, .min_level = log::Level::debug, .capture = false}); }

// A headless engine with in-memory preferences and no navigation mesh cache (benchmarks that build
// meshes time the build); `data_dir` holds the scene files.
inline std::unique_ptr<Engine> make_engine(const std::string& data_dir = {}) {
    quiet_log();
    register_engine_classes();
    register_movers();
    std::string dir = data_dir;
    if (dir.empty()) {
        // An empty scenes folder of our own, so that nothing from the source tree is read.
        auto p = std::filesystem::temp_directory_path() / "lifesim-bench-empty" / "scenes";
        std::filesystem::create_directories(p);
        dir = p.string();
    }
    return std::make_unique<Engine>(EngineConfig{.prefs_file = "memory", .data_dir = dir, .nav_cache_dir = "off"});
}

}  // namespace lifesim::bench
