// The class registry and the field codecs: the value forms each field type accepts, the exact error
// text for the ones it refuses, writing values back, and what `describe_all` reports.
#include <gtest/gtest.h>

#include "engine/assets.h"
#include "engine/engine_classes.h"
#include "engine/event.h"
#include "engine/registry.h"

#include "support/engine_fixture.h"

namespace lifesim {
namespace {

// The gap between 1 and 5 matters: it leaves numbers such as 3 that no name covers, for the tests
// of refused values.
enum class RegMood : int32_t { Calm = 0, Happy = 1, Grumpy = 5 };

// A plain record, read and written field by field. The initial values reappear as the default of
// RegProbe's "stats" in the describe test, so the two must change together.
struct RegStats {
    int32_t level = 1;
    float speed = 1;
    std::string label;
    int32_t secret = 0;  // declared with the record, not part of scene data
};

// Gives RegProbe something to inherit: "health" must come first among its fields, and Heal must be
// reachable by naming RegProbe in an event call.
struct RegBase : Behaviour {
    int32_t health = 10;
    void Heal() { health += 1; }
    static void describe(ClassBuilder<RegBase>& c) {
        c.field("health", &RegBase::health).op("Heal", &RegBase::Heal);
    }
};

// Carries a field for each of several codecs and an operation for each kind of argument. The
// describe test compares the initial values and the order of the field and op calls literally, so
// an edit here needs the matching edit there.
struct RegProbe : RegBase {
    std::string title = "probe";
    float weight = 0.1f;
    RegMood mood = RegMood::Happy;
    RegStats stats;
    std::vector<int32_t> ids{1, 2};
    // Registered as "friend", which is a keyword in C++ and so can't be the member's own name.
    Ref<GameObject> friend_;
    Event onPoke;
    // The bodies are empty because the tests look only at the signatures: the parameter type
    // decides which kind of "arg" a call accepts, so int32_t gives an integer and Ref<GameObject>
    // an object path.
    void SetCount(int32_t) {}
    void SetSpeed(float) {}
    void Toggle(bool) {}
    void Say(std::string) {}
    void Point(Ref<GameObject>) {}
    void Reset() {}
    static void describe(ClassBuilder<RegProbe>& c) {
        // Naming the base brings in its fields and operations ahead of the ones added below.
        c.base<RegBase>()
            .field("title", &RegProbe::title)
            .field("weight", &RegProbe::weight)
            .field("mood", &RegProbe::mood)
            .field("stats", &RegProbe::stats)
            .field("ids", &RegProbe::ids)
            .field("friend", &RegProbe::friend_)
            .field("onPoke", &RegProbe::onPoke)
            .op("SetCount", &RegProbe::SetCount)
            .op("SetSpeed", &RegProbe::SetSpeed)
            .op("Toggle", &RegProbe::Toggle)
            .op("Say", &RegProbe::Say)
            .op("Point", &RegProbe::Point)
            .op("Reset", &RegProbe::Reset);
    }
};

// Runs for each test through the fixture's constructor, so registering the same class under the
// same name has to bear repeating. The enumeration, the record and RegBase come before RegProbe,
// whose description refers to all three; a class used before its registration is reported as a
// problem.
void register_reg_classes() {
    auto& r = Registry::get();
    r.enumeration<RegMood>("RegMood", {{"Calm", 0}, {"Happy", 1}, {"Grumpy", 5}});
    r.record<RegStats>("RegStats", [](RecordBuilder<RegStats>& b) {
        // The false on "secret" keeps that field out of scene data: reading refuses it as unknown,
        // and writing and describing leave it out.
        b.field("level", &RegStats::level)
            .field("speed", &RegStats::speed)
            .field("label", &RegStats::label)
            .field("secret", &RegStats::secret, false);
    });
    r.add<RegBase>("RegBase", &RegBase::describe);
    r.add<RegProbe>("RegProbe", &RegProbe::describe);
}

// A read context that keeps the references it is asked to bind.
struct ErrorList {
    std::vector<LoadError> list;
};
// The error list sits in a base class named before ReadContext because bases are built in that
// order. As an ordinary member of Ctx it would not yet exist when ReadContext's constructor is
// handed it.
class Ctx final : private ErrorList, public ReadContext {
public:
    // The file name becomes the "t.json:" prefix of each expected error text.
    Ctx() : ReadContext(list) { file = "t.json"; }
    // One request to bind a reference. The address in ref serves only for comparison, and path is
    // a string of its own because the string_view passed to bind owns nothing.
    struct Bound {
        void* ref;
        std::string path;
        std::string what;
    };
    std::vector<Bound> bound;
    // Records the request instead of looking up an object. The function pointer is ignored, so the
    // reference itself is not filled in, and the tests inspect the bound list instead.
    void bind(void* ref, void (*)(void*, Handle), std::string_view path, RefTarget target) override {
        bound.push_back({ref, std::string(path), target.what()});
    }
    // Lamp is the one known template, so any other spelling, such as "Lmap", takes the error path.
    bool template_exists(std::string_view name) override { return name == "Lamp"; }
    std::vector<std::string> texts() const {
        std::vector<std::string> t;
        for (auto& e : list) t.push_back(e.text());
        return t;
    }
};

class RegistryTest : public test::EngineTest {
protected:
    // Registration comes before the test body, so the codecs already know RegMood, RegStats and
    // both classes when a test first reads a value.
    RegistryTest() { register_reg_classes(); }

    // Reads `json` into `v` with Codec<T>; returns the error texts ("t.json:/pointer: message").
    template <class T>
    std::vector<std::string> read(T& v, std::string_view json) {
        JsonDocument doc;
        std::string err;
        // EXPECT rather than ASSERT, since a fatal assertion can't be used in a function that
        // returns a value.
        EXPECT_TRUE(doc.parse(json, err)) << err;
        // A new context for each read keeps errors and bindings of an earlier read out of this
        // one. It stays in ctx_ afterwards so that the test can look at bound, until the next read
        // replaces it.
        ctx_ = std::make_unique<Ctx>();
        Codec<T>::read(v, doc.root(), *ctx_);
        return ctx_->texts();
    }
    // The error of reading `json` as a T, or "" when it reads.
    template <class T>
    std::string error(std::string_view json) {
        // Starts from a fresh value that dies on return, so an address left in ctx_->bound by this
        // helper must not be followed.
        T v{};
        auto e = read(v, json);
        // Only the first text is returned, so a second error has to fail here or it would go
        // unnoticed.
        EXPECT_LE(e.size(), 1u);
        return e.empty() ? std::string() : e[0];
    }
    std::unique_ptr<Ctx> ctx_;
};

using None = std::vector<std::string>;

TEST_F(RegistryTest, IntegersBooleansAndStrings) {
    int32_t i = 0;
    EXPECT_EQ(read(i, "42"), None{});
    EXPECT_EQ(i, 42);
    // The lowest 32-bit value must still be accepted; 2147483648 below is one past the highest.
    EXPECT_EQ(read(i, "-2147483648"), None{});
    EXPECT_EQ(i, INT32_MIN);
    EXPECT_EQ(read(i, "3.0"), None{});  // a whole number written with a fraction
    EXPECT_EQ(i, 3);
    EXPECT_EQ(error<int32_t>("\"x\""), "t.json:/: expected an integer, got string \"x\"");
    EXPECT_EQ(error<int32_t>("2.5"), "t.json:/: expected an integer, got number 2.5");
    EXPECT_EQ(error<int32_t>("2147483648"),
              "t.json:/: expected an integer within 32 bits, got number 2147483648");
    // This is 2^64 - 1, too large even for a signed 64-bit integer. Converted without a range
    // check it would turn into -1 and look like a valid value.
    EXPECT_EQ(error<int32_t>("18446744073709551615"),
              "t.json:/: expected an integer within 32 bits, got number 18446744073709551615");
    // Written with an exponent this is a floating-point number, but a whole one, so the message is
    // about range and not about kind. 2.5 above gets the other message.
    EXPECT_EQ(error<int32_t>("1e10"),
              "t.json:/: expected an integer within 32 bits, got number 10000000000.0");
    EXPECT_EQ(error<int32_t>("null"), "t.json:/: expected an integer, got null");
    EXPECT_EQ(error<int32_t>("[1]"), "t.json:/: expected an integer, got array of 1");
    EXPECT_EQ(error<int32_t>("{}"), "t.json:/: expected an integer, got object");

    bool b = false;
    EXPECT_EQ(read(b, "true"), None{});
    EXPECT_TRUE(b);
    EXPECT_EQ(error<bool>("1"), "t.json:/: expected true or false, got number 1");
    EXPECT_EQ(error<bool>("\"yes\""), "t.json:/: expected true or false, got string \"yes\"");

    std::string s;
    // The JSON escape for e-acute must arrive as its two UTF-8 bytes, c3 a9, and the escaped
    // quotes as plain ones.
    EXPECT_EQ(read(s, R"("caf\u00e9 \"ok\"")"), None{});
    EXPECT_EQ(s, "caf\xc3\xa9 \"ok\"");
    EXPECT_EQ(error<std::string>("5"), "t.json:/: expected a string, got number 5");
    // Long text is cut in the message: of these 47 characters the first 37 are kept and three dots
    // make it 40.
    EXPECT_EQ(error<int32_t>("\"a long piece of text that goes on and on and on\""),
              "t.json:/: expected an integer, got string \"a long piece of text that goes on and...\"");
}

TEST_F(RegistryTest, Floats) {
    float f = 0;
    EXPECT_EQ(read(f, "0.1"), None{});
    EXPECT_EQ(f, 0.1f);
    EXPECT_EQ(read(f, "7"), None{});
    EXPECT_EQ(f, 7);
    // Just inside the float limit of about 3.4028e38. 1e39 on the next line is a valid double but
    // would become infinity as a float, so it is refused.
    EXPECT_EQ(read(f, "-3.4e38"), None{});
    EXPECT_EQ(error<float>("1e39"), "t.json:/: expected a number within float range, got number 1e+39");
    EXPECT_EQ(error<float>("\"1\""), "t.json:/: expected a number, got string \"1\"");
}

TEST_F(RegistryTest, VectorsRotationsAndColours) {
    Vec2 v2{};
    EXPECT_EQ(read(v2, "[1, 2]"), None{});
    EXPECT_EQ(v2, (Vec2{1, 2}));
    // Distinct starting values show which components a read touched: y keeps its 8 while x and z
    // change.
    Vec3 v3{7, 8, 9};
    EXPECT_EQ(read(v3, R"({"x": 1, "z": 3})"), None{});
    EXPECT_EQ(v3, (Vec3{1, 8, 3}));  // the object form keeps what it does not name
    EXPECT_EQ(error<Vec3>("[1, 2]"), "t.json:/: expected [x, y, z], got array of 2");
    EXPECT_EQ(error<Vec3>("[1, 2, 3, 4]"), "t.json:/: expected [x, y, z], got array of 4");
    EXPECT_EQ(error<Vec3>("\"up\""), "t.json:/: expected [x, y, z], got string \"up\"");
    // An error inside an array points at the element, here /1, and not at the whole vector.
    EXPECT_EQ(error<Vec3>("[1, \"a\", 3]"), "t.json:/1: expected a number, got string \"a\"");
    EXPECT_EQ(error<Vec3>("[1e39, 0, 0]"),
              "t.json:/0: expected a number within float range, got number 1e+39");
    EXPECT_EQ(error<Vec3>(R"({"w": 1})"), "t.json:/w: unknown key \"w\" (expected x, y, z)");
    EXPECT_EQ(error<Vec2>(R"({"z": 1})"), "t.json:/z: unknown key \"z\" (expected x, y)");

    Quat q{};
    // The number of elements picks the meaning: three are Euler angles in degrees, four are a
    // quaternion.
    EXPECT_EQ(read(q, "[0, 90, 0]"), None{});
    EXPECT_NEAR(q.euler_angles().y, 90, 1e-3);
    // Of length 2, so dividing by the length gives [0, 0, 0, 1], the identity that Quat{} holds.
    EXPECT_EQ(read(q, "[0, 0, 0, 2]"), None{});  // a quaternion, normalised
    EXPECT_EQ(q, Quat{});
    // A zero length can't be normalised, as that would divide by zero, so it has a message of its
    // own.
    EXPECT_EQ(error<Quat>("[0, 0, 0, 0]"),
              "t.json:/: expected a quaternion [x, y, z, w] of non-zero length, got array of 4");
    EXPECT_EQ(
        error<Quat>(R"({"y": 90})"),
        "t.json:/: expected Euler angles [x, y, z] in degrees or a quaternion [x, y, z, w], got object");

    Color c{};
    EXPECT_EQ(read(c, "[1, 0.5, 0]"), None{});
    EXPECT_EQ(c, (Color{1, 0.5f, 0, 1}));
    EXPECT_EQ(read(c, "[0, 0, 0, 0.25]"), None{});
    EXPECT_EQ(c, (Color{0, 0, 0, 0.25f}));
    // Each pair of hex digits is divided by 255: FF gives 1, 80 gives 128 / 255 and 00 gives 0.
    // Without a fourth pair alpha becomes 1, replacing the 0.25 left by the read before.
    EXPECT_EQ(read(c, R"("#FF8000")"), None{});
    EXPECT_EQ(c, (Color{1, 128 / 255.0f, 0, 1}));
    // The fourth pair is alpha, so 80 gives 128 / 255 again.
    EXPECT_EQ(read(c, R"("#00000080")"), None{});
    EXPECT_EQ(c.a, 128 / 255.0f);
    c = {0.1f, 0.2f, 0.3f, 0.4f};
    EXPECT_EQ(read(c, R"({"a": 1})"), None{});
    EXPECT_EQ(c, (Color{0.1f, 0.2f, 0.3f, 1}));
    // The length is right but G is no hex digit, so the digits are checked as well as the shape.
    EXPECT_EQ(error<Color>(R"("#GG0000")"),
              "t.json:/: expected a colour \"#RRGGBB\" or \"#RRGGBBAA\", got string \"#GG0000\"");
    EXPECT_EQ(error<Color>(R"("red")"),
              "t.json:/: expected a colour \"#RRGGBB\" or \"#RRGGBBAA\", got string \"red\"");
    EXPECT_EQ(error<Color>("[1, 1]"),
              "t.json:/: expected a colour [r, g, b], [r, g, b, a] or \"#RRGGBB\", got array of 2");
    // The range check catches colours written on a 0 to 255 scale, which would otherwise load as
    // far too bright.
    EXPECT_EQ(error<Color>("[255, 0, 0]"),
              "t.json:/0: expected a colour channel from 0 to 1, got number 255");
    EXPECT_EQ(error<Color>(R"({"g": -1})"),
              "t.json:/g: expected a colour channel from 0 to 1, got number -1");
}

TEST_F(RegistryTest, EnumerationsArraysAndRecords) {
    RegMood m = RegMood::Calm;
    EXPECT_EQ(read(m, "\"Grumpy\""), None{});
    EXPECT_EQ(m, RegMood::Grumpy);
    // A number is accepted too, provided that the enumeration lists it: 1 is Happy, while 3 and
    // 1.5 below are refused.
    EXPECT_EQ(read(m, "1"), None{});
    EXPECT_EQ(m, RegMood::Happy);
    // Names match by exact case, and the message lists the accepted ones.
    EXPECT_EQ(error<RegMood>("\"grumpy\""),
              "t.json:/: expected a RegMood (Calm, Happy, Grumpy), got string \"grumpy\"");
    EXPECT_EQ(error<RegMood>("3"), "t.json:/: expected a RegMood (Calm, Happy, Grumpy), got number 3");
    EXPECT_EQ(error<RegMood>("1.5"), "t.json:/: expected a RegMood (Calm, Happy, Grumpy), got number 1.5");

    // Starts non-empty to show that reading replaces the old elements: the 9 must be gone
    // afterwards.
    std::vector<int32_t> ids{9};
    EXPECT_EQ(read(ids, "[1, 2, 3]"), None{});
    EXPECT_EQ(ids, (std::vector<int32_t>{1, 2, 3}));
    EXPECT_EQ(read(ids, "[]"), None{});
    EXPECT_TRUE(ids.empty());
    EXPECT_EQ(error<std::vector<int32_t>>("5"), "t.json:/: expected an array, got number 5");
    // A bad element does not stop the read. Both mistakes are reported, each with its own index,
    // so one load can show them together.
    EXPECT_EQ(read(ids, R"([1, "x", 3, null])"), (None{"t.json:/1: expected an integer, got string \"x\"",
                                                       "t.json:/3: expected an integer, got null"}));

    RegStats st;
    st.speed = 4;
    EXPECT_EQ(read(st, R"({"level": 3, "label": "x"})"), None{});
    EXPECT_EQ(st.level, 3);
    EXPECT_EQ(st.speed, 4);  // not written: unchanged
    EXPECT_EQ(st.label, "x");
    EXPECT_EQ(error<RegStats>(R"({"lvl": 3})"),
              "t.json:/lvl: unknown field \"lvl\" of RegStats (fields: level, speed, label)");
    // A field kept out of scene data is treated like a misspelt one, and the list of fields in the
    // message does not reveal it.
    EXPECT_EQ(error<RegStats>(R"({"secret": 3})"),
              "t.json:/secret: unknown field \"secret\" of RegStats (fields: level, speed, label)");
    EXPECT_EQ(error<RegStats>("[]"), "t.json:/: expected an object (RegStats), got array of 0");
    // A repeated key is an error, as otherwise one of the two values would be dropped without a
    // word.
    EXPECT_EQ(error<RegStats>(R"({"level": 3, "level": 4})"),
              "t.json:/level: key \"level\" is written more than once in this object");
    std::vector<RegStats> many;
    // Paths build up as readers nest: element 1 of the array, then its field "speed".
    EXPECT_EQ(read(many, R"([{"level": 2}, {"speed": "fast"}])"),
              None{"t.json:/1/speed: expected a number, got string \"fast\""});
}

TEST_F(RegistryTest, ReferencesAreBoundByPathAndMayBeEmpty) {
    Ref<GameObject> r;
    // Null and the empty string both mean no reference. Neither is an error, and neither asks for
    // a binding.
    EXPECT_EQ(read(r, "null"), None{});
    EXPECT_TRUE(ctx_->bound.empty());
    EXPECT_EQ(read(r, "\"\""), None{});
    EXPECT_TRUE(ctx_->bound.empty());
    EXPECT_EQ(read(r, "\"Level/Door\""), None{});
    ASSERT_EQ(ctx_->bound.size(), 1u);
    // The request carries the address of r itself, so a reference must stay where it is until it
    // has been bound.
    EXPECT_EQ(ctx_->bound[0].ref, &r);
    EXPECT_EQ(ctx_->bound[0].path, "Level/Door");
    EXPECT_EQ(ctx_->bound[0].what, "object");
    Ref<RegProbe> p;
    EXPECT_EQ(read(p, "\"A\""), None{});
    // The kind of target follows from the type of the reference: a GameObject is an "object", a
    // class such as RegProbe a component.
    EXPECT_EQ(ctx_->bound[0].what, "RegProbe component");
    EXPECT_EQ(error<Ref<GameObject>>("3"),
              "t.json:/: expected a path string (or null for none), got number 3");

    std::vector<Ref<GameObject>> list;
    EXPECT_EQ(read(list, R"(["A", null, "B/C"])"), None{});
    // Three elements but two requests, because the null in the middle asks for nothing.
    ASSERT_EQ(ctx_->bound.size(), 2u);
    // The addresses must match the finished vector. If the vector grew and moved its elements
    // after a request was made, the recorded address would point at freed memory.
    EXPECT_EQ(ctx_->bound[0].ref, &list[0]);
    EXPECT_EQ(ctx_->bound[1].ref, &list[2]);

    TemplateRef t;
    // A template name is checked during the read through template_exists, so a wrong one is an
    // error at once, whereas an object path is only passed on to bind.
    EXPECT_EQ(read(t, "\"Lamp\""), None{});
    EXPECT_EQ(t.name, "Lamp");
    // The value still holds "Lamp" here, so null has to clear it.
    EXPECT_EQ(read(t, "null"), None{});
    EXPECT_TRUE(t.empty());
    EXPECT_EQ(error<TemplateRef>("\"Lmap\""), "t.json:/: unknown template \"Lmap\"");
}

TEST_F(RegistryTest, EventCalls) {
    Event ev;
    // One call for each argument kind, plus Heal, which is found although RegBase declares it. The
    // "comment" key is accepted and has no effect on the call.
    EXPECT_EQ(read(ev, R"([
        {"target": "A", "behaviour": "RegProbe", "operation": "SetCount", "arg": 3},
        {"target": "A", "behaviour": "RegProbe", "operation": "SetSpeed", "arg": 0.5},
        {"target": "A", "behaviour": "RegProbe", "operation": "Toggle", "arg": true},
        {"target": "A", "behaviour": "RegProbe", "operation": "Say", "arg": "hi"},
        {"target": "A", "behaviour": "RegProbe", "operation": "Point", "arg": "B"},
        {"target": "A", "behaviour": "RegProbe", "operation": "Heal", "comment": "inherited from RegBase"}
    ])"),
              None{});
    ASSERT_EQ(ev.calls.size(), 6u);
    EXPECT_EQ(ev.calls[0].arg.i, 3);
    EXPECT_EQ(ev.calls[1].arg.f, 0.5f);
    EXPECT_TRUE(ev.calls[2].arg.b);
    EXPECT_EQ(ev.calls[3].arg.s, "hi");
    // For an object argument the path goes to bind like any other reference, so here only the kind
    // is compared.
    EXPECT_EQ(ev.calls[4].arg.kind, OpArg::Kind::object);
    EXPECT_EQ(ev.calls[5].arg.kind, OpArg::Kind::none);
    ASSERT_EQ(ctx_->bound.size(), 7u);  // six targets and the object argument
    // Calls 0 to 3 fill entries 0 to 3 with their targets. In call 4 the argument "B" is bound
    // before the target, which therefore takes entry 5; the target of call 5 is entry 6.
    EXPECT_EQ(ctx_->bound[4].path, "B");
    EXPECT_EQ(ctx_->bound[5].what, "RegProbe component");

    // Wraps a single call in an array, which is why the paths below begin with /0.
    auto one = [&](std::string_view call) { return error<Event>("[" + std::string(call) + "]"); };
    EXPECT_EQ(one(R"({"target": "A", "behaviour": "RegProbe", "operation": "SetCont", "arg": 1})"),
              "t.json:/0/operation: class RegProbe has no operation \"SetCont\"; did you mean \"SetCount\"?");
    EXPECT_EQ(one(R"({"target": "A", "behaviour": "RegProbee", "operation": "Reset"})"),
              "t.json:/0/behaviour: unknown class \"RegProbee\"; did you mean \"RegProbe\"?");
    // A missing argument is reported at the call, since there is no "arg" to point at. An argument
    // of the wrong type, or one that isn't wanted, is reported at /0/arg.
    EXPECT_EQ(one(R"({"target": "A", "behaviour": "RegProbe", "operation": "SetCount"})"),
              "t.json:/0: RegProbe.SetCount takes an argument of type int (\"arg\")");
    EXPECT_EQ(one(R"({"target": "A", "behaviour": "RegProbe", "operation": "Say", "arg": 1})"),
              "t.json:/0/arg: expected a string, got number 1");
    EXPECT_EQ(one(R"({"target": "A", "behaviour": "RegProbe", "operation": "Reset", "arg": 1})"),
              "t.json:/0/arg: RegProbe.Reset takes no argument");
    EXPECT_EQ(one(R"({"behaviour": "RegProbe", "operation": "Reset"})"),
              "t.json:/0: a call needs a \"target\" object path");
    // A null target is refused although a plain reference may be null. The key is present here, so
    // the path points at it and the message says what was found.
    EXPECT_EQ(one(R"({"target": null, "behaviour": "RegProbe", "operation": "Reset"})"),
              "t.json:/0/target: a call needs a \"target\" object path, got null");
    EXPECT_EQ(one(R"({"target": "A", "operation": "Reset"})"),
              "t.json:/0: a call needs a \"behaviour\" (the class whose operation is called)");
    EXPECT_EQ(one(R"({"target": "A", "behaviour": "RegProbe"})"), "t.json:/0: a call needs an \"operation\"");
    // Stray keys are errors, so the slip "args" can't pass for a call without an argument.
    EXPECT_EQ(
        one(R"({"target": "A", "behaviour": "RegProbe", "operation": "Reset", "args": 1})"),
        "t.json:/0/args: unknown key \"args\" (expected one of: target, behaviour, operation, arg, comment)");
    EXPECT_EQ(
        one(R"("A.Reset")"),
        "t.json:/0: expected a call object {\"target\", \"behaviour\", \"operation\", \"arg\"}, got string "
        "\"A.Reset\"");
    EXPECT_EQ(error<Event>("{}"),
              "t.json:/: expected an array of calls {\"target\", \"behaviour\", \"operation\", \"arg\"}, got "
              "object");
}

TEST_F(RegistryTest, ValuesAreWrittenBackInSceneForm) {
    // Widened to double, 0.1f would print as 0.10000000149011612. The writer has to produce the
    // short decimal that reads back as the same float.
    EXPECT_EQ(Codec<float>::write(0.1f).dump(), "0.1");
    EXPECT_EQ(Codec<Vec3>::write({1, 2.5f, -3}).dump(), "[1,2.5,-3]");
    EXPECT_EQ(Codec<Color>::write({1, 0.5f, 0, 1}).dump(), "[1,0.5,0,1]");
    Vec3 e = {0, 90, 0};
    auto rot = Codec<Quat>::write(Quat::euler(e));
    // Rotations are written as three Euler angles, not four quaternion components. The angle has
    // been through trigonometry, hence the tolerance.
    ASSERT_EQ(rot.size(), 3u);
    EXPECT_NEAR(rot[1].get<double>(), 90, 1e-3);
    EXPECT_EQ(Codec<RegMood>::write(RegMood::Grumpy), "Grumpy");
    // No name belongs to 7, so the bare number is written.
    EXPECT_EQ(Codec<RegMood>::write(static_cast<RegMood>(7)), 7);
    // The keys come out in alphabetical order and not as declared, because nlohmann::json sorts
    // them. The 9 in secret must not appear.
    EXPECT_EQ(Codec<RegStats>::write(RegStats{2, 0.5f, "x", 9}).dump(),
              R"({"label":"x","level":2,"speed":0.5})");
    EXPECT_EQ(Codec<std::vector<int32_t>>::write({1, 2}).dump(), "[1,2]");
    EXPECT_EQ(Codec<Ref<GameObject>>::write(Ref<GameObject>{}), nullptr);
    GameObject& a = w().create("A");
    GameObject& b = w().create("B", &a);
    // The path is built from the parent's name and the object's own, the same form that reading
    // takes.
    EXPECT_EQ(Codec<Ref<GameObject>>::write(Ref<GameObject>(&b)), "A/B");
}

TEST_F(RegistryTest, ClassesAreRegisteredOnceWithInheritedFieldsFirst) {
    const ClassInfo& probe = class_of<RegProbe>();
    // Compares addresses: a repeated registration has to return the existing ClassInfo, as
    // references and base pointers to it are held elsewhere.
    EXPECT_EQ(&Registry::get().add<RegProbe>("RegProbe", &RegProbe::describe),
              &probe);  // the same line again is harmless
    EXPECT_TRUE(Registry::get().problems().empty());
    EXPECT_EQ(Registry::get().find("RegProbe"), &probe);
    EXPECT_EQ(Registry::get().find("Other"), nullptr);
    EXPECT_EQ(Registry::get().find("regprobe"), nullptr);  // names are exact
    std::vector<std::string> names;
    for (auto& f : probe.fields) names.push_back(f->name);
    // The inherited "health" comes first, then RegProbe's own fields in the order describe names
    // them.
    EXPECT_EQ(names, (std::vector<std::string>{"health", "title", "weight", "mood", "stats", "ids", "friend",
                                               "onPoke"}));
    EXPECT_EQ(probe.base, &class_of<RegBase>());
    EXPECT_TRUE(probe.is_a(class_of<RegBase>()));
    EXPECT_FALSE(class_of<RegBase>().is_a(probe));
    // ASSERT stops the test on a null result, while op_index below signals an unknown name with
    // -1.
    ASSERT_NE(probe.find_op("Heal"), nullptr);
    EXPECT_EQ(probe.find_op("SetCount")->arg, OpArg::Kind::integer);
    EXPECT_EQ(probe.op_index("Nope"), -1);
    EXPECT_TRUE(probe.has_update == false);

    // One letter too many is close enough to suggest RegProbe, while RegBase is too far off. With
    // nothing close the list is empty, and did_you_mean then gives an empty string that can be
    // appended to any message.
    EXPECT_EQ(closest_names("RegProbee", {"RegProbe", "RegBase", "Button"}),
              (std::vector<std::string>{"RegProbe"}));
    EXPECT_EQ(closest_names("xyz", {"RegProbe"}), std::vector<std::string>{});
    EXPECT_EQ(did_you_mean({"A", "B"}), "; did you mean \"A\", \"B\"?");
    EXPECT_EQ(did_you_mean({}), "");
}

// Left out of register_reg_classes on purpose: the next test needs its first use to come before
// its registration, so no other test may touch it.
struct RegLate : Behaviour {
    int32_t speed = 2;
    static void describe(ClassBuilder<RegLate>& c) { c.field("speed", &RegLate::speed); }
};
// Exists only to claim a name that RegProbe already holds.
struct RegTwin : Behaviour {};

// The mistakes that used to pass in silence are start-up problems that name the class and the fix.
TEST_F(RegistryTest, LateDuplicateAndRenamedRegistrationsAreProblems) {
    Registry& r = Registry::get();
    // The checks below count the problems and index them by position, so leftovers must go first.
    r.clear_problems();
    const ClassInfo& early = class_of<RegLate>();  // used before its registration line ran
    // Asking for an unregistered class creates its entry on demand and marks it implicit; the add
    // that follows is thereby too late and becomes the first problem.
    EXPECT_TRUE(early.implicit);
    r.add<RegLate>("RegLate", &RegLate::describe);
    r.add<RegTwin>("RegProbe");                     // a second class under a taken name
    r.add<RegProbe>("Other", &RegProbe::describe);  // the same class under a second name
    const auto& p = r.problems();
    ASSERT_EQ(p.size(), 3u);
    // The expected text spells out the enclosing namespaces, so moving or renaming RegLate changes
    // it.
    EXPECT_NE(p[0].find("class \"RegLate\" (C++ lifesim::(anonymous namespace)::RegLate) is used before "
                        "its registration runs"),
              std::string::npos)
        << p[0];
    EXPECT_NE(p[0].find("Register it earlier"), std::string::npos) << p[0];
    EXPECT_NE(p[1].find("two classes are registered as \"RegProbe\""), std::string::npos) << p[1];
    EXPECT_NE(p[1].find("RegTwin"), std::string::npos) << p[1];
    EXPECT_NE(p[2].find("is registered a second time, as \"Other\""), std::string::npos) << p[2];
    // The first holder of a name stays the one scenes reach.
    EXPECT_EQ(r.find("RegProbe"), &class_of<RegProbe>());
    EXPECT_EQ(r.find("Other"), nullptr);
    // The registry is shared, and another test expects its problem list to be empty.
    r.clear_problems();
}

TEST_F(RegistryTest, DescribeListsFieldsInDeclaredOrderWithTypesAndDefaults) {
    nlohmann::json all = Registry::get().describe_all();
    // Points into all, which must therefore outlive it and stay unchanged.
    const nlohmann::json* probe = nullptr;
    for (auto& c : all["classes"])
        if (c["name"] == "RegProbe") probe = &c;
    ASSERT_NE(probe, nullptr);
    EXPECT_EQ((*probe)["base"], "RegBase");
    // Arrays compare in order, so this checks the order of the fields; the order of keys inside
    // each object doesn't count. The default 0.1 matches only if the float was written in its
    // short form.
    EXPECT_EQ((*probe)["fields"], nlohmann::json::parse(R"([
        {"name": "health", "type": "int", "default": 10},
        {"name": "title", "type": "string", "default": "probe"},
        {"name": "weight", "type": "float", "default": 0.1},
        {"name": "mood", "type": "RegMood", "default": "Happy"},
        {"name": "stats", "type": "RegStats", "default": {"level": 1, "speed": 1, "label": ""}},
        {"name": "ids", "type": "array<int>", "default": [1, 2]},
        {"name": "friend", "type": "ref<GameObject>", "default": null},
        {"name": "onPoke", "type": "event", "default": []}
    ])"));
    EXPECT_EQ((*probe)["operations"], nlohmann::json::parse(R"([
        {"name": "Heal", "argument": "none"},
        {"name": "SetCount", "argument": "int"},
        {"name": "SetSpeed", "argument": "float"},
        {"name": "Toggle", "argument": "bool"},
        {"name": "Say", "argument": "string"},
        {"name": "Point", "argument": "object"},
        {"name": "Reset", "argument": "none"}
    ])"));
    // The checks in the loops run only when a name matches. These flags make the test fail when an
    // entry is absent altogether.
    bool record = false, enumeration = false, button = false;
    for (auto& r : all["records"])
        if (r["name"] == "RegStats") {
            record = true;
            // Record fields are listed without defaults, and "secret" is not listed at all.
            EXPECT_EQ(r["fields"], nlohmann::json::parse(R"([{"name": "level", "type": "int"},
                {"name": "speed", "type": "float"}, {"name": "label", "type": "string"}])"));
        }
    for (auto& e : all["enumerations"])
        if (e["name"] == "RegMood") {
            enumeration = true;
            EXPECT_EQ(e["values"], nlohmann::json::parse(R"({"Calm": 0, "Happy": 1, "Grumpy": 5})"));
        }
    // Button is an engine class and not one of the types declared above, so this checks that
    // describe_all covers such classes too and gives an event field an empty array as its default.
    for (auto& c : all["classes"])
        if (c["name"] == "Button")
            for (auto& f : c["fields"])
                if (f["name"] == "onClick")
                    button = f["type"] == "event" && f["default"] == nlohmann::json::array();
    EXPECT_TRUE(record && enumeration && button);
}

TEST_F(RegistryTest, LoadErrorText) {
    // The third part appears in brackets only when it isn't empty, and an empty pointer is shown
    // as "/".
    EXPECT_EQ((LoadError{"scenes/A.json", "/objects/0", "X.y", "bad"}).text(),
              "scenes/A.json:/objects/0 (X.y): bad");
    EXPECT_EQ((LoadError{"scenes/A.json", "", "", "bad"}).text(), "scenes/A.json:/: bad");
    // JSON Pointer writes "~" as "~0" and "/" as "~1". The tilde has to be escaped first, or the
    // one in a fresh "~1" would be escaped again and give "a~01b".
    EXPECT_EQ(json_pointer_escape("a/b~c"), "a~1b~0c");
}

}  // namespace
}  // namespace lifesim
