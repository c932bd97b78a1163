// The scenario conditions that look at positions, tags, enabled flags, sounds, widget colours, the
// screen fader and enumerations by number: each holds on a small scene and fails with a message
// saying what was expected and what was found.
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/cli_run.h"
#include "support/temp_dir.h"

namespace lifesim {
namespace {

using test::CliRun;
using test::run;
using test::TempDir;
using ::testing::HasSubstr;

// Each test builds a scene folder of its own, and play() runs one scenario against it. The tests
// tell the outcomes apart by exit code: 0 when the steps hold, 1 when a step fails while running,
// 2 when the scenario is refused.
class ConditionScenario : public ::testing::Test {
protected:
    ConditionScenario() : dir_(::testing::UnitTest::GetInstance()->current_test_info()->name()) {
        // The expected messages depend on these values. Hero has a clip but does not play it on
        // waking, so no sound has started before the first check. Mute's source is disabled, Box
        // is red with a vertical fill, and the fader starts fully covered.
        dir_.write("scenes/Probe.json", R"({"objects": [
            {"name": "Hero", "tag": "Player", "position": [1, 2, 3],
             "components": [{"type": "AudioSource", "fields": {"clip": "Click", "playOnAwake": false}}]},
            {"name": "Mute", "components": [{"type": "AudioSource", "enabled": false}]},
            {"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
              {"name": "Box", "components": [{"type": "RectTransform"},
                {"type": "Image", "fields": {"color": "#FF0000", "fillMethod": "Vertical"}}]}]},
            {"name": "Fader", "components": [{"type": "ScreenFader", "fields": {"initialCover": 1}}]}]})");
    }
    // The steps are JSON objects separated by commas, without the enclosing array. Each call
    // writes scenario.json anew, so a test can play several scenarios in turn.
    CliRun play(const std::string& steps) {
        std::string file = dir_.write("scenario.json", R"({"steps": [)" + steps + "]}");
        return run({"--headless", "--quiet", "--prefs", "memory", "--data", dir_.file("scenes"), "--scene",
                    "Probe", "--script", file});
    }
    TempDir dir_;
};

TEST_F(ConditionScenario, EachConditionHoldsOnTheSceneAsBuilt) {
    // Hero stands at (1, 2, 3), exactly 0.5 from the point, so the "within" limit is inclusive. An
    // object without a tag compares equal to "", and leaving out "is" means true. Each sounds
    // check starts a new count, so the second empty check passes right after Door and Click were
    // found. Colours match whatever their letter case, with or without a full alpha, and an
    // enumeration matches by number or by name.
    CliRun r = play(R"({"expect": {"near": "Hero", "point": [1, 2, 3.5], "within": 0.5}},
        {"expect": {"tag": "Hero", "equals": "Player"}},
        {"expect": {"tag": "Canvas", "equals": ""}},
        {"expect": {"enabled": "Mute", "behaviour": "AudioSource", "is": false}},
        {"expect": {"enabled": "Hero", "behaviour": "AudioSource"}},
        {"expect": {"sounds": [], "only": true}},
        {"call": "Hero", "behaviour": "AudioSource", "operation": "PlayOneShot", "arg": "Door"},
        {"call": "Hero", "behaviour": "AudioSource", "operation": "Play"},
        {"expect": {"sounds": ["Door", "Click"], "only": true}},
        {"expect": {"sounds": [], "only": true}, "comment": "counted from the last sounds check"},
        {"frames": 1},
        {"expect": {"vertex_colours": "Canvas/Box", "equals": ["#FF0000", "#FF0000", "#ff0000ff", "#FF0000FF"]}},
        {"expect": {"fader": 1}},
        {"expect": {"field": "Canvas/Box", "behaviour": "Image", "name": "fillMethod", "equals": 1}},
        {"expect": {"field": "Canvas/Box", "behaviour": "Image", "name": "fillMethod", "equals": "Vertical"}})");
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    // Of the 15 steps, the two calls and the frames step are not checks, which leaves 12.
    EXPECT_EQ(r.out, "12 passed, 0 failed\n");
}

TEST_F(ConditionScenario, EachConditionFailsWhenItDoesNotHold) {
    struct Case {
        std::string steps;
        std::string message;
    };
    // The point (1, 2, 4) is 1 away from Hero, over the 0.5 allowed. A missing component fails
    // even with "is": false, so absent does not pass for disabled. In the repeated Click case the
    // first sounds check uses up the sound and the second finds none. The number 4 is reported by
    // its name, Radial360.
    const std::vector<Case> cases = {
        {R"({"expect": {"near": "Hero", "point": [1, 2, 4], "within": 0.5}})",
         "expected the world position of \"Hero\" to be within 0.5 of (1, 2, 4), found (1, 2, 3), 1 away"},
        {R"({"expect": {"tag": "Hero", "equals": "Enemy"}})",
         "expected the tag of \"Hero\" to be \"Enemy\", found \"Player\""},
        {R"({"expect": {"enabled": "Mute", "behaviour": "AudioSource"}})",
         "expected the AudioSource on \"Mute\" to be enabled, found it is disabled"},
        {R"({"expect": {"enabled": "Canvas", "behaviour": "AudioSource", "is": false}})",
         "found \"Canvas\" has no AudioSource"},
        {R"({"expect": {"sounds": ["Click"]}})",
         "expected the clips [\"Click\"] to have started since the last sounds check, found none"},
        {R"({"call": "Hero", "behaviour": "AudioSource", "operation": "PlayOneShot", "arg": "Door"},
            {"expect": {"sounds": [], "only": true}})",
         "expected exactly the clips [] to have started since the last sounds check, found [\"Door\"]"},
        {R"({"call": "Hero", "behaviour": "AudioSource", "operation": "Play"}, {"expect": {"sounds": ["Click"]}},
            {"expect": {"sounds": ["Click"]}})",
         "found none"},
        {R"({"frames": 1}, {"expect": {"vertex_colours": "Canvas/Box", "equals": ["#00FF00"]}})",
         "expected the vertex colours of \"Canvas/Box\" to be [\"#00FF00FF\"], found "
         "[\"#FF0000FF\",\"#FF0000FF\",\"#FF0000FF\",\"#FF0000FF\"]"},
        {R"({"expect": {"vertex_colours": "Hero", "equals": []}})", "found \"Hero\" has no Text or Image"},
        {R"({"expect": {"fader": 0}})", "expected the screen fader's cover to be 0, found 1"},
        {R"({"expect": {"field": "Canvas/Box", "behaviour": "Image", "name": "fillMethod", "equals": 4}})",
         "expected Image.fillMethod of \"Canvas/Box\" to equal \"Radial360\", found \"Vertical\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.steps);
        CliRun r = play(c.steps);
        EXPECT_EQ(r.code, 1) << r.err;
        EXPECT_THAT(r.out, HasSubstr(c.message));
        // The passed count is left open because it varies: the repeated Click case passes one
        // check before it fails, the others none.
        EXPECT_THAT(r.out, HasSubstr(" passed, 1 failed\n"));
    }
}

TEST_F(ConditionScenario, MalformedConditionsAreRefusedBeforeTheFirstFrame) {
    struct Case {
        std::string steps;
        std::string message;
    };
    // These mistakes can be seen without a scene: a point with two numbers, a missing limit, a
    // misspelt clip or class, a colour word, a cover above 1. An empty sounds list without "only"
    // would ask for nothing, so it is refused too.
    const std::vector<Case> cases = {
        {R"({"expect": {"near": "Hero", "point": [1, 2], "within": 1}})",
         "a near condition needs \"point\": [x, y, z]"},
        {R"({"expect": {"near": "Hero", "point": [1, 2, 3]}})", "a near condition needs \"within\""},
        {R"({"expect": {"sounds": ["Clik"]}})", "unknown clip \"Clik\"; did you mean \"Click\"?"},
        {R"({"expect": {"sounds": []}})", "an empty sounds list needs \"only\": true"},
        {R"({"expect": {"vertex_colours": "Canvas/Box", "equals": ["red"]}})", "a list of \"#RRGGBB\""},
        {R"({"expect": {"fader": 2}})", "a number from 0 (clear) to 1 (covered)"},
        {R"({"expect": {"enabled": "Hero", "behaviour": "AudioSorce"}})", "did you mean \"AudioSource\"?"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.steps);
        CliRun r = play(c.steps);
        EXPECT_EQ(r.code, 2);
        EXPECT_THAT(r.err, HasSubstr(c.message));
        // Not even the passed and failed summary is printed, which shows that the steps did not
        // run.
        EXPECT_EQ(r.out, "");
    }
}

}  // namespace
}  // namespace lifesim
