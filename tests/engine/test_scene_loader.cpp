// Scene files through SceneManager and SceneLoader: objects, every field kind, template instances,
// references, the error messages of broken files, and scene switching (immediate and background).
//
// The scenes live in tests/data/scenes (all valid, so `--check` on that folder passes). Broken files
// are either scene texts built with SceneLoader::parse_text or files written to a temporary folder.
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>

#include <gtest/gtest.h>

#include "engine/assets.h"
#include "engine/engine.h"
#include "engine/event.h"
#include "engine/scene_loader.h"

#include "support/engine_fixture.h"

namespace lifesim {
namespace {

namespace fs = std::filesystem;

// ---------------------------------------------------------------------------------------------
// Test classes: one of every field kind, a counter with operations, a lamp with references.
// ---------------------------------------------------------------------------------------------

enum class TestMood : int32_t { Calm = 0, Happy = 1, Grumpy = 5 };

// A plain record, not a Behaviour, so it has no describe() and its fields are named in
// register_test_classes(). Fields that a scene leaves out keep these defaults, and the anchor
// shows that references inside a record are resolved too.
struct TestStats {
    int32_t level = 1;
    float speed = 1;
    std::string label;
    Ref<GameObject> anchor;
};

// The three operations cover the argument shapes an event can carry: Add takes an integer, Mark an
// object and Bump nothing. Tests tell whether an object was live by its updates count, and which
// instance an event reached by its value.
struct TestTally : Behaviour {
    int32_t step = 1;
    int32_t value = 0;
    int updates = 0;  // frames seen; not a scene field
    // describe() does not register this reference as a field, so its name for error messages is
    // given here.
    Ref<GameObject> marked{"TestTally.marked"};
    void update() override { ++updates; }
    void Add(int32_t n) { value += n; }
    void Bump() { value += step; }
    void Mark(Ref<GameObject> o) { marked = o; }
    // These strings are the keys and operation names that scene files write, and error messages
    // and suggestions quote them. A member left out, such as updates, cannot be set from a scene.
    static void describe(ClassBuilder<TestTally>& c) {
        c.field("step", &TestTally::step)
            .field("value", &TestTally::value)
            .op("Add", &TestTally::Add)
            .op("Bump", &TestTally::Bump)
            .op("Mark", &TestTally::Mark);
    }
};

// The defaults are part of the tests. offset starts at (1, 1, 1) so that a scene naming y alone
// must give (1, 3, 1), and untouched must still be 42 after loading. Changing a default here
// changes what ReadsEveryFieldKind proves.
struct TestAllFields : Behaviour {
    int32_t count = 0;
    float speed = 0;
    bool flag = false;
    std::string label = "unset";
    Vec2 size{};
    Vec3 offset{1, 1, 1};
    // turn and spin share a type but are written in different forms, one as Euler angles and one
    // as a quaternion. In the same way tint is written without an alpha and glow with one.
    Quat turn{};
    Quat spin{};
    Color tint{};
    Color glow{};
    TestMood mood = TestMood::Calm;
    TestMood backup = TestMood::Calm;
    std::vector<int32_t> numbers;
    TestStats stats;
    std::vector<TestStats> history;
    Ref<GameObject> target;
    Ref<TestTally> tally;
    Ref<GameObject> nothing;
    Ref<TestTally> alsoNothing;
    std::vector<Ref<GameObject>> route;
    TemplateRef spawn;
    int32_t untouched = 42;
    // An entry dropped or misspelt here makes the loader refuse that key as an unknown field.
    // References also take their message names from it, as in "TestAllFields.nothing".
    static void describe(ClassBuilder<TestAllFields>& c) {
        c.field("count", &TestAllFields::count)
            .field("speed", &TestAllFields::speed)
            .field("flag", &TestAllFields::flag)
            .field("label", &TestAllFields::label)
            .field("size", &TestAllFields::size)
            .field("offset", &TestAllFields::offset)
            .field("turn", &TestAllFields::turn)
            .field("spin", &TestAllFields::spin)
            .field("tint", &TestAllFields::tint)
            .field("glow", &TestAllFields::glow)
            .field("mood", &TestAllFields::mood)
            .field("backup", &TestAllFields::backup)
            .field("numbers", &TestAllFields::numbers)
            .field("stats", &TestAllFields::stats)
            .field("history", &TestAllFields::history)
            .field("target", &TestAllFields::target)
            .field("tally", &TestAllFields::tally)
            .field("nothing", &TestAllFields::nothing)
            .field("alsoNothing", &TestAllFields::alsoNothing)
            .field("route", &TestAllFields::route)
            .field("spawn", &TestAllFields::spawn)
            .field("untouched", &TestAllFields::untouched);
    }
};

// Holds an event, like a button's onClick (the engine's Button is not used, so that these tests do
// not depend on how widgets take clicks).
struct TestSwitch : Behaviour {
    Event onClick;
    // invoke() runs the whole stored list: with the FieldKinds scene, one Press adds 5, marks the
    // kitchen and bumps by a step of 2.
    void Press() { onClick.invoke(); }
    static void describe(ClassBuilder<TestSwitch>& c) {
        c.field("onClick", &TestSwitch::onClick).op("Press", &TestSwitch::Press);
    }
};

// Holds each way of pointing at something: an object, the template's own root, a component and an
// array of objects. The Lamp template carries it, so its references show whether an instance
// points into its own copy.
struct TestLamp : Behaviour {
    Ref<GameObject> bulb;
    Ref<GameObject> home;
    Ref<TestTally> tally;
    std::vector<Ref<GameObject>> extras;
    float brightness = 1;
    static void describe(ClassBuilder<TestLamp>& c) {
        c.field("bulb", &TestLamp::bulb)
            .field("home", &TestLamp::home)
            .field("tally", &TestLamp::tally)
            .field("extras", &TestLamp::extras)
            .field("brightness", &TestLamp::brightness);
    }
};

// The fixture constructors call this before a test body runs, so the names are known by the time a
// scene or template mentions them.
void register_test_classes() {
    auto& r = Registry::get();
    // The numbers have to match the enumerators, because a scene may write either form. Grumpy is
    // 5, not its position in the list, and the order of the names is the order in error messages.
    r.enumeration<TestMood>("TestMood", {{"Calm", 0}, {"Happy", 1}, {"Grumpy", 5}});
    // The order of these fields shows in the message for an unknown one: "(fields: level, speed,
    // label, anchor)". Reordering them breaks that expected text.
    r.record<TestStats>("TestStats", [](RecordBuilder<TestStats>& b) {
        b.field("level", &TestStats::level)
            .field("speed", &TestStats::speed)
            .field("label", &TestStats::label)
            .field("anchor", &TestStats::anchor);
    });
    r.add<TestTally>("TestTally", &TestTally::describe);
    r.add<TestAllFields>("TestAllFields", &TestAllFields::describe);
    r.add<TestLamp>("TestLamp", &TestLamp::describe);
    r.add<TestSwitch>("TestSwitch", &TestSwitch::describe);
}

// A folder of scene files that exists for one test.
class TempScenes {
public:
    // Keys are file names relative to the scene folder, with extension and subfolder, such as
    // "templates/Loop.json". Values are written byte for byte, so a file may be broken on purpose.
    explicit TempScenes(const std::map<std::string, std::string>& files) {
        // mkdtemp needs a name ending in six X characters and writes the folder it chose back into
        // the same buffer, so the string must be modifiable and is read again below.
        std::string tmpl = (fs::temp_directory_path() / "lifesim-scenes-XXXXXX").string();
        if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
        // Named "scenes", as messages name files by the folder read.
        dir_ = fs::path(tmpl) / "scenes";
        // Creates both levels at once. An output stream does not create folders, so without this
        // the files below would silently not be written.
        fs::create_directories(dir_ / "templates");
        // Each stream is a temporary that closes at the end of its statement, so the files are
        // complete before a loader opens them.
        for (auto& [name, text] : files) std::ofstream(dir_ / name, std::ios::binary) << text;
    }
    ~TempScenes() {
        // The folder made by mkdtemp is the parent of dir_, so that is what has to go. The error
        // code form keeps a failed removal from throwing out of a destructor.
        std::error_code ec;
        fs::remove_all(dir_.parent_path(), ec);
    }
    const fs::path& dir() const { return dir_; }

private:
    fs::path dir_;
};

// Throws with the class name and the object's path when the component is missing, so a test fails
// with a readable message instead of on an empty reference. It takes the component that
// get_component finds and does not count them.
template <class T>
T& only(const GameObject& o) {
    Ref<T> r = o.get_component<T>();
    if (!r) throw std::runtime_error("no " + demangled_name(typeid(T)) + " on " + o.path());
    return *r;
}

// Paths start at the scene roots, as in "House/Kitchen/Stove", and inactive objects are found too.
// A missing object throws, so callers can use the result directly.
GameObject& at(World& w, std::string_view path) {
    GameObject* o = w.find(path).try_get();
    if (!o) throw std::runtime_error("no object at " + std::string(path));
    return *o;
}

// Keeps the order, so a test can compare complete messages and their sequence with one list.
std::vector<std::string> texts(const std::vector<LoadError>& errors) {
    std::vector<std::string> out;
    for (auto& e : errors) out.push_back(e.text());
    return out;
}

// Offers two ways in: errors_of() for texts whose messages matter, and commit() for texts whose
// objects are then examined in the world. Tests of whole files go through the engine's scene
// manager instead.
class SceneLoaderTest : public test::EngineTest {
protected:
    SceneLoaderTest() { register_test_classes(); }
    // Starts the engine on another data folder. The base needs that path before this class exists,
    // so a derived fixture must have its files written by then.
    explicit SceneLoaderTest(std::string data_dir) : test::EngineTest(std::move(data_dir)) {
        register_test_classes();
    }

    // Builds a scene text (nothing reaches the world) and returns its errors as text.
    std::vector<std::string> errors_of(std::string_view text, SceneLoader* loader = nullptr) {
        // The name given here is no real file. It becomes the start of the messages about this
        // text, which is why expected errors begin with "scenes/Case.json:".
        auto parsed = SceneLoader::parse_text("scenes/Case.json", std::string(text));
        BuiltScene built;
        std::vector<LoadError> errors;
        // Without a loader of its own, a test uses the engine's, whose templates include Lamp and
        // Post. Fixtures with temporary templates must pass theirs, or those names are unknown.
        bool ok = (loader ? *loader : e().scenes().loader()).build_scene(*parsed, built, errors);
        // Success has to mean an empty error list and failure at least one entry. The comparison
        // works because errors starts empty here.
        EXPECT_EQ(ok, errors.empty());
        // A refused build must hand back neither objects nor pending references, so that half a
        // scene can never be committed.
        if (!ok) {
            EXPECT_TRUE(built.roots.empty() && built.binds.empty());
        }
        return texts(errors);
    }
    // Builds a scene text and moves it into the world as the current scene.
    std::vector<GameObject*> commit(std::string_view text) {
        auto parsed = SceneLoader::parse_text("scenes/Case.json", std::string(text));
        BuiltScene built;
        std::vector<LoadError> errors;
        bool ok = e().scenes().loader().build_scene(*parsed, built, errors);
        // The check does not stop the test, and the message guards against reading the first entry
        // of an empty list.
        EXPECT_TRUE(ok) << (errors.empty() ? std::string() : errors.front().text());
        // The world owns the objects after this; the returned pointers are its new roots in file
        // order.
        return built.commit(w());
    }
};

// =============================================================================================
// Objects and field kinds
// =============================================================================================

TEST_F(SceneLoaderTest, BuildsNestedChildrenWithTagsTransformsAndInactiveObjects) {
    ASSERT_TRUE(e().scenes().load_now("FieldKinds"));
    EXPECT_EQ(e().scenes().active_scene(), "FieldKinds");
    ASSERT_EQ(w().roots().size(), 3u);
    EXPECT_EQ(w().roots()[0]->name(), "House");
    EXPECT_EQ(w().roots()[1]->name(), "Garden");
    EXPECT_EQ(w().roots()[2]->name(), "GameObject");  // {} takes every default
    // Three roots, the three children of House, the Stove below Kitchen and the Shed below Garden
    // make 8. Inactive objects are counted.
    EXPECT_EQ(w().object_count(), 8u);

    GameObject& house = at(w(), "House");
    EXPECT_EQ(house.tag_name(), "Building");
    EXPECT_EQ(house.local_position(), (Vec3{1, 2.5f, -3}));
    EXPECT_NEAR(house.local_euler_angles().y, 90, 1e-3);
    EXPECT_EQ(house.local_scale(), (Vec3{2, 2, 2}));
    ASSERT_EQ(house.child_count(), 3u);
    EXPECT_EQ(house.child(0)->name(), "Kitchen");
    EXPECT_EQ(house.child(1)->name(), "Counter");
    EXPECT_EQ(house.child(2)->name(), "Panel");
    EXPECT_EQ(at(w(), "House/Kitchen/Stove").parent(), &at(w(), "House/Kitchen"));

    // Inactive objects exist (found by path) but are not active, not tag-indexed, not awake.
    GameObject& stove = at(w(), "House/Kitchen/Stove");
    EXPECT_FALSE(stove.active_self());
    EXPECT_FALSE(stove.active_in_hierarchy());
    EXPECT_FALSE(w().find_with_tag("Hot"));
    GameObject& shed = at(w(), "Garden/Shed");
    // The Shed is switched on itself, but its parent Garden is inactive, so it is off in the
    // hierarchy. The Stove above is the other case, switched off itself.
    EXPECT_TRUE(shed.active_self());
    EXPECT_FALSE(shed.active_in_hierarchy());
    EXPECT_FALSE(only<TestTally>(shed).enabled());
    ASSERT_EQ(w().find_all_with_tag(find_tag("Room")).size(), 1u);  // Kitchen; the Shed is inactive
    EXPECT_EQ(w().find_with_tag("Room").try_get(), &at(w(), "House/Kitchen"));
    EXPECT_EQ(w().find_with_tag("Building").try_get(), &house);

    // Two frames give the live Counter two updates. The Stove and the Shed stay at 0, so being off
    // directly and being off through a parent both keep update() from running.
    frames(2);
    EXPECT_EQ(only<TestTally>(at(w(), "House/Counter")).updates, 2);
    EXPECT_EQ(only<TestTally>(stove).updates, 0);
    EXPECT_EQ(only<TestTally>(shed).updates, 0);
}

TEST_F(SceneLoaderTest, ReadsEveryFieldKind) {
    ASSERT_TRUE(e().scenes().load_now("FieldKinds"));
    auto& f = only<TestAllFields>(at(w(), "House/Panel"));
    EXPECT_EQ(f.count, 7);
    EXPECT_EQ(f.speed, 2.25f);
    EXPECT_TRUE(f.flag);
    EXPECT_EQ(f.label, "hello");
    EXPECT_EQ(f.size, (Vec2{4, 5}));
    EXPECT_EQ(f.offset, (Vec3{1, 3, 1}));  // the object form sets only the components it names
    EXPECT_NEAR(f.turn.euler_angles().z, 90, 1e-3);
    // A turn by 90 degrees has a half angle of 45, and both sine and cosine of that are 0.7071. So
    // spin is the same rotation as turn, written in the other form.
    EXPECT_NEAR(f.spin.z, 0.70710678f, 1e-6);  // a quaternion [x, y, z, w]
    EXPECT_NEAR(f.spin.w, 0.70710678f, 1e-6);
    EXPECT_EQ(f.tint, (Color{1, 0.5f, 0, 1}));  // three channels: opaque
    EXPECT_EQ(f.glow.r, 1);
    EXPECT_EQ(f.glow.g, 0);
    EXPECT_NEAR(f.glow.a, 128 / 255.0f, 1e-6);
    EXPECT_EQ(f.mood, TestMood::Happy);     // by name
    EXPECT_EQ(f.backup, TestMood::Grumpy);  // by number
    EXPECT_EQ(f.numbers, (std::vector<int32_t>{1, 2, 3}));
    EXPECT_EQ(f.stats.level, 4);
    EXPECT_EQ(f.stats.speed, 1);  // not written: the record's default
    EXPECT_EQ(f.stats.label, "boss");
    EXPECT_EQ(f.stats.anchor.try_get(), &at(w(), "House/Kitchen"));
    ASSERT_EQ(f.history.size(), 2u);
    EXPECT_EQ(f.history[0].level, 1);
    EXPECT_EQ(f.history[1].level, 2);
    EXPECT_EQ(f.history[1].speed, 0.5f);
    EXPECT_EQ(f.target.try_get(), &at(w(), "House/Kitchen/Stove"));  // an inactive object is fine
    EXPECT_EQ(f.tally.try_get(), &only<TestTally>(at(w(), "House/Counter")));
    EXPECT_FALSE(f.nothing.is_assigned());      // null: an empty reference
    EXPECT_FALSE(f.alsoNothing.is_assigned());  // "": an empty reference
    ASSERT_EQ(f.route.size(), 2u);
    EXPECT_EQ(f.route[0].try_get(), &at(w(), "House"));
    EXPECT_EQ(f.route[1].try_get(), &at(w(), "House/Kitchen"));
    EXPECT_EQ(f.spawn.name, "Lamp");
    EXPECT_EQ(f.untouched, 42);  // not written: the class default
    // References carry their field's name for error messages.
    EXPECT_STREQ(f.nothing.name(), "TestAllFields.nothing");
    // get() throws on an empty reference, while try_get() gives a null pointer, which is why the
    // comparisons above use the latter.
    EXPECT_THROW(f.nothing.get(), MissingReference);
}

TEST_F(SceneLoaderTest, EventCallsRunWithTheirArguments) {
    ASSERT_TRUE(e().scenes().load_now("FieldKinds"));
    auto& tally = only<TestTally>(at(w(), "House/Counter"));
    auto& sw = only<TestSwitch>(at(w(), "House/Panel"));
    // Arguments already have their type once the scene is loaded: an integer 5 for the first call
    // and an object for the second. The third call is Bump, which takes none.
    ASSERT_EQ(sw.onClick.calls.size(), 3u);
    EXPECT_EQ(sw.onClick.calls[0].arg.kind, OpArg::Kind::integer);
    EXPECT_EQ(sw.onClick.calls[0].arg.i, 5);
    EXPECT_EQ(sw.onClick.calls[1].arg.kind, OpArg::Kind::object);
    sw.Press();
    EXPECT_EQ(tally.value, 5 + 2);  // Add(5), then Bump() with step 2
    EXPECT_EQ(tally.marked.try_get(), &at(w(), "House/Kitchen"));
    sw.Press();
    // A second press adds another 5 + 2, so 7 becomes 14. Running an event does not use up its
    // calls.
    EXPECT_EQ(tally.value, 14);
}

// =============================================================================================
// Template instances
// =============================================================================================

TEST_F(SceneLoaderTest, EachTemplateInstanceReferencesItsOwnObjects) {
    ASSERT_TRUE(e().scenes().load_now("Street"));
    GameObject& west = at(w(), "Street/West");
    GameObject& east = at(w(), "Street/East");
    GameObject& unnamed = at(w(), "Street/Lamp");  // an instance without a name takes the template's
    // The three instances have the same names inside, so a reference into the wrong copy would
    // still look right by name. Comparing addresses is what tells them apart.
    for (GameObject* lamp : {&west, &east, &unnamed}) {
        SCOPED_TRACE(lamp->path());
        auto& l = only<TestLamp>(*lamp);
        GameObject& bulb = *lamp->find("Bulb");
        EXPECT_EQ(l.bulb.try_get(), &bulb);
        EXPECT_EQ(l.home.try_get(), lamp);  // "." is the instance's root
        EXPECT_EQ(l.tally.try_get(), &only<TestTally>(bulb));
        ASSERT_EQ(l.extras.size(), 2u);
        EXPECT_EQ(l.extras[1].try_get(), lamp->find("Switch").try_get());
        EXPECT_EQ(lamp->tag_name(), "Lamp");
    }
    EXPECT_EQ(west.local_position(), (Vec3{-5, 0, 0}));
    EXPECT_EQ(east.local_position(), (Vec3{5, 0, 0}));

    // Overrides change the one instance only.
    EXPECT_EQ(only<TestLamp>(east).brightness, 0.25f);
    EXPECT_EQ(only<TestLamp>(west).brightness, 1);
    EXPECT_EQ(east.find("Bulb")->tag_name(), "Broken");
    EXPECT_EQ(west.find("Bulb")->tag_name(), "");
    EXPECT_EQ(only<TestTally>(*east.find("Bulb")).step, 3);
    EXPECT_EQ(only<TestTally>(*west.find("Bulb")).step, 1);

    // A button in an instance calls into that instance.
    only<TestSwitch>(*west.find("Switch")).Press();
    // West's step is 1, so its value becomes 1. East's bulb has a step of 3 and would show 3 had
    // the call gone there.
    EXPECT_EQ(only<TestTally>(*west.find("Bulb")).value, 1);
    EXPECT_EQ(only<TestTally>(*east.find("Bulb")).value, 0);

    // References written in the scene start at the scene roots.
    auto& watcher = only<TestLamp>(at(w(), "Watcher"));
    EXPECT_EQ(watcher.bulb.try_get(), east.find("Bulb").try_get());
    // The path goes through two levels of templates: PostB is a Post, its Top is a Lamp, and Globe
    // is the Lamp's renamed bulb. A scene reference sees the names as they are after overrides.
    EXPECT_EQ(watcher.tally.try_get(), &only<TestTally>(at(w(), "PostB/Top/Globe")));
}

TEST_F(SceneLoaderTest, NestedTemplatesResolveEachFileFromItsOwnRoot) {
    ASSERT_TRUE(e().scenes().load_now("Street"));
    for (const char* name : {"PostA", "PostB"}) {
        SCOPED_TRACE(name);
        GameObject& post = at(w(), name);
        GameObject& top = *post.find("Top");
        GameObject& globe = *post.find("Top/Globe");  // Post renames the Lamp's Bulb
        // The old name must be gone. If both paths worked, the checks below could not show which
        // name each file was resolved with.
        EXPECT_FALSE(post.find("Top/Bulb"));
        // Post's own references ("Top/Globe") use Post's names ...
        EXPECT_EQ(only<TestLamp>(post).bulb.try_get(), &globe);
        EXPECT_EQ(only<TestLamp>(post).home.try_get(), &post);
        // ... and the Lamp's ("Bulb") were resolved in the Lamp file, before Post renamed it.
        EXPECT_EQ(only<TestLamp>(top).bulb.try_get(), &globe);
        EXPECT_EQ(only<TestLamp>(top).home.try_get(), &top);
        EXPECT_EQ(top.local_position(), (Vec3{0, 3, 0}));
    }
    // Both posts have a Top/Globe, and the differing handles prove that they are separate objects
    // rather than one shared copy.
    EXPECT_NE(at(w(), "PostA/Top/Globe").handle(), at(w(), "PostB/Top/Globe").handle());
}

TEST_F(SceneLoaderTest, OverridesReplaceReferenceValuesAndArrays) {
    // An override's own path starts at the instance, so "." is its root, while the references
    // inside are scene paths and need the "L/" in front. The two overrides of Switch are applied
    // in order, and the later one has the last word.
    auto roots = commit(R"({"objects": [
        {"name": "Other"},
        {"template": "Lamp", "name": "L", "overrides": [
            {"path": ".", "components": [{"type": "TestLamp", "fields": {
                "tally": null,
                "bulb": "",
                "extras": ["L/Bulb", "L/Switch", "L", "Other", "L/Bulb"]}}]},
            {"path": "Switch", "components": [{"type": "TestSwitch", "fields": {"onClick": [
                {"target": "L/Bulb", "behaviour": "TestTally", "operation": "Bump", "comment": "replaced below"}]}}]},
            {"path": "Switch", "components": [{"type": "TestSwitch", "fields": {"onClick": []}}]}
        ]}
    ]})");
    ASSERT_EQ(roots.size(), 2u);
    GameObject& l = *roots[1];
    auto& lamp = only<TestLamp>(l);
    EXPECT_FALSE(lamp.tally.is_assigned());  // set to null: the template's value is gone
    EXPECT_FALSE(lamp.bulb.is_assigned());
    // The template lists two extras and the override five. The result is 5 and not 7, since an
    // array is replaced as a whole.
    ASSERT_EQ(lamp.extras.size(), 5u);
    EXPECT_EQ(lamp.extras[0].try_get(), l.find("Bulb").try_get());
    EXPECT_EQ(lamp.extras[1].try_get(), l.find("Switch").try_get());
    EXPECT_EQ(lamp.extras[2].try_get(), &l);
    EXPECT_EQ(lamp.extras[3].try_get(), roots[0]);
    EXPECT_EQ(lamp.extras[4].try_get(), l.find("Bulb").try_get());
    // The last override is an empty list. If lists were merged, or the earlier override won, there
    // would still be calls here.
    EXPECT_TRUE(only<TestSwitch>(*l.find("Switch")).onClick.calls.empty());
}

TEST_F(SceneLoaderTest, InstanceKeysExtraComponentsAndChildren) {
    // Name, tag, active and position on an instance replace what the template root has, while
    // components and children are added after the template's own.
    auto roots = commit(R"({"objects": [
        {"template": "Lamp", "name": "L", "tag": "Special", "active": false, "position": [1, 2, 3],
         "components": [{"type": "TestTally", "fields": {"step": 9}}],
         "children": [{"name": "Extra", "components": [{"type": "TestLamp", "fields": {"bulb": "L/Bulb"}}]}]}
    ]})");
    ASSERT_EQ(roots.size(), 1u);
    GameObject& l = *roots[0];
    EXPECT_EQ(l.name(), "L");
    EXPECT_EQ(l.tag_name(), "Special");
    EXPECT_FALSE(l.active_self());
    EXPECT_EQ(l.local_position(), (Vec3{1, 2, 3}));
    ASSERT_EQ(l.behaviours().size(), 2u);  // TestLamp from the template, then the extra TestTally
    EXPECT_EQ(only<TestTally>(l).step, 9);
    // Bulb and Switch come from the template at 0 and 1, so the extra child lands at index 2.
    ASSERT_EQ(l.child_count(), 3u);
    EXPECT_EQ(l.child(2)->name(), "Extra");
    EXPECT_EQ(only<TestLamp>(*l.child(2)).bulb.try_get(), l.find("Bulb").try_get());
}

TEST_F(SceneLoaderTest, InstantiatedTemplatesAreIndependent) {
    ASSERT_TRUE(e().scenes().load_now("Menu"));
    // Makes a live copy of a template by name while a scene is running, with no scene text
    // involved. The references must still lead into the copy itself.
    GameObject* a = e().scenes().instantiate_template("Lamp", {1, 0, 0}, Quat{});
    GameObject* b = e().scenes().instantiate_template("Lamp", {2, 0, 0}, Quat{});
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->name(), "Lamp");
    EXPECT_EQ(a->tag_name(), "Lamp");
    EXPECT_EQ(only<TestLamp>(*a).bulb.try_get(), a->find("Bulb").try_get());
    EXPECT_EQ(only<TestLamp>(*b).bulb.try_get(), b->find("Bulb").try_get());
    only<TestSwitch>(*b->find("Switch")).Press();
    EXPECT_EQ(only<TestTally>(*b->find("Bulb")).value, 1);
    EXPECT_EQ(only<TestTally>(*a->find("Bulb")).value, 0);
    // An unknown template gives a null pointer and no exception, so callers have to check the
    // result.
    EXPECT_EQ(e().scenes().instantiate_template("NoSuch", {}, Quat{}), nullptr);
}

TEST_F(SceneLoaderTest, EmptyReferencesAreAllowed) {
    // Empty entries are accepted inside an array as well as in single fields. Comparing with an
    // empty list prints the messages if some appear.
    EXPECT_EQ(errors_of(R"({"objects": [{"components": [
        {"type": "TestLamp", "fields": {"bulb": null, "tally": "", "extras": [null, ""]}}]}]})"),
              std::vector<std::string>{});
}

// =============================================================================================
// Broken inputs
// =============================================================================================

// A scene with one object "A" holding `component` and a TestTally (and a child "Kid" with nothing).
std::string with_component(std::string_view component) {
    // The component under test goes first, so its pointer ends in /components/0. The TestTally
    // behind it lets references to "A" succeed, and "A/Kid" serves as an object that has none.
    return R"({"objects": [{"name": "A", "children": [{"name": "Kid"}], "components": [)" +
           std::string(component) + R"(, {"type": "TestTally"}]}]})";
}

// errors is the complete expected list, so a case also fails on a message too many. The label is
// there to name the case when it does.
struct BrokenCase {
    const char* what;
    std::string text;
    std::vector<std::string> errors;
};

TEST_F(SceneLoaderTest, BrokenInputsReportFilePointerContextAndMessage) {
    // Messages read file:pointer (Class.field): text. The part in brackets appears once a field of
    // the class is known, so an unknown component class or an unknown class field has none.
    const std::string c0 = "scenes/Case.json:/objects/0/components/0";
    // Pointers go as deep as the fault does: "numbers/1" for one bad element, but "offset" when
    // the array has the wrong length. Something missing has no key to point at, so a lost "type"
    // or "arg" is reported on the object that lacks it. In a key, '~' becomes "~0" and '/' becomes
    // "~1", so "a/b~c" reads "a~1b~0c".
    const std::vector<BrokenCase> cases = {
        {"unknown class with a suggestion",
         with_component(R"({"type": "TestTaly"})"),
         {c0 + "/type: unknown class \"TestTaly\"; did you mean \"TestTally\"?"}},
        {"missing class", with_component(R"({"fields": {}})"), {c0 + ": missing \"type\" (the class name)"}},
        {"unknown field with a suggestion",
         with_component(R"({"type": "TestTally", "fields": {"stpe": 2}})"),
         {c0 + "/fields/stpe: unknown field \"stpe\" of class TestTally; did you mean \"step\"?"}},
        {"string for an int",
         with_component(R"({"type": "TestTally", "fields": {"step": "x"}})"),
         {c0 + "/fields/step (TestTally.step): expected an integer, got string \"x\""}},
        {"fraction for an int",
         with_component(R"({"type": "TestTally", "fields": {"step": 1.5}})"),
         {c0 + "/fields/step (TestTally.step): expected an integer, got number 1.5"}},
        {"int out of range",
         with_component(R"({"type": "TestTally", "fields": {"step": 3000000000}})"),
         {c0 + "/fields/step (TestTally.step): expected an integer within 32 bits, got number 3000000000"}},
        {"float out of range",
         with_component(R"({"type": "TestLamp", "fields": {"brightness": 1e300}})"),
         {c0 + "/fields/brightness (TestLamp.brightness): expected a number within float range, got number "
               "1e+300"}},
        {"enum name",
         with_component(R"({"type": "TestAllFields", "fields": {"mood": "Sad"}})"),
         {c0 + "/fields/mood (TestAllFields.mood): expected a TestMood (Calm, Happy, Grumpy), got string "
               "\"Sad\""}},
        {"vector size",
         with_component(R"({"type": "TestAllFields", "fields": {"offset": [1, 2]}})"),
         {c0 + "/fields/offset (TestAllFields.offset): expected [x, y, z], got array of 2"}},
        {"colour channel",
         with_component(R"({"type": "TestAllFields", "fields": {"tint": [255, 0, 0]}})"),
         {c0 + "/fields/tint/0 (TestAllFields.tint): expected a colour channel from 0 to 1, got number 255"}},
        {"record field",
         with_component(R"({"type": "TestAllFields", "fields": {"stats": {"lvl": 2}}})"),
         {c0 + "/fields/stats/lvl (TestAllFields.stats): unknown field \"lvl\" of TestStats (fields: level, "
               "speed, "
               "label, anchor)"}},
        {"array element",
         with_component(R"({"type": "TestAllFields", "fields": {"numbers": [1, true]}})"),
         {c0 + "/fields/numbers/1 (TestAllFields.numbers): expected an integer, got true"}},
        {"reference to a missing path",
         with_component(R"({"type": "TestLamp", "fields": {"bulb": "A/Nobody"}})"),
         {c0 + "/fields/bulb (TestLamp.bulb): no object at path \"A/Nobody\""}},
        {"reference in an array",
         with_component(R"({"type": "TestLamp", "fields": {"extras": ["A", "B"]}})"),
         {c0 + "/fields/extras/1 (TestLamp.extras): no object at path \"B\""}},
        {"reference to an object without the component",
         with_component(R"({"type": "TestLamp", "fields": {"tally": "A/Kid"}})"),
         {c0 + "/fields/tally (TestLamp.tally): object \"A/Kid\" has no TestTally component"}},
        {"reference as a number",
         with_component(R"({"type": "TestLamp", "fields": {"bulb": 3}})"),
         {c0 + "/fields/bulb (TestLamp.bulb): expected a path string (or null for none), got number 3"}},
        {"\".\" in a scene",
         with_component(R"({"type": "TestLamp", "fields": {"home": "."}})"),
         {c0 +
          "/fields/home (TestLamp.home): \".\" names a template's root and cannot be used in a scene file"}},
        {"unknown template",
         R"({"objects": [{"template": "Lmap"}]})",
         {"scenes/Case.json:/objects/0/template: unknown template \"Lmap\"; did you mean \"Lamp\"?"}},
        {"unknown template reference",
         with_component(R"({"type": "TestAllFields", "fields": {"spawn": "Lmap"}})"),
         {c0 + "/fields/spawn (TestAllFields.spawn): unknown template \"Lmap\""}},
        {"override of a missing object",
         R"({"objects": [{"template": "Lamp", "overrides": [{"path": "Bulb/X"}]}]})",
         {"scenes/Case.json:/objects/0/overrides/0/path: no object \"Bulb/X\" in template instance "
          "\"Lamp\""}},
        {"override of a missing component",
         R"({"objects": [{"template": "Lamp", "overrides": [{"path": "Bulb", "components": [{"type": "TestLamp"}]}]}]})",
         {"scenes/Case.json:/objects/0/overrides/0/components/0/type: object \"Bulb\" has no TestLamp "
          "component "
          "to override"}},
        {"unknown operation in an event",
         with_component(R"({"type": "TestSwitch", "fields": {"onClick": [
             {"target": "A", "behaviour": "TestTally", "operation": "Ad", "arg": 1}]}})"),
         {c0 + "/fields/onClick/0/operation (TestSwitch.onClick): class TestTally has no operation \"Ad\"; "
               "did you mean "
               "\"Add\"?"}},
        {"unknown class in an event",
         with_component(R"({"type": "TestSwitch", "fields": {"onClick": [
             {"target": "A", "behaviour": "TestTaly", "operation": "Bump"}]}})"),
         {c0 + "/fields/onClick/0/behaviour (TestSwitch.onClick): unknown class \"TestTaly\"; did you mean "
               "\"TestTally\"?"}},
        {"missing event argument",
         with_component(R"({"type": "TestSwitch", "fields": {"onClick": [
             {"target": "A", "behaviour": "TestTally", "operation": "Add"}]}})"),
         {c0 +
          "/fields/onClick/0 (TestSwitch.onClick): TestTally.Add takes an argument of type int (\"arg\")"}},
        {"argument of the wrong type",
         with_component(R"({"type": "TestSwitch", "fields": {"onClick": [
             {"target": "A", "behaviour": "TestTally", "operation": "Add", "arg": "two"}]}})"),
         {c0 + "/fields/onClick/0/arg (TestSwitch.onClick): expected an integer, got string \"two\""}},
        {"argument for an operation that takes none",
         with_component(R"({"type": "TestSwitch", "fields": {"onClick": [
             {"target": "A", "behaviour": "TestTally", "operation": "Bump", "arg": 1}]}})"),
         {c0 + "/fields/onClick/0/arg (TestSwitch.onClick): TestTally.Bump takes no argument"}},
        {"event target without the behaviour",
         with_component(R"({"type": "TestSwitch", "fields": {"onClick": [
             {"target": "A/Kid", "behaviour": "TestTally", "operation": "Bump"}]}})"),
         {c0 + "/fields/onClick/0/target (TestSwitch.onClick): object \"A/Kid\" has no TestTally component"}},
        {"event without a target",
         with_component(
             R"({"type": "TestSwitch", "fields": {"onClick": [{"behaviour": "TestTally", "operation": "Bump"}]}})"),
         {c0 + "/fields/onClick/0 (TestSwitch.onClick): a call needs a \"target\" object path"}},
        {"invalid JSON",
         "{\"objects\": [\n  {\"name\": \"A\",}\n]}",
         {"scenes/Case.json:/: not a valid JSON file: parse error at line 2, column 16: syntax error while "
          "parsing "
          "object key - unexpected '}'; expected string literal"}},
        {"empty file",
         "",
         {"scenes/Case.json:/: not a valid JSON file: parse error at line 1, column 1: syntax error while "
          "parsing "
          "value - unexpected end of input; expected '[', '{', or a literal"}},
        {"not an object",
         "[]",
         {"scenes/Case.json:/: expected an object with an \"objects\" array, got array of 0"}},
        {"unknown scene key",
         R"({"object": []})",
         {"scenes/Case.json:/object: unknown key \"object\" (expected one of: objects, comment)"}},
        {"unknown object key",
         R"({"objects": [{"nmae": "A"}]})",
         {"scenes/Case.json:/objects/0/nmae: unknown key \"nmae\" (expected one of: name, tag, active, "
          "persistent, "
          "position, rotation, scale, components, children, template, comment)"}},
        {"keys with '/' and '~' are escaped in the pointer",
         R"({"objects": [{"a/b~c": 1}]})",
         {"scenes/Case.json:/objects/0/a~1b~0c: unknown key \"a/b~c\" (expected one of: name, tag, active, "
          "persistent, position, rotation, scale, components, children, template, comment)"}},
        {"a key written twice",
         R"({"objects": [{"name": "A", "name": "B"}]})",
         {"scenes/Case.json:/objects/0/name: key \"name\" is written more than once in this object"}},
        {"name with '/'",
         R"({"objects": [{"name": "A/B"}]})",
         {"scenes/Case.json:/objects/0/name: object names cannot contain '/'"}},
        {"child name with '/'",
         R"({"objects": [{"name": "A", "children": [{"name": "/"}]}]})",
         {"scenes/Case.json:/objects/0/children/0/name: object names cannot contain '/'"}},
        {"override name with '/'",
         R"({"objects": [{"template": "Lamp", "overrides": [{"path": "Bulb", "name": "x/y"}]}]})",
         {"scenes/Case.json:/objects/0/overrides/0/name: object names cannot contain '/'"}},
        {"rotation",
         R"({"objects": [{"rotation": [0, 0]}]})",
         {"scenes/Case.json:/objects/0/rotation: expected Euler angles [x, y, z] in degrees or a quaternion "
          "[x, y, z, w], got array of 2"}},
        {"zero quaternion",
         R"({"objects": [{"rotation": [0, 0, 0, 0]}]})",
         {"scenes/Case.json:/objects/0/rotation: expected a quaternion [x, y, z, w] of non-zero length, got "
          "array of 4"}},
    };
    for (const BrokenCase& c : cases) {
        // A failed comparison does not end the loop, so one run shows each case that differs,
        // under its label.
        SCOPED_TRACE(c.what);
        EXPECT_EQ(errors_of(c.text), c.errors);
    }
}

TEST_F(SceneLoaderTest, NestingTooDeepIsRefusedAtTheFirstLevelPastTheLimit) {
    std::string text = R"({"objects": [)", pointer = "scenes/Case.json:/objects/0";
    // Builds 80 levels of children below the first object. The expected pointer exists in this
    // text as long as kMaxDepth is at most 79; a higher limit needs a deeper text.
    for (int i = 0; i < 80; ++i) text += R"({"children": [)";
    text += "{}";
    for (int i = 0; i < 80; ++i) text += "]}";
    text += "]}";
    // The object at /objects/0 is at depth 0, so the limit allows kMaxDepth steps down and the
    // step after that is refused. The levels further down add no errors of their own.
    for (int i = 0; i < SceneLoader::kMaxDepth + 1; ++i) pointer += "/children/0";
    EXPECT_EQ(errors_of(text), std::vector<std::string>{pointer + ": objects nested deeper than " +
                                                        std::to_string(SceneLoader::kMaxDepth) + " levels"});
    // Nesting beyond what the JSON reader takes at all is a JSON error, not a crash.
    std::string deep(100000, '[');
    auto errors = errors_of(deep);
    ASSERT_EQ(errors.size(), 1u);
    // Searching backwards from position 0 can match only at the start, so this is a test for a
    // prefix. The rest of the message is the JSON reader's wording and is left open.
    EXPECT_EQ(errors[0].rfind("scenes/Case.json:/: not a valid JSON file: ", 0), 0u) << errors[0];
}

TEST_F(SceneLoaderTest, EveryErrorInAFileIsReported) {
    // Eight errors come from one read, since a bad value does not stop the rest of its object:
    // "B/C" is reported for its name and again for its position. The reference errors come last,
    // so brightness precedes bulb although the text has them the other way round.
    EXPECT_EQ(
        errors_of(R"({"objects": [
        {"name": "A", "components": [
            {"type": "TestTally", "fields": {"step": "x", "value": 2.5}},
            {"type": "TestLamp", "fields": {"bulb": "Nowhere", "brightness": "bright"}},
            {"type": "Nope"}
        ]},
        {"name": "B/C", "position": [0, "up", 0]},
        {"template": "Lamp", "overrides": [{"path": ".", "components": [{"type": "TestLamp", "fields": {"tally": "Gone"}}]}]}
    ]})"),
        (std::vector<std::string>{
            "scenes/Case.json:/objects/0/components/0/fields/step (TestTally.step): expected an integer, got "
            "string \"x\"",
            "scenes/Case.json:/objects/0/components/0/fields/value (TestTally.value): expected an integer, "
            "got "
            "number 2.5",
            "scenes/Case.json:/objects/0/components/1/fields/brightness (TestLamp.brightness): expected a "
            "number, got string \"bright\"",
            "scenes/Case.json:/objects/0/components/2/type: unknown class \"Nope\"",
            "scenes/Case.json:/objects/1/name: object names cannot contain '/'",
            "scenes/Case.json:/objects/1/position/1: expected a number, got string \"up\"",
            // References are resolved once the whole file is read.
            "scenes/Case.json:/objects/0/components/1/fields/bulb (TestLamp.bulb): no object at path "
            "\"Nowhere\"",
            "scenes/Case.json:/objects/2/overrides/0/components/0/fields/tally (TestLamp.tally): no object "
            "at "
            "path \"Gone\"",
        }));
}

// Broken templates live in a temporary folder, so that tests/data/scenes stays valid.
class BrokenTemplateTest : public SceneLoaderTest {
protected:
    // Loop contains itself two levels down, and Ping and Pong contain each other. Bad is valid
    // JSON with a wrong value, Garbled ends too soon, and Fine has no error, so it shows that the
    // loader still accepts good templates.
    BrokenTemplateTest()
        : files_({
              {"templates/Loop.json",
               R"({"children": [{"name": "Inner", "children": [{"template": "Loop"}]}]})"},
              {"templates/Ping.json", R"({"children": [{"template": "Pong"}]})"},
              {"templates/Pong.json", R"({"children": [{"template": "Ping"}]})"},
              {"templates/Bad.json", R"({"components": [{"type": "TestTally", "fields": {"step": "x"}}]})"},
              {"templates/Garbled.json", R"({"components": [)"},
              {"templates/Fine.json", R"({"components": [{"type": "TestLamp", "fields": {"bulb": "Kid"}}],
                                          "children": [{"name": "Kid"}]})"},
          }),
          loader_(files_.dir()) {}
    // Must stay declared before loader_: members are built in this order, and loader_ takes its
    // folder from files_. On the way out the loader goes first and the files after it.
    TempScenes files_;
    SceneLoader loader_;
};

TEST_F(BrokenTemplateTest, TemplateThatContainsItselfIsRefused) {
    EXPECT_EQ(
        errors_of(R"({"objects": [{"template": "Loop"}]})", &loader_),
        std::vector<std::string>{
            "scenes/templates/Loop.json:/children/0/children/0/template: template \"Loop\" contains itself "
            "(Loop > Loop)"});
    // The error is placed where the circle closes. Ping opens Pong, and Pong names Ping again, so
    // the pointer is into Pong.json although the scene named Ping.
    EXPECT_EQ(errors_of(R"({"objects": [{"template": "Ping"}]})", &loader_),
              std::vector<std::string>{
                  "scenes/templates/Pong.json:/children/0/template: template \"Ping\" contains itself "
                  "(Ping > Pong > Ping)"});
    std::vector<LoadError> errors;
    // Checking a template alone has to find the same circle with the same text as a scene that
    // uses it.
    EXPECT_FALSE(loader_.check_template("Loop", errors));
    EXPECT_EQ(texts(errors),
              std::vector<std::string>{"scenes/templates/Loop.json:/children/0/children/0/template: "
                                       "template \"Loop\" contains itself (Loop > Loop)"});
}

TEST_F(BrokenTemplateTest, ErrorsInATemplateRefuseTheSceneAndAreReportedOnce) {
    const std::vector<std::string> bad = {
        "scenes/templates/Bad.json:/components/0/fields/step (TestTally.step): expected an integer, got "
        "string \"x\""};
    // Bad is used twice but its error appears once, because it belongs to the template file and
    // not to an instance. Fine adds nothing.
    EXPECT_EQ(errors_of(R"({"objects": [{"template": "Bad"}, {"template": "Bad"}, {"template": "Fine"}]})",
                        &loader_),
              bad);
    // Reporting once applies within one build. If the loader kept quiet about a template it had
    // already reported, this build would be refused without a reason.
    EXPECT_EQ(errors_of(R"({"objects": [{"template": "Bad"}]})", &loader_),
              bad);  // and again in the next build
    // The text of Garbled.json is 16 characters long, so the reader meets its end at column 17.
    const std::vector<std::string> garbled = {
        "scenes/templates/Garbled.json:/: not a valid JSON file: parse error at line 1, column 17: syntax "
        "error "
        "while parsing value - unexpected end of input; expected '[', '{', or a literal"};
    EXPECT_EQ(errors_of(R"({"objects": [{"template": "Garbled"}, {"template": "Garbled"}]})", &loader_),
              garbled);
    EXPECT_EQ(errors_of(R"({"objects": [{"template": "Garbled"}]})", &loader_), garbled);
    // The same loader still builds a good template after the refusals above.
    EXPECT_EQ(errors_of(R"({"objects": [{"template": "Fine"}, {"template": "Fine"}]})", &loader_),
              std::vector<std::string>{});
}

// =============================================================================================
// Scene switching
// =============================================================================================

TEST_F(SceneLoaderTest, OnlyShippedSceneNamesAreLoaded) {
    ASSERT_TRUE(e().scenes().load_now("Menu"));
    // Kept as a raw pointer to compare addresses at the end: the same object shows that Menu was
    // neither replaced nor loaded again.
    GameObject* menu = w().roots()[0];
    // A name has to match a scene exactly. Path steps, an extension, a template's name and a
    // difference in case are all refused.
    for (const char* name :
         {"../x", "Menu.json", "", "templates/Lamp", "Lamp", "./Menu", "menu", "NoSuchScene"}) {
        SCOPED_TRACE(name);
        // Cleared for each name so that the count of 3 belongs to this name alone: load_now, load
        // and load_async log once each, and is_shipped logs nothing.
        log::clear_capture();
        EXPECT_FALSE(e().scenes().is_shipped(name));
        EXPECT_FALSE(e().scenes().load_now(name));
        EXPECT_FALSE(e().scenes().load(name));
        // A refused background load still returns an object, already done and failed, so code that
        // waits on it needs no null check.
        auto a = e().scenes().load_async(name);
        EXPECT_TRUE(a->is_done());
        EXPECT_TRUE(a->failed());
        EXPECT_EQ(logged("Scene '" + std::string(name) +
                         "' couldn't be loaded because it is not one of the game's scenes"),
                  3u);
    }
    // Loads take effect at the end of a frame, so frames have to run before it is certain that
    // none of the refused names was queued.
    frames(2);
    EXPECT_EQ(e().scenes().active_scene(), "Menu");
    ASSERT_EQ(w().roots().size(), 1u);
    EXPECT_EQ(w().roots()[0], menu);
    EXPECT_TRUE(e().scenes().is_shipped("Street"));
}

TEST_F(SceneLoaderTest, TwoLoadRequestsInOneFrameTheLastWins) {
    ASSERT_TRUE(e().scenes().load_now("Menu"));
    // Both requests return true because the names are known. Returning true means accepted, not
    // loaded, and the later request takes the place of this one.
    EXPECT_TRUE(e().scenes().load("Street"));
    EXPECT_TRUE(e().scenes().load("Level"));
    EXPECT_EQ(e().scenes().active_scene(), "Menu");  // nothing happens before the end of the frame
    frames(1);
    EXPECT_EQ(e().scenes().active_scene(), "Level");
    // A single root shows that Street was dropped and not loaded alongside Level.
    ASSERT_EQ(w().roots().size(), 1u);
    EXPECT_EQ(w().roots()[0]->name(), "LevelRoot");
    EXPECT_EQ(logged("Scene load of 'Street' replaced by 'Level' in the same frame"), 1u);
}

TEST_F(SceneLoaderTest, BackgroundLoadReportsProgressWhileTheOldSceneRuns) {
    ASSERT_TRUE(e().scenes().load_now("Menu"));
    // This reference turns false when the old scene is destroyed, which marks the moment of the
    // switch further down.
    Ref<TestTally> old = w().roots()[0]->get_component<TestTally>();
    frames(1);
    ASSERT_EQ(old->updates, 1);

    auto load = e().scenes().load_async("Level");
    EXPECT_EQ(load->scene(), "Level");
    EXPECT_EQ(load->progress(), 0);
    EXPECT_FALSE(load->is_done());
    // The steps are fixed by frame: 0.5 after the first and 0.9 after the second. 1 is reached
    // only with the switch in the third.
    const std::vector<float> expected = {0.5f, 0.9f};
    for (float p : expected) {
        frames(1);
        EXPECT_EQ(load->progress(), p);
        EXPECT_FALSE(load->is_done());
        EXPECT_EQ(e().scenes().active_scene(), "Menu");
        ASSERT_TRUE(old);  // the old scene keeps running
        EXPECT_EQ(w().roots()[0]->name(), "MenuRoot");
    }
    // One frame before the load and two during it make 3, so the old scene did not miss an update.
    EXPECT_EQ(old->updates, 3);
    frames(1);  // the old scene's last frame, then the switch
    EXPECT_EQ(load->progress(), 1);
    EXPECT_TRUE(load->is_done());
    EXPECT_FALSE(load->failed());
    EXPECT_EQ(e().scenes().active_scene(), "Level");
    EXPECT_FALSE(old);
    ASSERT_EQ(w().roots().size(), 1u);
    EXPECT_EQ(w().roots()[0]->name(), "LevelRoot");
    // Taken only after the switch, since the roots before it belonged to Menu. The step of 10
    // comes from the Level file and tells this tally from the old one.
    auto& fresh = only<TestTally>(*w().roots()[0]);
    EXPECT_EQ(fresh.step, 10);
    frames(1);
    // Exactly 1, so the new scene was not updated in the frame that switched to it; its first
    // update belongs to the next frame.
    EXPECT_EQ(fresh.updates, 1);
}

// A data folder with a good scene and broken ones, for the switches that must be refused.
class RefusedSceneTest : public SceneLoaderTest {
protected:
    // make_dir() runs as an argument for the base, before this class's own members exist. The
    // files are therefore in place when the engine starts.
    RefusedSceneTest() : SceneLoaderTest(make_dir()) {}
    // Removes the folder named after the process, one level above "scenes", so that nothing is
    // left in the temporary folder.
    ~RefusedSceneTest() override { fs::remove_all(dir_.parent_path()); }

    static std::string make_dir() {
        // The process id keeps test programs running side by side apart. Tests in one process
        // share the path, so leftovers are removed before the files are written anew.
        dir_ = fs::temp_directory_path() / ("lifesim-refused-" + std::to_string(getpid())) / "scenes";
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "templates");
        auto put = [](const char* name, const char* text) { std::ofstream(dir_ / name) << text; };
        put("Good.json",
            R"({"objects": [{"name": "G", "tag": "GoodTag", "components": [{"type": "TestTally"}]}]})");
        // The first component is valid and the second is not, so an object is partly read before
        // the refusal. The tag appears in no other file, which lets a test see whether the refusal
        // left it registered.
        put("BadClass.json",
            R"({"objects": [{"name": "X", "tag": "OnlyInBadScene", "components": [{"type": "TestTally"}, {"type": "Nope"}]}]})");
        put("BadJson.json", R"({"objects": [)");
        return dir_.string();
    }
    // Static because make_dir() fills it before the object's ordinary members are constructed; a
    // normal member would not exist yet at that point.
    static inline fs::path dir_;
};

TEST_F(RefusedSceneTest, RefusedSceneLeavesTheCurrentSceneUntouched) {
    ASSERT_TRUE(e().scenes().load_now("Good"));
    frames(1);
    GameObject* g = w().roots()[0];
    Ref<TestTally> tally = g->get_component<TestTally>();
    // Two counts are kept because objects of a refused scene may never reach the world. The
    // table's count would show such leftovers even when the world's own count is unchanged.
    const size_t objects = w().object_count(), live = object_table::live_count();

    for (const char* name : {"BadClass", "BadJson"}) {
        SCOPED_TRACE(name);
        log::clear_capture();
        EXPECT_FALSE(e().scenes().load_now(name));
        EXPECT_EQ(logged("Scene '" + std::string(name) + "' couldn't be loaded: 1 error(s)"), 1u);
        EXPECT_EQ(e().scenes().active_scene(), "Good");
        ASSERT_EQ(w().roots().size(), 1u);
        EXPECT_EQ(w().roots()[0], g);
        EXPECT_TRUE(tally);
        EXPECT_EQ(w().object_count(), objects);
        EXPECT_EQ(object_table::live_count(), live);
        // The exact text is checked for the unknown class alone; for the broken JSON the summary
        // line with its error count is enough here.
        if (std::string_view(name) == "BadClass") {
            EXPECT_EQ(logged("scenes/BadClass.json:/objects/0/components/1/type: unknown class \"Nope\""),
                      1u);
        }
    }
    EXPECT_EQ(find_tag("OnlyInBadScene"), kNoSuchTag);  // a refused file leaves no tags behind

    // The same through load() at the end of a frame.
    EXPECT_TRUE(e().scenes().load("BadClass"));
    frames(1);
    EXPECT_EQ(e().scenes().active_scene(), "Good");
    EXPECT_EQ(w().roots()[0], g);
    // One frame before the refusals and one now make 2: the old scene ran on as if nothing had
    // been asked for.
    EXPECT_EQ(tally->updates, 2);
}

TEST_F(RefusedSceneTest, FailedBackgroundLoadLeavesTheOldScene) {
    ASSERT_TRUE(e().scenes().load_now("Good"));
    GameObject* g = w().roots()[0];
    auto load = e().scenes().load_async("BadClass");
    // The first frame looks the same as in a load that succeeds, at 0.5. The failure shows in the
    // second.
    frames(1);
    EXPECT_EQ(load->progress(), 0.5f);
    frames(1);
    EXPECT_TRUE(load->is_done());
    EXPECT_TRUE(load->failed());
    // A failed load also ends at 1 and done, so a loading screen has to ask failed() before it
    // counts on the new scene.
    EXPECT_EQ(load->progress(), 1);
    EXPECT_EQ(logged("Scene 'BadClass' couldn't be loaded: 1 error(s)"), 1u);
    frames(2);
    EXPECT_EQ(e().scenes().active_scene(), "Good");
    ASSERT_EQ(w().roots().size(), 1u);
    EXPECT_EQ(w().roots()[0], g);
    // Four frames in all, two during the load and two after it, and the old scene was updated in
    // each.
    EXPECT_EQ(only<TestTally>(*g).updates, 4);
}

TEST_F(RefusedSceneTest, CheckAllReportsEveryBrokenFile) {
    std::vector<LoadError> errors;
    // Goes on after the first broken file. Good.json adds nothing, BadClass and BadJson give one
    // error each, and no scene has to be loaded for it.
    EXPECT_FALSE(e().scenes().check_all(errors));
    auto t = texts(errors);
    ASSERT_EQ(t.size(), 2u);
    EXPECT_EQ(t[0], "scenes/BadClass.json:/objects/0/components/1/type: unknown class \"Nope\"");
    EXPECT_EQ(t[1].rfind("scenes/BadJson.json:/: not a valid JSON file: parse error at line 1", 0), 0u)
        << t[1];
}

TEST_F(SceneLoaderTest, TheTestScenesAndTemplatesAreValid) {
    // Only this file's: other tests keep scenes in the same folder for classes of their own.
    std::vector<LoadError> errors;
    // The errors of all files gather in one list, which the last line prints if it is not empty.
    // Each built scene is dropped at the end of its turn and never enters the world.
    for (const char* name : {"FieldKinds", "Street", "Menu", "Level"}) {
        auto parsed = e().scenes().loader().parse_scene(name);
        BuiltScene built;
        EXPECT_TRUE(e().scenes().loader().build_scene(*parsed, built, errors)) << name;
    }
    for (const char* name : {"Lamp", "Post"})
        EXPECT_TRUE(e().scenes().loader().check_template(name, errors)) << name;
    EXPECT_EQ(texts(errors), std::vector<std::string>{});
}

}  // namespace
}  // namespace lifesim

namespace lifesim {
namespace {

// Ten templates, each copying the next ten times: under 1 kB of files asking for 10^10 objects.
std::map<std::string, std::string> exploding_templates() {
    // T0 holds ten T1, each of those ten T2, and so on down to T9. The files are tiny, so a loader
    // can only notice the growth by counting the copies it makes.
    std::map<std::string, std::string> files;
    for (int i = 0; i < 10; ++i) {
        std::string kids;
        for (int k = 0; k < 10; ++k)
            kids += std::string(k ? ", " : "") + "{\"template\": \"T" + std::to_string(i + 1) + "\"}";
        // T9 is an empty object and ends the chain. Without it the last file would name T10, which
        // does not exist, and the build could fail for that reason instead of the limit.
        files["templates/T" + std::to_string(i) + ".json"] = i < 9 ? "{\"children\": [" + kids + "]}" : "{}";
    }
    return files;
}

class SceneLimitsTest : public SceneLoaderTest {
protected:
    // Adds a scene and a template that start with the three bytes of a UTF-8 byte order mark. The
    // '{' after \xBF is no hex digit, so the escape ends where it should.
    SceneLimitsTest()
        : files_([] {
              auto f = exploding_templates();
              f["templates/Marked.json"] =
                  "\xEF\xBB\xBF{\"name\": \"Marked\", \"children\": [{\"name\": \"Kid\"}]}";
              f["Bom.json"] = "\xEF\xBB\xBF{\"objects\": [{\"name\": \"A\"}, {\"template\": \"Marked\"}]}";
              return f;
          }()),
          loader_(files_.dir()) {}
    // Has to come before loader_, which is built from its folder.
    TempScenes files_;
    SceneLoader loader_;
};

TEST_F(SceneLimitsTest, TemplateCopiesStopAtTheLimitNamingTheChain) {
    auto errors = errors_of(R"({"objects": [{"template": "T0"}]})", &loader_);
    // A single error means that the build stops at the limit, rather than reporting each further
    // copy.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("more than " + std::to_string(SceneLoader::kMaxTemplateInstances) +
                             " template instances in one build"),
              std::string::npos)
        << errors[0];
    // Just the start of the chain is checked, so the test does not depend on how deep the build
    // was when it reached the limit.
    EXPECT_NE(errors[0].find("\"T0\" > \"T1\" > \"T2\""), std::string::npos) << errors[0];

    // Plain objects have their own limit, also reported once.
    std::string many = "{\"objects\": [";
    // The <= makes kMaxObjects + 1 objects, one past the limit. The first has no comma in front.
    for (size_t i = 0; i <= SceneLoader::kMaxObjects; ++i) many += i ? ",{}" : "{}";
    errors = errors_of(many + "]}", &loader_);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("more than " + std::to_string(SceneLoader::kMaxObjects) + " objects"),
              std::string::npos)
        << errors[0];

    // A build below the limits still works, and a template instance made alone is limited too.
    EXPECT_TRUE(errors_of(R"({"objects": [{"template": "T7"}]})", &loader_).empty());
    BuiltScene built;
    std::vector<LoadError> load_errors;
    // Making one instance at run time takes this way, without a scene around it, so the limit has
    // to hold here too.
    EXPECT_FALSE(loader_.build_template("T0", built, load_errors));
    ASSERT_EQ(load_errors.size(), 1u);
}

TEST_F(SceneLimitsTest, ByteOrderMarksAreAcceptedInScenesAndTemplates) {
    auto parsed = loader_.parse_scene("Bom");
    ASSERT_EQ(parsed->parse_error, "");
    BuiltScene built;
    std::vector<LoadError> errors;
    // The message is evaluated only on failure, and a failed build has at least one error, so the
    // index does not reach into an empty list.
    ASSERT_TRUE(loader_.build_scene(*parsed, built, errors)) << texts(errors)[0];
    ASSERT_EQ(built.roots.size(), 2u);
    // The instance has no name of its own and takes the template's, so the file behind the mark
    // was read and not just tolerated.
    EXPECT_EQ(built.roots[1]->name(), "Marked");
}

TEST_F(SceneLoaderTest, HugeKeysAreCutInMessages) {
    // The same key is tried in two places, as a key of an object and as a field of a class,
    // because each has its own message.
    const std::string key(1'000'000, 'k');
    auto errors = errors_of("{\"objects\": [{\"" + key + "\": 1}, " +
                            "{\"components\": [{\"type\": \"TestTally\", \"fields\": {\"" + key + "\": 1}}]}]}");
    ASSERT_EQ(errors.size(), 2u);
    for (const std::string& e : errors) {
        // A message holds the key twice, in the pointer and in the text, which would come to over
        // two million bytes uncut. Both places have to be shortened to stay below 6000.
        EXPECT_LT(e.size(), 6000u);
        // The length in bytes stands in for the part cut away. On failure just the first 300
        // characters are printed, or the test itself would flood the output.
        EXPECT_NE(e.find("(1000000 bytes)"), std::string::npos) << e.substr(0, 300);
    }
}

}  // namespace
}  // namespace lifesim
