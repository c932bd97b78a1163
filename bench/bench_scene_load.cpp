// Loading a ~5 MB, 5,000-object scene file — SceneLoader::parse_scene (read + simdjson
// parse) + build_scene (validate and build through the class registry) + commit into a World — at
// most twice a fresh parse of the same text with simdjson, reported with MB/s, beside that parse,
// the engine's own (JsonDocument::parse) and nlohmann::json::parse.
//
// The scene is generated here into a temporary data folder (<tmp>/scenes/BenchScene.json): 500 roots,
// each with 3 children with 2 children each (three levels), every object with 3-4 components of the
// classes below: scalars of every kind, enums, records nesting records, arrays of numbers, strings,
// colours and records, and references to other objects and behaviours.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <simdjson.h>
#include <sstream>

#include "bench_common.h"
#include "engine/json_view.h"
#include "engine/scene_loader.h"

namespace lifesim::bench {
namespace {

// ---- The scene's classes -----------------------------------------------------------------------

enum class BenchMode : int32_t { Idle, Patrol, Chase, Flee };

// Used in two places, as the elements of BenchPath::points and as BenchCurve::anchor, so each
// BenchPath in the scene builds three of these: two points and one anchor.
struct BenchWaypoint {
    std::string name;
    Vec3 position{};
    float wait = 0;
    std::vector<int32_t> flags;
};

struct BenchCurve {
    std::string label;
    std::vector<float> keys;
    BenchWaypoint anchor;  // a record inside a record
};

struct BenchBody : Behaviour {
    float mass = 1;
    int32_t layer = 0;
    bool kinematic = false;
    std::string material;
    Vec3 offset{};
    // The scene text gives three numbers here, as it does for an object's rotation, not the four
    // parts of a quaternion.
    Quat spin{};
    // Written in two forms so that both are read: a hex string on objects with an odd id, an array
    // of four numbers on the even ones.
    Color tint{};
    BenchMode mode = BenchMode::Idle;
    // The names given here are the keys that make_object writes under "fields", so a rename has to
    // be made in both places.
    static void describe(ClassBuilder<BenchBody>& c) {
        c.field("mass", &BenchBody::mass)
            .field("layer", &BenchBody::layer)
            .field("kinematic", &BenchBody::kinematic)
            .field("material", &BenchBody::material)
            .field("offset", &BenchBody::offset)
            .field("spin", &BenchBody::spin)
            .field("tint", &BenchBody::tint)
            .field("mode", &BenchBody::mode);
    }
};

struct BenchPath : Behaviour {
    std::vector<BenchWaypoint> points;
    bool loop = false;
    float speed = 1;
    BenchCurve ease;
    static void describe(ClassBuilder<BenchPath>& c) {
        c.field("points", &BenchPath::points)
            .field("loop", &BenchPath::loop)
            .field("speed", &BenchPath::speed)
            .field("ease", &BenchPath::ease);
    }
};

struct BenchStats : Behaviour {
    std::vector<float> values;
    std::vector<std::string> names;
    std::vector<int32_t> counts;
    Vec2 range{};
    // Each palette mixes the forms in one array: first a colour of three numbers, then a hex
    // string.
    std::vector<Color> palette;
    static void describe(ClassBuilder<BenchStats>& c) {
        c.field("values", &BenchStats::values)
            .field("names", &BenchStats::names)
            .field("counts", &BenchStats::counts)
            .field("range", &BenchStats::range)
            .field("palette", &BenchStats::palette);
    }
};

struct BenchLink : Behaviour {
    // References are paths in the scene text, such as "Group1/Item1/Leaf0". The path for body
    // names a GameObject, and the reference is to the BenchBody on it.
    Ref<GameObject> target;
    Ref<BenchBody> body;
    std::vector<Ref<GameObject>> group;
    std::string note;
    static void describe(ClassBuilder<BenchLink>& c) {
        c.field("target", &BenchLink::target)
            .field("body", &BenchLink::body)
            .field("group", &BenchLink::group)
            .field("note", &BenchLink::note);
    }
};

// Called by scene_engine for each run of a loader benchmark, and the benchmark library may run a
// function several times to settle its iteration count. The same names are therefore registered
// repeatedly in one process.
void register_scene_classes() {
    auto& r = Registry::get();
    // The numbers repeat the enumerators' values by hand, and the names are those in kModes; a new
    // mode has to be added in all three places.
    r.enumeration<BenchMode>("BenchMode", {{"Idle", 0}, {"Patrol", 1}, {"Chase", 2}, {"Flee", 3}});
    r.record<BenchWaypoint>("BenchWaypoint", [](RecordBuilder<BenchWaypoint>& b) {
        b.field("name", &BenchWaypoint::name)
            .field("position", &BenchWaypoint::position)
            .field("wait", &BenchWaypoint::wait)
            .field("flags", &BenchWaypoint::flags);
    });
    r.record<BenchCurve>("BenchCurve", [](RecordBuilder<BenchCurve>& b) {
        b.field("label", &BenchCurve::label).field("keys", &BenchCurve::keys).field("anchor", &BenchCurve::anchor);
    });
    r.add<BenchBody>("BenchBody", &BenchBody::describe);
    r.add<BenchPath>("BenchPath", &BenchPath::describe);
    r.add<BenchStats>("BenchStats", &BenchStats::describe);
    r.add<BenchLink>("BenchLink", &BenchLink::describe);
}

// ---- The generated scene -------------------------------------------------------------------------

constexpr int kRoots = 500;  // x (1 + 3 + 3*2) = 5,000 objects
const char* const kModes[] = {"Idle", "Patrol", "Chase", "Flee"};

std::string str(const char* prefix, int i) {
    std::string s = prefix;
    s += std::to_string(i);
    return s;
}

// A deterministic pseudo-random stream for field values.
struct Values {
    // The fixed start value gives every run the same scene text, so figures from different runs
    // compare. Each draw advances the state, so adding or moving a draw changes all values after
    // it.
    uint32_t state = 12345;
    // Unsigned arithmetic wraps modulo 2^32, which is well defined and is part of the generator.
    uint32_t next() { return state = state * 1664525u + 1013904223u; }
    // The low 8 bits, the least random ones in a generator of this kind, are dropped. The
    // remaining 24 bits divided by 2^24 lie in [0, 1), so hi itself is not reached before
    // rounding: a draw of 2^23 between -100 and 100 gives 0. Rounding in dec can reach hi, as
    // 1.9996 becomes 2.
    double num(double lo, double hi) { return lo + (hi - lo) * double(next() >> 8) / double(1u << 24); }
    // Three decimals, as a saved scene writes them.
    double dec(double lo, double hi) { return std::round(num(lo, hi) * 1000) / 1000; }
    double f() { return dec(-100, 100); }
    nlohmann::json vec(int n) {
        nlohmann::json a = nlohmann::json::array();
        for (int i = 0; i < n; ++i) a.push_back(f());
        return a;
    }
};

nlohmann::json waypoint(Values& v, int i) {
    // Elements of a braced list are evaluated left to right, so position draws before wait and the
    // stream stays the same with every compiler. The flags stay an array, since nlohmann::json
    // makes an object only from a list of [string, value] pairs. For i = 7 they are [1, 2].
    return {{"name", str("wp", i)}, {"position", v.vec(3)}, {"wait", v.dec(0, 2)}, {"flags", {i % 3, i % 5}}};
}

// The object at `path` with index `id` (0..4999); `root` is its root's index.
nlohmann::json make_object(Values& v, const std::string& name, int id, int root) {
    // Children are not set here; generate_scene_text adds them to the returned object.
    nlohmann::json o = {{"name", name}, {"position", v.vec(3)}, {"rotation", v.vec(3)}, {"scale", {1, 1, 1}}};
    // Each root's tree takes ten consecutive ids starting with the root's, so only roots are
    // tagged: Group0 has id 0 and gets "Tag0", Group1 has id 10 and gets "Tag10", Group2 has id 20
    // and gets "Tag0" again.
    if (id % 10 == 0) o["tag"] = str("Tag", id % 20);
    nlohmann::json comps = nlohmann::json::array();
    comps.push_back({{"type", "BenchBody"},
                     {"fields",
                      {{"mass", v.dec(0.1, 50)},
                       {"layer", int(v.next() % 32)},
                       {"kinematic", (id & 1) != 0},
                       {"material", str("Material_", id % 37)},
                       {"offset", v.vec(3)},
                       {"spin", v.vec(3)},
                       {"tint", id % 2 ? nlohmann::json("#80C0FF") : nlohmann::json({0.25, 0.5, 0.75, 1.0})},
                       {"mode", kModes[id % 4]}}}});
    nlohmann::json points = nlohmann::json::array();
    for (int i = 0; i < 2; ++i) points.push_back(waypoint(v, i));
    comps.push_back({{"type", "BenchPath"},
                     {"fields",
                      {{"points", points},
                       {"loop", id % 3 == 0},
                       {"speed", v.dec(0.5, 8)},
                       {"ease", {{"label", str("ease", id % 9)}, {"keys", v.vec(3)}, {"anchor", waypoint(v, id)}}}}}});
    // The one component that writes "enabled": it is false when id is a multiple of 7. The counts
    // grow with the id to give integers of different lengths; id 1234 writes [34, 234, 1234].
    comps.push_back({{"type", "BenchStats"},
                     {"enabled", id % 7 != 0},
                     {"fields",
                      {{"values", v.vec(4)},
                       {"names", {str("alpha", id % 11), str("beta", id % 13), str("gamma", id % 17)}},
                       {"counts", {id % 100, id % 1000, id}},
                       {"range", v.vec(2)},
                       {"palette", {{1, 0, 0.5}, "#102030"}}}}});
    // Even ids get a fourth component, which makes 5,000 x 3 + 2,500 = 17,500 components in the
    // scene.
    if (id % 2 == 0) {
        // The next root, wrapping from 499 to 0. Apart from that last wrap, target names an object
        // further on in the file, so it can't be bound while objects are read in order. Item and
        // Leaf names repeat under every root, which is why the paths start at the group. The null
        // in group covers an empty reference.
        int other = (root + 1) % kRoots;
        comps.push_back({{"type", "BenchLink"},
                         {"fields",
                          {{"target", str("Group", other) + "/Item1/Leaf0"},
                           {"body", str("Group", root) + "/Item0"},
                           {"group", {str("Group", other), str("Group", root) + "/Item2/Leaf1", nullptr}},
                           {"note", "linked from " + name}}}});
    }
    o["components"] = std::move(comps);
    return o;
}

std::string generate_scene_text() {
    Values v;
    nlohmann::json objects = nlohmann::json::array();
    // Ids run depth first, parent before children: root r has 10r, its item c has 10r + 1 + 3c,
    // and that item's leaf l has 10r + 2 + 3c + l. Group2/Item1/Leaf0 is therefore 25.
    int id = 0;
    for (int r = 0; r < kRoots; ++r) {
        nlohmann::json root = make_object(v, str("Group", r), id++, r);
        nlohmann::json items = nlohmann::json::array();
        for (int c = 0; c < 3; ++c) {
            nlohmann::json item = make_object(v, str("Item", c), id++, r);
            nlohmann::json leaves = nlohmann::json::array();
            for (int l = 0; l < 2; ++l) leaves.push_back(make_object(v, str("Leaf", l), id++, r));
            item["children"] = std::move(leaves);
            items.push_back(std::move(item));
        }
        root["children"] = std::move(items);
        objects.push_back(std::move(root));
    }
    nlohmann::json scene = {{"comment", "generated by bench_scene_load"}, {"objects", std::move(objects)}};
    // The text is compact, without line breaks. nlohmann::json keeps object keys sorted, so
    // "fields" stands before "type" in each component and "children" before "components" in each
    // object, whatever order the code above uses.
    return scene.dump();
}

// The temporary data folder, written once per process and removed at exit.
struct SceneFiles {
    std::filesystem::path root;
    std::filesystem::path scenes;
    std::string text;
    SceneFiles() {
        // The process id keeps benchmarks running at the same time out of each other's folder.
        root = std::filesystem::temp_directory_path() / ("lifesim-bench-scene-" + std::to_string(::getpid()));
        scenes = root / "scenes";
        std::filesystem::create_directories(scenes / "templates");
        text = generate_scene_text();
        // The stream is a temporary, closed at the end of this statement, so the file is complete
        // before a loader opens it. Binary mode keeps its size equal to text.size(), which report
        // uses for the throughput.
        std::ofstream(scenes / "BenchScene.json", std::ios::binary) << text;
    }
    ~SceneFiles() {
        // With an error_code, remove_all reports a file system failure instead of throwing, which
        // in a destructor would end the program.
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
};

// Built on the first call. The benchmarks reach it before their timing loops, so generating and
// writing the scene is not measured.
SceneFiles& files() {
    static SceneFiles f;
    return f;
}

std::unique_ptr<Engine> scene_engine() {
    auto eng = make_engine(files().scenes.string());
    register_scene_classes();
    return eng;
}

// To be called after the timing loop, when iterations() holds the rounds run. Parses and loads
// alike count the size of the scene text, so their rates compare directly.
void report(benchmark::State& state) {
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(files().text.size()));
    state.counters["file_MB"] = double(files().text.size()) / 1e6;
}

// ---- Baselines: raw parses of the same text --------------------------------------------------------

void BM_Raw_ParseNlohmann(benchmark::State& state) {
    const std::string& text = files().text;
    for (auto _ : state) {
        // No error test is needed, as parse throws on bad text. The tree is freed at the end of
        // each round, so that cost is in the figure.
        nlohmann::json j = nlohmann::json::parse(text);
        benchmark::DoNotOptimize(j);
    }
    report(state);
}
BENCHMARK(BM_Raw_ParseNlohmann)->Unit(benchmark::kMillisecond);

// The baseline: a fresh simdjson parse, a new parser and a padded copy of the text each time.
void BM_Raw_ParseSimdjson(benchmark::State& state) {
    const std::string& text = files().text;
    for (auto _ : state) {
        // The parsed document lives in the parser's buffers, so the parser has to outlive r. The
        // padding is there because simdjson may read beyond the end of the text.
        simdjson::dom::parser parser;
        simdjson::padded_string padded(text);
        auto r = parser.parse(padded);
        if (r.error() != simdjson::SUCCESS) state.SkipWithError(simdjson::error_message(r.error()));
        benchmark::DoNotOptimize(r);
    }
    report(state);
}
BENCHMARK(BM_Raw_ParseSimdjson)->Unit(benchmark::kMillisecond);

// The same with one parser and its document reused: the buffers are allocated (and faulted in) once.
void BM_Raw_ParseSimdjsonReused(benchmark::State& state) {
    const std::string& text = files().text;
    simdjson::dom::parser parser;
    simdjson::padded_string padded(text);
    for (auto _ : state) {
        // Each parse overwrites the document of the one before, so a result is valid only within
        // its own round. The padded copy is also made just once and stays out of the timing.
        auto r = parser.parse(padded);
        if (r.error() != simdjson::SUCCESS) state.SkipWithError(simdjson::error_message(r.error()));
        benchmark::DoNotOptimize(r);
    }
    report(state);
}
BENCHMARK(BM_Raw_ParseSimdjsonReused)->Unit(benchmark::kMillisecond);

// The engine's parse (JsonDocument), a new document each time as the loader makes one per scene.
void BM_JsonDocument_Parse(benchmark::State& state) {
    const std::string& text = files().text;
    for (auto _ : state) {
        JsonDocument doc;
        std::string err;
        if (!doc.parse(text, err)) state.SkipWithError(err.c_str());
        benchmark::DoNotOptimize(doc);
    }
    report(state);
}
BENCHMARK(BM_JsonDocument_Parse)->Unit(benchmark::kMillisecond);

// ---- The loader, step by step and whole ----------------------------------------------------------

void BM_SceneLoad_ParseScene(benchmark::State& state) {
    auto eng = scene_engine();
    SceneLoader loader(files().scenes);
    for (auto _ : state) {
        // Every round reads the file again, and the parsed scene is freed inside the timing. A
        // failure comes back as text in parse_error of the returned object.
        auto parsed = loader.parse_scene("BenchScene");
        if (!parsed->parse_error.empty()) state.SkipWithError(parsed->parse_error.c_str());
        benchmark::DoNotOptimize(parsed);
    }
    report(state);
}
BENCHMARK(BM_SceneLoad_ParseScene)->Unit(benchmark::kMillisecond);

void BM_SceneLoad_BuildScene(benchmark::State& state) {
    auto eng = scene_engine();
    SceneLoader loader(files().scenes);
    // Parsed once, outside the timing. All rounds build from this same object, so the loop relies
    // on build_scene leaving it fit for another build.
    auto parsed = loader.parse_scene("BenchScene");
    for (auto _ : state) {
        BuiltScene built;
        std::vector<LoadError> errors;
        if (!loader.build_scene(*parsed, built, errors))
            state.SkipWithError(errors.empty() ? "build failed" : errors.front().text().c_str());
        state.PauseTiming();
        built = BuiltScene{};  // freeing the unbuilt tree is not loading
        state.ResumeTiming();
    }
    report(state);
}
BENCHMARK(BM_SceneLoad_BuildScene)->Unit(benchmark::kMillisecond);

// The whole load: parse_scene + build_scene + commit into the world (registration, reference
// binding, awake/on_enable). Clearing the world afterwards is outside the timing.
void BM_SceneLoad_Total(benchmark::State& state) {
    auto eng = scene_engine();
    SceneLoader loader(files().scenes);
    World& w = eng->world();
    size_t objects = 0;
    for (auto _ : state) {
        auto parsed = loader.parse_scene("BenchScene");
        BuiltScene built;
        std::vector<LoadError> errors;
        // The build runs only if the parse succeeded. After a failed parse errors is still empty,
        // which selects the "parse failed" message.
        if (!parsed->parse_error.empty() || !loader.build_scene(*parsed, built, errors)) {
            state.SkipWithError(errors.empty() ? "parse failed" : errors.front().text().c_str());
            // SkipWithError does not leave a range-based loop by itself; without the break, a
            // scene that failed to build would be committed.
            break;
        }
        built.commit(w);
        state.PauseTiming();
        // Read before the world is cleared; the last round's count becomes the counter, to hold
        // against the 5,000 objects generated.
        objects = w.object_count();
        parsed.reset();
        // Each round has to start from an emptied world. Otherwise another 5,000 objects would
        // pile up per round, with the same root names repeated.
        w.clear_scene();
        state.ResumeTiming();
    }
    report(state);
    state.counters["objects"] = double(objects);
}
BENCHMARK(BM_SceneLoad_Total)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace lifesim::bench

BENCHMARK_MAIN();
