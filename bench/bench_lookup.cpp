// Lookup by tag through interned ids (World::find_with_tag(TagId), find_all_with_tag) at
// most 2 ns, beside the string-keyed World::find_with_tag(std::string_view) and a raw
// std::unordered_map<std::string, ...> lookup. 10,000 active objects carry 100 tags.
#include <algorithm>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "bench_common.h"

namespace lifesim::bench {
namespace {

constexpr int kObjects = 10'000;
constexpr int kTags = 100;
// Lookups per iteration, through a shuffled list of the tags (so that no answer repeats in a row
// and the loop has no arithmetic of its own).
constexpr int kBatch = 1000;

std::string tag_name(int i) {
    std::string s = "BenchTag";
    s += std::to_string(i);
    return s;
}

struct TagRig {
    std::unique_ptr<Engine> eng = make_engine();
    std::vector<TagId> ids;
    std::vector<std::string> names;
    std::vector<TagId> seq_ids;                  // kBatch ids in shuffled order
    std::vector<const std::string*> seq_names;  // the same tags' texts
    TagRig() {
        for (int t = 0; t < kTags; ++t) {
            names.push_back(tag_name(t));
            ids.push_back(intern_tag(names.back()));
        }
        for (int i = 0; i < kObjects; ++i) eng->world().create(object_name(i)).set_tag(names[size_t(i % kTags)]);
        std::vector<int> order;
        for (int i = 0; i < kBatch; ++i) order.push_back(i % kTags);
        std::shuffle(order.begin(), order.end(), std::mt19937(7));
        for (int t : order) {
            seq_ids.push_back(ids[size_t(t)]);
            seq_names.push_back(&names[size_t(t)]);
        }
    }
};

void BM_FindWithTag_Id(benchmark::State& state) {
    TagRig rig;
    World& w = rig.eng->world();
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i) {
            Ref<GameObject> r = w.find_with_tag(rig.seq_ids[size_t(i)]);
            benchmark::DoNotOptimize(r);
        }
    }
    state.counters["ns_per_lookup"] = ns_per(kBatch);
}
BENCHMARK(BM_FindWithTag_Id);

void BM_FindAllWithTag_Id(benchmark::State& state) {
    TagRig rig;
    World& w = rig.eng->world();
    size_t found = 0;
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i) {
            std::span<const Ref<GameObject>> all = w.find_all_with_tag(rig.seq_ids[size_t(i)]);
            benchmark::DoNotOptimize(all);
            found = all.size();
        }
    }
    state.counters["ns_per_lookup"] = ns_per(kBatch);
    state.counters["objects_per_view"] = double(found);
}
BENCHMARK(BM_FindAllWithTag_Id);

void BM_FindWithTag_String(benchmark::State& state) {
    TagRig rig;
    World& w = rig.eng->world();
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i) {
            Ref<GameObject> r = w.find_with_tag(std::string_view(*rig.seq_names[size_t(i)]));
            benchmark::DoNotOptimize(r);
        }
    }
    state.counters["ns_per_lookup"] = ns_per(kBatch);
}
BENCHMARK(BM_FindWithTag_String);

// Baseline: the raw string-keyed hash lookup (std::hash<std::string>, std::string keys).
void BM_Raw_UnorderedMapString(benchmark::State& state) {
    TagRig rig;
    std::unordered_map<std::string, GameObject*> map;
    for (int t = 0; t < kTags; ++t) map.emplace(rig.names[size_t(t)], rig.eng->world().find_with_tag(rig.ids[size_t(t)]).try_get());
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i) {
            auto it = map.find(*rig.seq_names[size_t(i)]);
            benchmark::DoNotOptimize(it->second);
        }
    }
    state.counters["ns_per_lookup"] = ns_per(kBatch);
}
BENCHMARK(BM_Raw_UnorderedMapString);

// Baseline: a plain indexed load by interned id (what an id lookup can at best be).
void BM_Raw_VectorIndex(benchmark::State& state) {
    TagRig rig;
    std::vector<GameObject*> by_id(rig.ids.back() + 1);
    for (int t = 0; t < kTags; ++t) by_id[rig.ids[size_t(t)]] = rig.eng->world().find_with_tag(rig.ids[size_t(t)]).try_get();
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i) {
            GameObject* p = by_id[rig.seq_ids[size_t(i)]];
            benchmark::DoNotOptimize(p);
        }
    }
    state.counters["ns_per_lookup"] = ns_per(kBatch);
}
BENCHMARK(BM_Raw_VectorIndex);

// Baseline: what World::find_with_tag(TagId) does (a per-tag list of Refs, bounds and empty checks),
// written inline here: the difference to BM_FindWithTag_Id is the cost of the out-of-line call.
void BM_Raw_TagIndexInline(benchmark::State& state) {
    TagRig rig;
    std::vector<std::vector<Ref<GameObject>>> index(rig.ids.back() + 1);
    for (int t = 0; t < kTags; ++t) {
        auto all = rig.eng->world().find_all_with_tag(rig.ids[size_t(t)]);
        index[rig.ids[size_t(t)]].assign(all.begin(), all.end());
    }
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i) {
            const TagId tag = rig.seq_ids[size_t(i)];
            Ref<GameObject> r = tag >= index.size() || index[tag].empty() ? Ref<GameObject>() : index[tag].front();
            benchmark::DoNotOptimize(r);
        }
    }
    state.counters["ns_per_lookup"] = ns_per(kBatch);
}
BENCHMARK(BM_Raw_TagIndexInline);

}  // namespace
}  // namespace lifesim::bench

BENCHMARK_MAIN();
