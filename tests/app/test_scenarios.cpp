// Scenarios: every file in tests/scenarios/ through one runner test, the built binary's determinism,
// line numbers of malformed files, and the verbs that need a behaviour to observe them.
//
// Sections: [Helpers] [The scenario files] [The binary] [Parsing] [Verbs against a probe]
#include "support/cli_run.h"
#include "support/temp_dir.h"
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/engine.h"
#include "engine/engine_classes.h"
#include "engine/input.h"
#include "engine/log.h"
#include "engine/registry.h"

#include "app/runner.h"
#include "app/scenario.h"

namespace lifesim {
namespace {

using ::testing::HasSubstr;

// =============================================================================================
// [Helpers]
// =============================================================================================

const std::string kSource = LIFESIM_SOURCE_DIR;
// Built from kSource, which must stay above it: constants in one file are initialised in the order
// they are defined.
const std::string kScenes = kSource + "/scenes";
// An absolute path, so listing the scenarios and running the binary do not depend on the working
// folder, which the runner test changes.
const std::string kScenarioDir = kSource + "/tests/scenarios";

using test::CliRun;
using test::run;

// A file that cannot be opened reads as an empty string, so callers that compare two files must
// also check that there is content.
std::string read_file(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

using test::TempDir;

// =============================================================================================
// [The scenario files]
// =============================================================================================

// Files that must not pass, with the exit code and a fragment of what they print (stdout for 1,
// stderr for 2). Every other file in tests/scenarios/ must pass with exit code 0.
struct Expected {
    // The code also picks the stream that is searched: stdout for 1, stderr otherwise.
    int code;
    // Each fragment must occur somewhere in the output; their order is not checked.
    std::vector<std::string> fragments;
};

// Keys are bare file names, as scenario_files() returns them. Most fragments include the line and
// step number, so adding or moving lines in a scenario file means changing its entry here. The
// timeout entry shows the frame rate in use: 0.5 s is 30 frames. The malformed_types.json entry
// expects eight messages from one file, because the parser goes on to the next step after a bad
// one.
const std::map<std::string, Expected>& expected_failures() {
    // Static, so each call returns the same map. The runner test needs that: it compares an
    // iterator from one call with end() from another and goes on using it afterwards.
    static const std::map<std::string, Expected> table = {
        {"fail_wrong_title.json",
         {1,
          {"tests/scenarios/fail_wrong_title.json:6: step 3 expect failed: expected the text of "
           "\"Canvas/Title\" to "
           "equal \"Welcome\", found \"lifesim\"\n",
           "\n1 passed, 1 failed\n"}}},
        {"fail_click_not_interactable.json",
         {1,
          {"fail_click_not_interactable.json:5: step 2 click failed: the Button on \"Canvas/PlayButton\" is "
           "not "
           "interactable\n",
           "\n0 passed, 1 failed\n"}}},
        {"fail_click_missing.json",
         {1,
          {"fail_click_missing.json:5: step 2 click failed: no object at \"Canvas/QuitButton\"\n",
           "\n1 passed, 1 failed\n"}}},
        {"fail_drag_not_draggable.json",
         {1,
          {"fail_drag_not_draggable.json:5: step 2 drag failed: \"Canvas/PlayButton\" has no Draggable\n",
           "\n1 passed, 1 failed\n"}}},
        {"malformed_drag_without_target.json",
         {2,
          {"tests/scenarios/malformed_drag_without_target.json:5: step 2 (drag): needs a \"to\": the object path "
           "it is dropped on\n"}}},
        {"fail_until_timeout.json",
         {1,
          {"fail_until_timeout.json:5: step 2 until failed: expected the text of \"Canvas/Title\" to equal "
           "\"Loading\" "
           "within 0.5 s (30 frames), found \"lifesim\"\n",
           "\n1 passed, 1 failed\n"}}},
        {"malformed_bad_verb.json",
         {2,
          {"tests/scenarios/malformed_bad_verb.json:7: step 3: unknown verb \"clikc\"; did you mean "
           "\"click\"?\n"}}},
        {"malformed_unknown_class.json",
         {2,
          {"malformed_unknown_class.json:5: step 2 (call): unknown class \"Buton\"; did you mean "
           "\"Button\", \"balon\"?\n"}}},
        {"malformed_not_json.json", {2, {"malformed_not_json.json:5: not valid JSON: "}}},
        {"malformed_types.json",
         {2,
          {"malformed_types.json:4: step 1 (frames): expected a whole number of frames >= 0, got number -1\n",
           "malformed_types.json:5: step 2 (press): unknown key name \"Escpe\"",
           "malformed_types.json:6: step 3 (set): Text.fontSize: expected an integer, got string \"big\"\n",
           "malformed_types.json:7: step 4 (until): needs a \"timeout\"",
           "malformed_types.json:8: step 5 (load): unknown scene \"Nope\"",
           "malformed_types.json:9: step 6 (expect): class Text has no field \"txt\"; did you mean "
           "\"text\"?\n",
           "malformed_types.json:10: step 7 (call): Button.click takes no argument, got \"arg\": number 1\n",
           "malformed_types.json:11: step 8 has more than one verb (\"click\", \"frames\"): write one step "
           "for each\n"}}},
    };
    return table;
}

// With the error code, a folder that cannot be opened gives an empty list where the other overload
// would throw. That matters because the list is also needed outside a test body, to create the
// parameterised tests.
std::vector<std::string> scenario_files() {
    std::vector<std::string> names;
    std::error_code ec;
    for (auto& e : std::filesystem::directory_iterator(kScenarioDir, ec))
        if (e.path().extension() == ".json") names.push_back(e.path().filename().string());
    // Directory order is unspecified; sorting keeps the order of the tests stable.
    std::sort(names.begin(), names.end());
    return names;
}

// The parameter is a file name from scenario_files(), so a new scenario file becomes a test of its
// own once it is in the folder.
class ScenarioFile : public ::testing::TestWithParam<std::string> {};

// The working folder belongs to the whole process, so the change made here stays in force for
// later tests in the same run. The scene folder is passed as an absolute path and the script as a
// relative one, since the script's path appears in the messages.
TEST_P(ScenarioFile, RunsWithItsExpectedResult) {
    const std::string& name = GetParam();
    // Relative to the source folder, so messages read "tests/scenarios/<file>:<line>: ...".
    std::filesystem::current_path(kSource);
    // Every file starts on the main menu; a file about another screen loads it first.
    CliRun r = run({"--headless", "--quiet", "--prefs", "memory", "--seed", "1", "--data", kScenes,
                    "--scene", "Menu", "--script", "tests/scenarios/" + name});
    // A file that is not in the table is expected to pass, so a scenario meant to fail needs an
    // entry before it is added.
    auto it = expected_failures().find(name);
    if (it == expected_failures().end()) {
        EXPECT_EQ(r.code, 0) << r.out << r.err;
        EXPECT_EQ(r.err, "");
        // MatchesRegex must match the whole text, so a passing run prints the summary line and
        // nothing else.
        EXPECT_THAT(r.out, ::testing::MatchesRegex("[0-9]+ passed, 0 failed\n"));
        // Needed, because the iterator is end() here and the checks below dereference it.
        return;
    }
    EXPECT_EQ(r.code, it->second.code) << r.out << r.err;
    const std::string& text = it->second.code == 1 ? r.out : r.err;
    for (const std::string& f : it->second.fragments) EXPECT_THAT(text, HasSubstr(f));
    if (it->second.code == 2) {
        EXPECT_EQ(r.out, "") << "a malformed scenario does not run";
    }
}

INSTANTIATE_TEST_SUITE_P(Files, ScenarioFile, ::testing::ValuesIn(scenario_files()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             // Cuts the five characters of ".json", so "malformed_types.json"
                             // becomes "malformed_types". The extension filter in scenario_files()
                             // makes sure they are there.
                             std::string n = info.param.substr(0, info.param.size() - 5);
                             // Test names may hold only letters, digits and underscores, and must
                             // be unique: files named a-b.json and a_b.json would collide. The
                             // cast is needed because isalnum is undefined for negative char
                             // values.
                             std::replace_if(
                                 n.begin(), n.end(), [](char c) { return !std::isalnum((unsigned char)c); },
                                 '_');
                             return n;
                         });

// The runner test goes through the files it finds, not through the table, so without this check an
// entry for a renamed or deleted file would go unnoticed.
TEST(ScenarioFiles, EveryExpectedFailureExists) {
    auto files = scenario_files();
    for (auto& [name, e] : expected_failures())
        EXPECT_TRUE(std::find(files.begin(), files.end(), name) != files.end()) << name;
}

// =============================================================================================
// [The binary]
// =============================================================================================

int run_binary(const std::string& args) {
    // The arguments are pasted into a shell command as they stand, so a caller must quote anything
    // the shell would split or expand. Output is dropped; tests that need it use --log.
    std::string cmd = std::string(LIFESIM_BINARY) + " " + args + " >/dev/null 2>&1";
    int status = std::system(cmd.c_str());
    // system() returns a wait status that has to be decoded. A process ended by a signal has no
    // exit code and gives -1, which differs from each code the tests expect.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// No script is given, so --frames sets the length of the run.
TEST(Binary, HeadlessMenuForSixtyFramesExitsZero) {
    EXPECT_EQ(run_binary("--headless --scene Menu --frames 60 --prefs memory --quiet"), 0);
}

TEST(Binary, SameScenarioAndSeedGiveAByteIdenticalLog) {
    TempDir dir("determinism");
    // The string ends with "--log " so that each run can append its own file name; everything else
    // is identical for both.
    std::string common = "--headless --scene Menu --seed 7 --prefs memory --quiet --data " + kScenes +
                         " --script " + kScenarioDir + "/menu_set_fields.json --log ";
    ASSERT_EQ(run_binary(common + dir.file("first.log")), 0);
    ASSERT_EQ(run_binary(common + dir.file("second.log")), 0);
    std::string first = read_file(dir.file("first.log")), second = read_file(dir.file("second.log"));
    // These two checks also prove that the log has content. Two missing files would both read as
    // empty and compare equal below.
    EXPECT_THAT(first, HasSubstr("info: scenario: step 1 set Canvas/Title Text.text \"Hello\"\n"));
    EXPECT_THAT(first, HasSubstr("info: scenario: 9 passed, 0 failed\n"));
    EXPECT_EQ(first, second);
}

// The same two files are in the table above; here the codes have to come through a real process
// exit.
TEST(Binary, FailingAndMalformedScenariosGiveTheirExitCodes) {
    EXPECT_EQ(run_binary("--headless --prefs memory --script " + kScenarioDir + "/fail_wrong_title.json"), 1);
    EXPECT_EQ(run_binary("--headless --prefs memory --script " + kScenarioDir + "/malformed_bad_verb.json"),
              2);
}

// =============================================================================================
// [Parsing]
// =============================================================================================

std::vector<std::string> parse_errors(const std::string& text) {
    register_engine_classes();  // class names are checked against the Registry
    app::Scenario s;
    std::vector<std::string> errors;
    // A text that parses fails the test here, whatever the caller then checks. The list {"Menu"}
    // makes Menu the one known scene.
    EXPECT_FALSE(app::Scenario::parse("s.json", text, {"Menu"}, s, errors));
    // A refused scenario must leave no steps behind, not even the valid ones before the error, so
    // it cannot be run in part.
    EXPECT_TRUE(s.steps.empty());
    return errors;
}

TEST(ScenarioParse, StepsKnowTheirLines) {
    app::Scenario s;
    std::vector<std::string> errors;
    // The message after the assertion is evaluated only when parsing fails, so errors[0] is not
    // touched while the list is empty.
    ASSERT_TRUE(app::Scenario::parse(
        "s.json", "{\"steps\": [\n{\"frames\": 1},\n\n  {\n\"tap\": \"a\"}, {\"load\": \"Menu\"}]}", {"Menu"},
        s, errors))
        << errors[0];
    ASSERT_EQ(s.steps.size(), 3u);
    EXPECT_EQ(s.steps[0].line, 2);
    EXPECT_EQ(s.steps[1].line, 4);
    // The lower-case "a" in the text names the same key as Key::A.
    EXPECT_EQ(s.steps[1].key, Key::A);
    EXPECT_EQ(s.steps[2].line, 5);
    // The load step gives no number in its text, so the 3 is filled in by the parser.
    EXPECT_EQ(s.steps[2].number, 3u);
}

TEST(ScenarioParse, DocumentProblemsAreReportedWithLines) {
    EXPECT_THAT(parse_errors("[1]"),
                ::testing::ElementsAre(HasSubstr("s.json:1: a scenario is a JSON object")));
    EXPECT_THAT(parse_errors("{}"), ::testing::ElementsAre("s.json:1: a scenario needs a \"steps\" array"));
    EXPECT_THAT(parse_errors("{\n\"steps\": []}"),
                ::testing::ElementsAre("s.json:2: \"steps\" is empty: a scenario needs at least one step"));
    EXPECT_THAT(parse_errors("{\"steps\": [{\"frames\": 1}],\n \"step\": 1}"),
                ::testing::ElementsAre(HasSubstr("s.json:2: unknown key \"step\" at the top level")));
    EXPECT_THAT(parse_errors("{\"steps\": [\n{\"frames\": 1,\n \"frames\": 2}]}"),
                ::testing::ElementsAre("s.json:3: the key \"frames\" is given twice in the same object"));
    EXPECT_THAT(parse_errors("{\"steps\": [\n 3]}"),
                ::testing::ElementsAre(HasSubstr("s.json:2: step 1 must be an object with one verb")));
    EXPECT_THAT(parse_errors("{\"steps\": [{}]}"),
                ::testing::ElementsAre(HasSubstr("s.json:1: step 1 has no verb")));
    EXPECT_THAT(parse_errors("\n\n{\"steps\": [}"),
                ::testing::ElementsAre(HasSubstr("s.json:3: not valid JSON")));
    EXPECT_THAT(parse_errors(""), ::testing::ElementsAre(HasSubstr("s.json:1: not valid JSON")));
}

TEST(ScenarioParse, StepProblemsNameTheStepAndKey) {
    // Returns the message when there is exactly one error, and otherwise a count such as "(2
    // errors)". A comparison then fails with a readable value, and e[0] is not read from an empty
    // list. Each case below therefore also checks that one mistake gives one message.
    auto one = [](const std::string& step) {
        auto e = parse_errors("{\"steps\": [" + step + "]}");
        return e.size() == 1 ? e[0] : "(" + std::to_string(e.size()) + " errors)";
    };
    EXPECT_EQ(one(R"({"click": "A", "timeout": 1})"),
              "s.json:1: step 1 (click): unknown key \"timeout\" (click takes no other keys)");
    // The step lacks its timeout as well, but the misspelt key is the one thing reported; a second
    // message would make the helper return "(2 errors)".
    EXPECT_EQ(one(R"({"until": {"scene": "Menu"}, "timout": 1})"),
              "s.json:1: step 1 (until): unknown key \"timout\" (until also takes: timeout); did you mean "
              "\"timeout\"?");
    EXPECT_EQ(one(R"({"expect": {"scene": "Menu", "is": true}})"),
              "s.json:1: step 1 (expect): unknown key \"is\" in a scene condition (it takes no other keys)");
    // Neither key is a condition, and the message picks "equals". It also lists the known
    // conditions in order, so adding one to the parser means extending this text.
    EXPECT_EQ(one(R"({"expect": {"txt": "A", "equals": "x"}})"),
              "s.json:1: step 1 (expect): unknown condition \"equals\" (one of: active, exists, field, text, "
              "fill, pref, scene, time_scale, log, log_containing, near, tag, enabled, sounds, "
              "vertex_colours, fader)");
    EXPECT_EQ(one(R"({"expect": {"text": "A", "equals": 3}})"),
              "s.json:1: step 1 (expect): a text condition needs \"equals\" with a string, got number 3");
    EXPECT_EQ(one(R"({"expect": {"pref": "key"}})"),
              "s.json:1: step 1 (expect): a pref condition needs either \"equals\" (a whole number) or "
              "\"exists\" (true "
              "or false)");
    // The three keys are different ways to judge the same log line, so giving two of them is
    // refused and neither takes precedence.
    EXPECT_EQ(one(R"({"expect": {"log": "x", "count": 1, "seen": true}})"),
              "s.json:1: step 1 (expect): give only one of \"count\", \"at_least\" and \"seen\"");
    EXPECT_EQ(one(R"({"expect": {"active": "A", "text": "A"}})"),
              "s.json:1: step 1 (expect): a condition checks one thing, got \"active\", \"text\"");
    EXPECT_EQ(one(R"({"axis": "Horizontall", "value": 2})"),
              "s.json:1: step 1 (axis): \"value\" must be a number from -1 to 1, got number 2");
    EXPECT_EQ(one(R"({"place": "A"})"),
              "s.json:1: step 1 (place): needs a \"position\" [x, y, z], a \"rotation\" [x, y, z] or both");
    // The message gives the array's length, 2, which tells a missing coordinate from a value of
    // the wrong type.
    EXPECT_EQ(one(R"({"place": "A", "position": [1, 2]})"),
              "s.json:1: step 1 (place): \"position\" must be an array of three numbers [x, y, z], got an "
              "array of 2");
    // A string that holds a number is not converted.
    EXPECT_EQ(one(R"({"seconds": "1"})"),
              "s.json:1: step 1 (seconds): expected a number of seconds >= 0, got string \"1\"");
    // Zero is refused here, while the seconds verb above accepts it: a condition with no time to
    // wait for is what expect is for.
    EXPECT_EQ(one(R"({"until": {"scene": "Menu"}, "timeout": 0})"),
              "s.json:1: step 1 (until): \"timeout\" must be a number of seconds > 0 and at most 1000000000, "
              "got number 0");
    EXPECT_EQ(
        one(R"({"prefs": {"key": 1.5}})"),
        "s.json:1: step 1 (prefs): preference \"key\" must be a whole number within 32 bits, got number 1.5");
    EXPECT_EQ(one(R"({"call": "A", "behaviour": "Button", "operation": "clik"})"),
              "s.json:1: step 1 (call): class Button has no operation \"clik\"; did you mean \"click\"?");
    // Text registers no operations, so the message says so instead of suggesting a name.
    EXPECT_EQ(one(R"({"call": "A", "behaviour": "Text", "operation": "x"})"),
              "s.json:1: step 1 (call): class Text has no operation \"x\" (it has none)");
    EXPECT_EQ(one(R"({"set": "A", "behaviour": "Image", "field": "color", "value": "red"})"),
              "s.json:1: step 1 (set): Image.color: expected a colour \"#RRGGBB\" or \"#RRGGBBAA\", got "
              "string \"red\"");
    // The expected value is checked against the type of the field while parsing, when there is no
    // scene yet and no object "A" to look up.
    EXPECT_EQ(one(R"({"expect": {"field": "A", "behaviour": "Text", "name": "fontSize", "equals": "big"}})"),
              "s.json:1: step 1 (expect): Text.fontSize: expected an integer, got string \"big\"");
    // The scenes offered in the message are the ones handed to the parser, here just Menu.
    EXPECT_EQ(one(R"({"expect": {"scene": "Level"}})"),
              "s.json:1: step 1 (expect): unknown scene \"Level\" (shipped scenes: Menu)");
}

// =============================================================================================
// [Verbs against a probe]
// =============================================================================================

// A behaviour that shows what the game saw of the scenario's input, calls and fields.
struct ScenarioProbe : Behaviour {
    int32_t frames = 0;       // update() calls
    int32_t key_downs = 0;    // frames in which the digit key 1 went down
    // The default of -1 matches no frame, because the count is at least 1 when the two are
    // compared.
    int32_t show_after = -1;  // activates the child "Late" in this frame
    int32_t quit_after = -1;  // quits the game in this frame
    float axis = 0;           // Horizontall, as read in the last frame
    Vec3 where{};             // the object's world position in the last frame
    // Not used by update(); scenarios set it and read it back to test colour values.
    Color tint{1, 1, 1, 1};
    // Filled by a scenario with an object path and compared with a path again.
    Ref<GameObject> buddy{"ScenarioProbe.buddy"};
    // Holds the path of the object given to Adopt, because text is easy for a field condition to
    // compare.
    std::string adopted;

    // The counter goes up first, so the first update is frame 1 and a show_after of 30 acts within
    // the 30th update. Input and position are copied here, so a scenario must let a frame pass
    // before it can see a new axis value or place in the fields.
    void update() override {
        ++frames;
        if (input().get_key_down(Key::Alpha1)) {
            // Counted and also logged, so a scenario can check a key press through a field or
            // through the log.
            ++key_downs;
            log::info("key 1 down");
        }
        if (input().get_key_up(Key::Alpha1)) log::info("key 1 up");
        axis = input().axis("Horizontall");
        where = game_object().position();
        // The result of find is used directly, so a scene that sets show_after must give this
        // object a child named "Late".
        if (frames == show_after) game_object().find("Late")->set_active(true);
        if (frames == quit_after) engine().quit();
    }
    void Say(std::string s) { log::info(s); }
    void Quit() { engine().quit(); }
    void SetTimeScale(float s) { game_time().time_scale = s; }
    // The pointer is used without a check. The scenario runner fails the step when the path finds
    // no object and does not make the call.
    void Adopt(GameObject* o) { adopted = o->path(); }
    // Lets a test show that an exception from an operation becomes a failed step and does not end
    // the run.
    void Explode() { throw std::runtime_error("boom"); }

    // The strings are the names that scene and scenario files use, so renaming one breaks the JSON
    // in the tests below. A member that is not listed here cannot be reached from a scenario.
    static void describe(ClassBuilder<ScenarioProbe>& c) {
        c.field("frames", &ScenarioProbe::frames)
            .field("key_downs", &ScenarioProbe::key_downs)
            .field("show_after", &ScenarioProbe::show_after)
            .field("quit_after", &ScenarioProbe::quit_after)
            .field("axis", &ScenarioProbe::axis)
            .field("where", &ScenarioProbe::where)
            .field("tint", &ScenarioProbe::tint)
            .field("buddy", &ScenarioProbe::buddy)
            .field("adopted", &ScenarioProbe::adopted)
            .op("Say", &ScenarioProbe::Say)
            .op("Quit", &ScenarioProbe::Quit)
            .op("SetTimeScale", &ScenarioProbe::SetTimeScale)
            .op("Adopt", &ScenarioProbe::Adopt)
            .op("Explode", &ScenarioProbe::Explode);
    }
};

// Each test gets a folder with a small default scene, which it can replace through scene() before
// it calls play(). The steps then act on the probe in that scene, and the test reads the result
// from the exit code, the output and the captured log.
class ProbeScenario : public ::testing::Test {
protected:
    ProbeScenario() : dir_(::testing::UnitTest::GetInstance()->current_test_info()->name()) {
        // The registry is shared by the process, and this runs for each test. It has to come
        // before play(), since both the scene and the steps refer to the class by name.
        Registry::get().add<ScenarioProbe>("ScenarioProbe", &ScenarioProbe::describe);
        scene(
            R"({"name": "Root", "components": [{"type": "ScenarioProbe"}], "children": [{"name": "Late", "active": false}]})");
    }
    // Writes the scene "Probe" with these objects.
    void scene(const std::string& objects) {
        // The file name is fixed, so a second call replaces the scene written by the constructor.
        dir_.write("scenes/Probe.json", R"({"objects": [)" + objects + "]}");
    }
    std::string scenes() const { return dir_.file("scenes"); }
    CliRun play(const std::string& steps, std::vector<std::string> extra = {}) {
        std::string file = dir_.write("scenario.json", R"({"steps": [)" + steps + "]}");
        std::vector<std::string> args = {"--headless", "--quiet", "--prefs", "memory",   "--data",
                                         scenes(),     "--scene", "Probe",   "--script", file};
        // Extra arguments come last, after the script.
        args.insert(args.end(), extra.begin(), extra.end());
        return run(args);
    }
    TempDir dir_;
};

TEST_F(ProbeScenario, UntilStopsAtTheFirstFrameTheConditionHolds) {
    // Replaces the default scene with one in which the probe activates "Late" in frame 30.
    scene(R"({"name": "Root", "components": [{"type": "ScenarioProbe", "fields": {"show_after": 30}}],
              "children": [{"name": "Late", "active": false}]})");
    // The timeout of 1 s allows 60 frames, twice what is needed. The second step then reads 30
    // from the probe; if until ran one more frame after the condition held, it would read 31.
    CliRun r = play(R"({"until": {"active": "Root/Late"}, "timeout": 1},
                       {"expect": {"field": "Root", "behaviour": "ScenarioProbe", "name": "frames", "equals": 30}})");
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_EQ(r.out, "2 passed, 0 failed\n");
    EXPECT_EQ(log::count("scenario: step 1 held after 30 frames"), 1u);
}

TEST_F(ProbeScenario, KeysAreSeenForExactlyOneFrame) {
    // The tap runs one frame itself: right after it the key has gone down but not up, and the
    // release is seen in the next frame. The key is then held for three frames, which adds one to
    // key_downs and not three, so the total is 2. "1" and "Alpha1" name the same key.
    CliRun r = play(R"({"tap": "1"},
                       {"expect": {"log": "key 1 down", "count": 1}},
                       {"expect": {"log": "key 1 up", "count": 0}},
                       {"frames": 1},
                       {"expect": {"log": "key 1 up", "count": 1}},
                       {"press": "Alpha1"}, {"frames": 3}, {"release": "1"}, {"frames": 1},
                       {"expect": {"field": "Root", "behaviour": "ScenarioProbe", "name": "key_downs", "equals": 2}},
                       {"expect": {"log": "key 1 up", "count": 2}})");
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_EQ(r.out, "5 passed, 0 failed\n");
}

TEST_F(ProbeScenario, AxesAndPlacesReachTheGame) {
    // The frame between the inputs and the checks is needed because the probe copies the axis and
    // the position in update().
    CliRun r = play(R"({"axis": "Horizontall", "value": 0.5},
                       {"place": "Root", "position": [1, 2, 3], "rotation": [0, 90, 0]},
                       {"frames": 1},
                       {"expect": {"field": "Root", "behaviour": "ScenarioProbe", "name": "axis", "equals": 0.5}},
                       {"expect": {"field": "Root", "behaviour": "ScenarioProbe", "name": "where", "equals": [1, 2, 3]}})");
    EXPECT_EQ(r.code, 0) << r.out;
}

TEST_F(ProbeScenario, CallsAndFieldsWithArgumentsAndReferences) {
    // Calls and sets take effect at once and run no frames, which the last check proves: the 30
    // frames counted all come from the 0.5 s step. That step also shows that updates go on at time
    // scale 0. The tint is written as three numbers and still equals "#FF0000", so a missing alpha
    // counts as full.
    CliRun r =
        play(R"({"call": "Root", "behaviour": "ScenarioProbe", "operation": "Say", "arg": "hello world"},
                       {"expect": {"log": "hello world", "count": 1}},
                       {"expect": {"log_containing": "hello", "at_least": 1}},
                       {"call": "Root", "behaviour": "ScenarioProbe", "operation": "Adopt", "arg": "Root/Late"},
                       {"expect": {"field": "Root", "behaviour": "ScenarioProbe", "name": "adopted", "equals": "Root/Late"}},
                       {"set": "Root", "behaviour": "ScenarioProbe", "field": "buddy", "value": "Root/Late"},
                       {"expect": {"field": "Root", "behaviour": "ScenarioProbe", "name": "buddy", "equals": "Root/Late"}},
                       {"set": "Root", "behaviour": "ScenarioProbe", "field": "tint", "value": [1, 0, 0]},
                       {"expect": {"field": "Root", "behaviour": "ScenarioProbe", "name": "tint", "equals": "#FF0000"}},
                       {"call": "Root", "behaviour": "ScenarioProbe", "operation": "SetTimeScale", "arg": 0},
                       {"expect": {"time_scale": 0}},
                       {"seconds": 0.5, "comment": "frames run at time scale 0 too"},
                       {"expect": {"field": "Root", "behaviour": "ScenarioProbe", "name": "frames", "equals": 30}})");
    EXPECT_EQ(r.code, 0) << r.out;
    // Seven of the steps are checks; calls, sets and the wait do not count as passed.
    EXPECT_EQ(r.out, "7 passed, 0 failed\n");
}

TEST_F(ProbeScenario, ProblemsFoundWhileRunningAreFailedSteps) {
    struct Case {
        std::string step;
        std::string message;
    };
    // These steps are well formed, so they get past the parser and fail against the live scene,
    // with exit code 1. Root/Late exists but carries no probe, which separates a missing object
    // from a missing component. Paths given as an argument or as a reference value are also looked
    // up only when the step runs.
    const std::vector<Case> cases = {
        {R"({"call": "Root", "behaviour": "ScenarioProbe", "operation": "Adopt", "arg": "Root/Nope"})",
         "step 1 call failed: no object at \"Root/Nope\" for the argument"},
        {R"({"call": "Root/Late", "behaviour": "ScenarioProbe", "operation": "Quit"})",
         "step 1 call failed: \"Root/Late\" has no ScenarioProbe"},
        {R"({"call": "Root", "behaviour": "ScenarioProbe", "operation": "Explode"})",
         "step 1 call failed: ScenarioProbe.Explode on \"Root\" threw (see the log)"},
        {R"({"set": "Root", "behaviour": "ScenarioProbe", "field": "buddy", "value": "Root/Nope"})",
         "step 1 set failed: ScenarioProbe.buddy: no object at path \"Root/Nope\""},
        {R"({"set": "Nope", "behaviour": "Text", "field": "text", "value": "x"})",
         "step 1 set failed: no object at \"Nope\""},
        {R"({"place": "Root/Nope", "position": [0, 0, 0]})",
         "step 1 place failed: no object at \"Root/Nope\""},
        {R"({"click": "Root"})", "step 1 click failed: \"Root\" has no Button"},
        {R"({"expect": {"field": "Nope", "behaviour": "Text", "name": "text", "equals": "x"}})",
         "step 1 expect failed: expected Text.text of \"Nope\" to equal \"x\", found no object at that path"},
        {R"({"expect": {"text": "Root", "equals": "x"}})",
         "step 1 expect failed: expected the text of \"Root\" to equal \"x\", found \"Root\" has no Text"},
        {R"({"expect": {"active": "Root/Late"}})",
         "step 1 expect failed: expected \"Root/Late\" to be active in the hierarchy, found it is inactive"},
        {R"({"expect": {"pref": "key", "equals": 2}})",
         "step 1 expect failed: expected preference \"key\" to be 2, found it is not set"},
        {R"({"expect": {"log": "never", "at_least": 1}})",
         "step 1 expect failed: expected the line \"never\" to be logged at least 1 time, found not logged"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        CliRun r = play(c.step);
        EXPECT_EQ(r.code, 1);
        // The summary must follow the failure directly, so one problem gives one message.
        EXPECT_THAT(r.out, HasSubstr("scenario.json:1: " + c.message + "\n0 passed, 1 failed\n"));
    }
}

TEST_F(ProbeScenario, AQuitEndsTheFramesButChecksStillRun) {
    // The scene check needs no frame, so it still passes after the quit.
    CliRun r = play(R"({"call": "Root", "behaviour": "ScenarioProbe", "operation": "Quit"},
                       {"expect": {"scene": "Probe"}})");
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_EQ(r.out, "1 passed, 0 failed\n");

    // A frames step cannot do its work once the game has quit. It fails and reports how far it
    // got, here 0 of 1, and is not cut short in silence.
    r = play(R"({"call": "Root", "behaviour": "ScenarioProbe", "operation": "Quit"}, {"frames": 1})");
    EXPECT_EQ(r.code, 1);
    EXPECT_THAT(r.out, HasSubstr("step 2 frames failed: stopped after 0 of 1 frames: the game has quit\n"));
}

TEST_F(ProbeScenario, WithoutAScriptTheRunEndsWhenTheGameQuits) {
    // With neither --script nor --frames given, the quit in frame 5 is what ends this run.
    scene(R"({"name": "Root", "components": [{"type": "ScenarioProbe", "fields": {"quit_after": 5}}]})");
    CliRun r = run({"--headless", "--quiet", "--prefs", "memory", "--data", scenes(), "--scene", "Probe"});
    EXPECT_EQ(r.code, 0);
    // There is no scenario, so there is no summary to print.
    EXPECT_EQ(r.out, "");
}

TEST_F(ProbeScenario, ClickNeedsAnActiveInteractableButton) {
    scene(R"({"name": "Root", "children": [
                {"name": "Off", "active": false, "children": [{"name": "B", "components": [{"type": "Button"}]}]},
                {"name": "Disabled", "components": [{"type": "Button", "enabled": false}]},
                {"name": "On", "components": [{"type": "Button"}]}]})");
    // The first click succeeds, so the run reaches step 2. The button there is not switched off
    // itself; its parent "Off" is, and that is enough to refuse the click.
    CliRun r = play(R"({"click": "Root/On"}, {"click": "Root/Off/B"})");
    EXPECT_THAT(r.out, HasSubstr("step 2 click failed: \"Root/Off/B\" is not active in the hierarchy\n"));
    // Here the object is active and its Button component is disabled, which gives a message of its
    // own.
    r = play(R"({"click": "Root/Disabled"})");
    EXPECT_THAT(r.out, HasSubstr("step 1 click failed: the Button on \"Root/Disabled\" is disabled\n"));
}

TEST_F(ProbeScenario, LoadFindsOnlyShippedScenes) {
    // Adds a second scene beside Probe. The known scenes come from the --data folder, as the list
    // in the last message shows.
    dir_.write("scenes/Other.json", R"({"objects": [{"name": "Elsewhere"}]})");
    // No frames step is needed after the load: by the next step the new scene is current, and
    // Root, which belonged to the old one, is gone.
    CliRun r = play(
        R"({"load": "Other"}, {"expect": {"scene": "Other"}}, {"expect": {"exists": "Root", "is": false}},
                       {"expect": {"exists": "Elsewhere"}})");
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    // An unknown scene is found while parsing, so the run is refused with code 2 and does not fail
    // at the step.
    r = play(R"({"load": "Missing"})");
    EXPECT_EQ(r.code, 2);
    EXPECT_THAT(r.err, HasSubstr("step 1 (load): unknown scene \"Missing\" (shipped scenes: Other, Probe)"));
}

}  // namespace
}  // namespace lifesim
