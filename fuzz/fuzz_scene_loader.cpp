// libFuzzer target: arbitrary bytes as the text of a scene file, read by SceneLoader::parse_text and
// built by SceneLoader::build_scene. Nothing goes into a World: the built tree is freed with the
// BuiltScene.
//
// The classes are the engine's (Text, Image, Button) plus three below with one field of every kind
// and operations of every argument kind. The templates the inputs may instantiate are written once
// to a temporary folder at start-up: some valid (with internal references, nested instances), some
// broken (a template that contains itself, a field error, invalid JSON, copies that explode past
// the build limits), so that every path of the loader is reachable from the scene text.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/assets.h"
#include "engine/engine_classes.h"
#include "engine/event.h"
#include "engine/game_object.h"
#include "engine/registry.h"
#include "engine/scene_loader.h"

namespace lifesim {
namespace {

enum class FzKind : int32_t { Small = 0, Large = 1, Huge = 7 };

struct FzStats {
    int32_t level = 1;
    float speed = 1;
    std::string label;
    Ref<GameObject> anchor;
    std::vector<int32_t> marks;
};

struct FzTally : Behaviour {
    int32_t step = 1;
    int32_t value = 0;
    void Add(int32_t n) { value += n; }
    void Scale(float) {}
    void Toggle(bool) {}
    void Say(std::string) {}
    void Point(Ref<GameObject>) {}
    void Bump() { value += step; }
    static void describe(ClassBuilder<FzTally>& c) {
        c.field("step", &FzTally::step)
            .field("value", &FzTally::value)
            .op("Add", &FzTally::Add)
            .op("Scale", &FzTally::Scale)
            .op("Toggle", &FzTally::Toggle)
            .op("Say", &FzTally::Say)
            .op("Point", &FzTally::Point)
            .op("Bump", &FzTally::Bump);
    }
};

struct FzAll : Behaviour {
    int32_t count = 0;
    float speed = 0;
    bool flag = false;
    std::string label;
    Vec2 size{};
    Vec3 offset{};
    Quat turn{};
    Color tint{};
    FzKind kind = FzKind::Small;
    std::vector<int32_t> numbers;
    std::vector<float> weights;
    FzStats stats;
    std::vector<FzStats> history;
    Ref<GameObject> target;
    Ref<FzTally> tally;
    std::vector<Ref<GameObject>> route;
    std::vector<Ref<FzTally>> tallies;
    Event onDone;
    TemplateRef spawn;
    SpriteRef sprite;
    static void describe(ClassBuilder<FzAll>& c) {
        c.field("count", &FzAll::count)
            .field("speed", &FzAll::speed)
            .field("flag", &FzAll::flag)
            .field("label", &FzAll::label)
            .field("size", &FzAll::size)
            .field("offset", &FzAll::offset)
            .field("turn", &FzAll::turn)
            .field("tint", &FzAll::tint)
            .field("kind", &FzAll::kind)
            .field("numbers", &FzAll::numbers)
            .field("weights", &FzAll::weights)
            .field("stats", &FzAll::stats)
            .field("history", &FzAll::history)
            .field("target", &FzAll::target)
            .field("tally", &FzAll::tally)
            .field("route", &FzAll::route)
            .field("tallies", &FzAll::tallies)
            .field("onDone", &FzAll::onDone)
            .field("spawn", &FzAll::spawn)
            .field("sprite", &FzAll::sprite);
    }
};

// A class with a base, for inherited fields and operations.
struct FzLamp : FzTally {
    Ref<GameObject> bulb;
    Ref<FzTally> power;
    static void describe(ClassBuilder<FzLamp>& c) {
        c.base<FzTally>().field("bulb", &FzLamp::bulb).field("power", &FzLamp::power);
    }
};

const char* const kTemplates[][2] = {
    {"Lamp", R"({"tag": "Lamp",
        "components": [{"type": "FzLamp", "fields": {"bulb": "Bulb", "power": "Bulb"}},
                       {"type": "FzAll", "fields": {"target": ".", "route": ["Bulb", "Switch"], "tally": "Bulb"}}],
        "children": [{"name": "Bulb", "components": [{"type": "FzTally"}]},
                     {"name": "Switch", "components": [{"type": "Button", "fields": {"onClick": [
                         {"target": "Bulb", "behaviour": "FzTally", "operation": "Add", "arg": 1}]}}]}]})"},
    {"Post", R"({"name": "Post", "components": [{"type": "FzLamp", "fields": {"bulb": "Top/Globe"}}],
        "children": [{"template": "Lamp", "name": "Top", "overrides": [{"path": "Bulb", "name": "Globe"}]}]})"},
    {"Empty", R"({})"},
    {"Loop", R"({"children": [{"template": "Loop"}]})"},
    {"Bad", R"({"components": [{"type": "FzTally", "fields": {"step": "x"}}]})"},
    {"Garbled", R"({"children": [)"},
    // Each copies the next ten times: Boom0 asks for more template instances than a build may make.
    {"Boom0", R"({"children": [{"template": "Boom1"}, {"template": "Boom1"}, {"template": "Boom1"},
        {"template": "Boom1"}, {"template": "Boom1"}, {"template": "Boom1"}, {"template": "Boom1"},
        {"template": "Boom1"}, {"template": "Boom1"}, {"template": "Boom1"}]})"},
    {"Boom1", R"({"children": [{"template": "Boom2"}, {"template": "Boom2"}, {"template": "Boom2"},
        {"template": "Boom2"}, {"template": "Boom2"}, {"template": "Boom2"}, {"template": "Boom2"},
        {"template": "Boom2"}, {"template": "Boom2"}, {"template": "Boom2"}]})"},
    {"Boom2", R"({"children": [{"template": "Boom3"}, {"template": "Boom3"}, {"template": "Boom3"},
        {"template": "Boom3"}, {"template": "Boom3"}, {"template": "Boom3"}, {"template": "Boom3"},
        {"template": "Boom3"}, {"template": "Boom3"}, {"template": "Boom3"}]})"},
    {"Boom3", R"({"children": [{"template": "Boom4"}, {"template": "Boom4"}, {"template": "Boom4"},
        {"template": "Boom4"}, {"template": "Boom4"}, {"template": "Boom4"}, {"template": "Boom4"},
        {"template": "Boom4"}, {"template": "Boom4"}, {"template": "Boom4"}]})"},
    {"Boom4", R"({"children": [{"template": "Boom5"}, {"template": "Boom5"}, {"template": "Boom5"},
        {"template": "Boom5"}, {"template": "Boom5"}, {"template": "Boom5"}, {"template": "Boom5"},
        {"template": "Boom5"}, {"template": "Boom5"}, {"template": "Boom5"}]})"},
    {"Boom5", R"({})"},
};

struct Setup {
    std::filesystem::path dir;
    std::unique_ptr<SceneLoader> loader;

    Setup() {
        register_engine_classes();
        auto& r = Registry::get();
        r.enumeration<FzKind>("FzKind", {{"Small", 0}, {"Large", 1}, {"Huge", 7}});
        r.record<FzStats>("FzStats", [](RecordBuilder<FzStats>& b) {
            b.field("level", &FzStats::level)
                .field("speed", &FzStats::speed)
                .field("label", &FzStats::label)
                .field("anchor", &FzStats::anchor)
                .field("marks", &FzStats::marks);
        });
        r.add<FzTally>("FzTally", &FzTally::describe);
        r.add<FzAll>("FzAll", &FzAll::describe);
        r.add<FzLamp>("FzLamp", &FzLamp::describe);
        (void)r.describe_all();

        std::string tmpl = (std::filesystem::temp_directory_path() / "lifesim-fuzz-XXXXXX").string();
        if (!mkdtemp(tmpl.data())) {
            std::perror("fuzz_scene_loader: mkdtemp");
            std::abort();
        }
        dir = tmpl;
        std::filesystem::create_directories(dir / "templates");
        for (auto& t : kTemplates) std::ofstream(dir / "templates" / (std::string(t[0]) + ".json")) << t[1];
        loader = std::make_unique<SceneLoader>(dir);
    }
    ~Setup() {
        loader.reset();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

Setup& setup() {
    static Setup s;
    return s;
}

// Writes every field of every behaviour back (the write half of the codecs), depth first.
void write_back(const GameObject& o) {
    for (Behaviour* b : o.behaviours())
        for (auto& f : b->class_info().fields) (void)f->write(*b);
    for (GameObject* c : o.children()) write_back(*c);
}

}  // namespace
}  // namespace lifesim

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace lifesim;
    Setup& s = setup();
    auto parsed =
        SceneLoader::parse_text("scenes/Fuzz.json", std::string(reinterpret_cast<const char*>(data), size));
    BuiltScene built;
    std::vector<LoadError> errors;
    bool ok = s.loader->build_scene(*parsed, built, errors);
    if (ok != errors.empty()) std::abort();
    // LIFESIM_FUZZ_VERBOSE=1 prints each input's verdict, to check seeds:
    //   LIFESIM_FUZZ_VERBOSE=1 build/fuzz/fuzz/fuzz_scene_loader fuzz/corpus/*
    static const bool verbose = std::getenv("LIFESIM_FUZZ_VERBOSE") != nullptr;
    for (const LoadError& e : errors) {
        std::string t = e.text();
        if (verbose) std::fprintf(stderr, "  %s\n", t.c_str());
    }
    if (verbose) std::fprintf(stderr, "%s: %zu error(s)\n", ok ? "built" : "refused", errors.size());
    if (!ok) {
        if (!built.roots.empty() || !built.binds.empty()) std::abort();  // a refused file builds nothing
        return 0;
    }
    for (auto& r : built.roots) write_back(*r);
    // What commit() does to each reference, without a world: every bound reference must still be
    // live storage (the sanitizer reports a write to freed memory) and name a built object.
    for (const PendingBind& b : built.binds) {
        if (!b.target) std::abort();
        b.set(b.ref, Handle{1, 1});
    }
    return 0;
}
