// The colour gradient on a text label of 400 glyphs: CsGradient::ModifyMesh on the label's freshly
// built mesh (read as a triangle list, recoloured, written back), beside the label's own rebuild
// without the effect. The figure is ns_per_glyph. The timed loops must not allocate: the program
// counts global operator new and fails a benchmark whose loop did (allocs_per_iteration).
#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include "bench_common.h"
#include "core/game_classes.h"
#include "engine/ui.h"
#include "ui_effects/cs_gradient.h"

#include "alloc_counter.h"

using lifesim::bench::g_allocs;

namespace lifesim::bench {
namespace {

// Reports the allocations made since `before` per iteration, failing the benchmark if there were any.
void check_no_allocations(benchmark::State& state, uint64_t before) {
    const double per = double(g_allocs.load() - before) / double(state.iterations());
    state.counters["allocs_per_iteration"] = per;
    if (per > 0) state.SkipWithError("the timed loop allocated");
}

constexpr int kGlyphs = 400;

std::string glyph_text() {
    std::string s;
    for (int i = 0; i < kGlyphs; ++i) {
        s += char('a' + i % 26);
        if (i % 40 == 39) s += '\n';
    }
    return s;
}

struct Label {
    std::unique_ptr<Engine> eng = make_engine();
    Text* text = nullptr;
    CsGradient* fx = nullptr;
    Label() {
        register_game_classes();
        GameObject& o = eng->world().create("Label");
        o.add_component<RectTransform>().sizeDelta = {1000, 300};
        text = &o.add_component<Text>();
        text->text = glyph_text();
        fx = &o.add_component<CsGradient>();
    }
};

// ModifyMesh alone, on a copy of the label's built quads (4 vertices, 6 indices a glyph) restored
// before each call; the restore is timed too and measured on its own below.
void BM_CsGradient_ModifyMesh_Text400(benchmark::State& state) {
    Label l;
    l.fx->set_enabled(false);
    const UiMesh built = l.text->mesh();  // the label's own quads
    l.fx->set_enabled(true);
    UiMesh mesh = built;
    l.fx->ModifyMesh(mesh);  // warm-up: the buffers reach their size
    const uint64_t before = g_allocs.load();
    for (auto _ : state) {
        mesh = built;
        l.fx->ModifyMesh(mesh);
        benchmark::DoNotOptimize(mesh.vertices().data());
        benchmark::ClobberMemory();
    }
    check_no_allocations(state, before);
    state.counters["ns_per_glyph"] = ns_per(kGlyphs);
    state.counters["glyphs"] = double(built.vertex_count() / 4);
}
BENCHMARK(BM_CsGradient_ModifyMesh_Text400);

// Baseline: restoring the mesh copy alone.
void BM_Raw_MeshCopy_Text400(benchmark::State& state) {
    Label l;
    l.fx->set_enabled(false);
    const UiMesh built = l.text->mesh();
    UiMesh mesh;
    for (auto _ : state) {
        mesh = built;
        benchmark::DoNotOptimize(mesh.vertices().data());
        benchmark::ClobberMemory();
    }
    state.counters["ns_per_glyph"] = ns_per(kGlyphs);
}
BENCHMARK(BM_Raw_MeshCopy_Text400);

// The whole widget rebuild (layout of 400 glyph quads, then the effect), with and without it.
void rebuild(benchmark::State& state, bool with_effect) {
    Label l;
    l.fx->set_enabled(with_effect);
    l.text->rebuild_mesh();
    const uint64_t before = g_allocs.load();
    for (auto _ : state) {
        l.text->rebuild_mesh();
        benchmark::ClobberMemory();
    }
    check_no_allocations(state, before);
    state.counters["ns_per_glyph"] = ns_per(kGlyphs);
}
void BM_Text400_Rebuild_WithGradient(benchmark::State& state) { rebuild(state, true); }
void BM_Text400_Rebuild_WithoutGradient(benchmark::State& state) { rebuild(state, false); }
BENCHMARK(BM_Text400_Rebuild_WithGradient);
BENCHMARK(BM_Text400_Rebuild_WithoutGradient);

}  // namespace
}  // namespace lifesim::bench

BENCHMARK_MAIN();
