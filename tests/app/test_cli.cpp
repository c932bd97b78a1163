// The lifesim command line: usage errors, good runs, --describe, --check and --level.
#include "support/cli_run.h"
#include "support/temp_dir.h"
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "engine/log.h"
#include "engine/prefs.h"

#include "app/cli.h"
#include "app/frame_clock.h"
#include "app/runner.h"

namespace lifesim {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// Given as --data by the headless runs below, so they read the scenes of the source tree.
const std::string kScenes = std::string(LIFESIM_SOURCE_DIR) + "/scenes";

using test::CliRun;
using test::run;

using test::TempDir;

// ---------------------------------------------------------------------------------------------
// Usage errors: exit 2 and exactly one line on stderr.
// ---------------------------------------------------------------------------------------------

struct BadLine {
    // The arguments under test; the loop adds --quiet itself, so rows leave it out.
    std::vector<std::string> args;
    std::string message;  // the whole stderr without the newline; a trailing "*" matches as a prefix
};

TEST(Cli, BadCommandLinesExitTwoWithOneLine) {
    // The number rows sit at the edges of each range: 0 and 1001 for --fps, and for --seed one
    // more than the largest 64-bit unsigned value. A value such as "-1" is read and then refused
    // by range, while "--headless" after --frames counts as a missing value. The later rows with a
    // scene, folder, log or scenario parse well and fail when the run sets itself up, yet must
    // give the same exit code and single line.
    const std::vector<BadLine> table = {
        {{"--frames", "abc"}, R"(lifesim: --frames expects a whole number >= 0, got "abc")"},
        {{"--frames", "-1"}, R"(lifesim: --frames expects a whole number >= 0, got "-1")"},
        {{"--frames", "1.5"}, R"(lifesim: --frames expects a whole number >= 0, got "1.5")"},
        {{"--frames", " 5"}, R"(lifesim: --frames expects a whole number >= 0, got " 5")"},
        {{"--frames"}, "lifesim: --frames needs a value (a whole number >= 0)"},
        {{"--frames", "--headless"}, "lifesim: --frames needs a value (a whole number >= 0)"},
        {{"--frames="}, "lifesim: --frames needs a value (a whole number >= 0), got an empty one"},
        {{"--seconds", "x"},
         R"(lifesim: --seconds expects a number of seconds from 0 to 1000000000, got "x")"},
        {{"--seconds", "-0.5"},
         R"(lifesim: --seconds expects a number of seconds from 0 to 1000000000, got "-0.5")"},
        {{"--seconds", "inf"},
         R"(lifesim: --seconds expects a number of seconds from 0 to 1000000000, got "inf")"},
        {{"--fps", "0"}, R"(lifesim: --fps expects a number from 1 to 1000, got "0")"},
        {{"--fps", "1001"}, R"(lifesim: --fps expects a number from 1 to 1000, got "1001")"},
        {{"--fps", "sixty"}, R"(lifesim: --fps expects a number from 1 to 1000, got "sixty")"},
        {{"--seed", "-1"},
         R"(lifesim: --seed expects a whole number from 0 to 18446744073709551615, got "-1")"},
        {{"--seed", "18446744073709551616"},
         R"(lifesim: --seed expects a whole number from 0 to 18446744073709551615, got "18446744073709551616")"},
        {{"--level", "0"}, R"(lifesim: --level expects a level number from 1 to 2147483647, got "0")"},
        {{"--level", "two"}, R"(lifesim: --level expects a level number from 1 to 2147483647, got "two")"},
        {{"--nope"}, R"(lifesim: unknown flag "--nope" (see lifesim --help))"},
        {{"-x"}, R"(lifesim: unexpected argument "-x" (see lifesim --help))"},
        {{"--scripr", "x.json"},
         R"(lifesim: unknown flag "--scripr"; did you mean "--script"? (see lifesim --help))"},
        {{"Menu"}, R"(lifesim: unexpected argument "Menu" (see lifesim --help))"},
        {{"--frames", "1", "--seconds", "1"}, "lifesim: --frames and --seconds cannot be given together"},
        {{"--frames", "1", "--frames", "2"}, "lifesim: --frames is given twice"},
        {{"--headless=yes"}, R"(lifesim: --headless takes no value, got "yes")"},
        {{"--check", "--describe"}, "lifesim: --check, --describe and --help cannot be combined"},
        {{"--scene"}, "lifesim: --scene needs a value (a scene name)"},
        {{"--headless", "--prefs", "memory", "--scene", "Nope"},
         R"(lifesim: unknown scene "Nope" (shipped scenes: *)"},
        {{"--prefs", "memory", "--scene", "Nope"}, R"(lifesim: unknown scene "Nope" (shipped scenes: *)"},
        {{"--headless", "--prefs", "memory", "--scene", "../scenes/Menu"},
         R"(lifesim: unknown scene "../scenes/Menu" (shipped scenes: *)"},
        {{"--headless", "--prefs", "memory", "--scene", "Menu.json"},
         R"(lifesim: unknown scene "Menu.json" (shipped scenes: *)"},
        {{"--headless", "--data", "/nonexistent/lifesim/scenes"},
         R"(lifesim: --data expects a folder of scene files, got "/nonexistent/lifesim/scenes" (no such folder))"},
        {{"--headless", "--prefs", "memory", "--log", "/dev/null/lifesim.log"},
         R"(lifesim: --log cannot write "/dev/null/lifesim.log": Not a directory)"},
        {{"--headless", "--prefs", "memory", "--script", "/nonexistent/scenario.json"},
         "/nonexistent/scenario.json: cannot read the scenario file*"},
    };
    for (const BadLine& b : table) {
        std::string joined;
        // Brackets around each argument keep blanks visible in a failure message: the row with "
        // 5" is traced as "lifesim [--frames] [ 5]".
        for (auto& a : b.args) joined += " [" + a + "]";
        SCOPED_TRACE("lifesim" + joined);
        std::vector<std::string> args = b.args;
        // Added at the end on purpose to the order of a row: the lone "--frames" becomes "--frames
        // --quiet", and the expected message shows that the next flag is not swallowed as the
        // value.
        args.push_back("--quiet");
        CliRun r = run(args);
        EXPECT_EQ(r.code, 2);
        EXPECT_EQ(r.out, "");
        // Stops here on empty output, because back() on an empty string is undefined.
        ASSERT_FALSE(r.err.empty());
        EXPECT_EQ(r.err.back(), '\n');
        // Together with the newline check above, a count of one means that the newline is the last
        // character and nothing follows it.
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        std::string line = r.err.substr(0, r.err.size() - 1);
        // Prefix rows are those whose message goes on with text that the table does not fix, such
        // as the list of shipped scenes. Every row needs a non-empty message, since back() is
        // called on it.
        if (b.message.back() == '*') {
            EXPECT_THAT(line, StartsWith(b.message.substr(0, b.message.size() - 1)));
        } else {
            EXPECT_EQ(line, b.message);
        }
    }
}

// The table compares this error just up to "shipped scenes: "; here the list itself is checked for
// a scene that ships.
TEST(Cli, UnknownSceneListsTheShippedScenes) {
    CliRun r = run({"--headless", "--quiet", "--prefs", "memory", "--scene", "Nope"});
    EXPECT_EQ(r.code, 2);
    EXPECT_THAT(r.err, HasSubstr("Menu"));
}

// ---------------------------------------------------------------------------------------------
// The parser's values
// ---------------------------------------------------------------------------------------------

app::Options parse(std::vector<std::string> args) {
    app::ParseResult r = app::parse_command_line(args);
    // EXPECT rather than ASSERT, because gtest's fatal assertions cannot be used in a function
    // that returns a value. After a failed parse the caller still receives the options and goes
    // on.
    EXPECT_TRUE(r.ok()) << r.error;
    return r.options;
}

TEST(Cli, DefaultsAreTheSplashAtSixtyFramesASecond) {
    app::Options o = parse({});
    EXPECT_EQ(o.action, app::Options::Action::run);
    EXPECT_FALSE(o.headless);
    EXPECT_EQ(o.scene, "Splash");
    EXPECT_FALSE(o.frames);
    EXPECT_FALSE(o.seconds);
    EXPECT_EQ(o.fps, 60);
    EXPECT_EQ(o.seed, 1u);
    EXPECT_EQ(o.prefs_file, "");
    EXPECT_EQ(o.data_dir, "");
    EXPECT_FALSE(o.level);
}

TEST(Cli, ValuesAreReadInBothForms) {
    // Mixes "--flag=value" with "--flag value" in one command line, so a form that consumed too
    // much or too little would shift the arguments after it.
    app::Options o = parse({"--headless", "--scene=Menu", "--frames", "0", "--fps=59.94", "--seed",
                            "18446744073709551615", "--prefs", "memory", "--log=out/x.log", "--script",
                            "a.json", "--data", "d", "--quiet", "--level", "7"});
    EXPECT_TRUE(o.headless);
    EXPECT_EQ(o.frames, 0u);
    EXPECT_DOUBLE_EQ(o.fps, 59.94);
    // The largest seed must arrive exactly. Read through a double it would round up to
    // 18446744073709551616, which the table above expects to be refused.
    EXPECT_EQ(o.seed, 18446744073709551615ull);
    EXPECT_EQ(o.prefs_file, "memory");
    EXPECT_EQ(o.log_file, "out/x.log");
    EXPECT_EQ(o.script, "a.json");
    EXPECT_EQ(o.data_dir, "d");
    EXPECT_TRUE(o.quiet);
    EXPECT_EQ(o.level, 7);
    // Parsed on its own, since --seconds next to the --frames above is a usage error; the three
    // actions below are likewise separate because they cannot be combined.
    EXPECT_EQ(parse({"--seconds", "2.5"}).seconds, 2.5);
    EXPECT_EQ(parse({"--check"}).action, app::Options::Action::check);
    EXPECT_EQ(parse({"--describe"}).action, app::Options::Action::describe);
    EXPECT_EQ(parse({"--help"}).action, app::Options::Action::help);
}

TEST(Cli, SecondsBecomeWholeFramesRoundedUp) {
    EXPECT_EQ(app::frames_for_seconds(1, 60), 60u);
    EXPECT_EQ(app::frames_for_seconds(0.1, 60), 6u);  // 0.1 × 60 is 6.000000000000001 in doubles
    EXPECT_EQ(app::frames_for_seconds(0.5, 60), 30u);
    EXPECT_EQ(app::frames_for_seconds(1, 50), 50u);
    // Part of a frame counts as a whole one: 0.01 × 60 is 0.6 and gives 1, and 1.01 × 60 is 60.6
    // and gives 61. Zero seconds stays at zero frames.
    EXPECT_EQ(app::frames_for_seconds(0.01, 60), 1u);
    EXPECT_EQ(app::frames_for_seconds(1.01, 60), 61u);
    EXPECT_EQ(app::frames_for_seconds(0, 60), 0u);
}

// ---------------------------------------------------------------------------------------------
// Good runs
// ---------------------------------------------------------------------------------------------

TEST(Cli, HeadlessRunsExitZeroWithoutOutput) {
    // The loop takes each row by value because the body appends the shared flags to it. Zero
    // frames and zero seconds are among the rows: both are valid runs that end at once. Half a
    // second at 30 frames a second comes to 15 frames.
    for (std::vector<std::string> args : std::vector<std::vector<std::string>>{
             {"--headless", "--scene", "Menu", "--frames", "60"},
             {"--headless", "--frames", "0"},
             {"--headless", "--seconds", "0.5", "--fps", "30"},
             {"--headless", "--seconds", "0"},
             {"--headless", "--frames", "3", "--fps", "1000", "--seed", "42"},
             {"--headless", "--frames=2"},
         }) {
        args.insert(args.end(), {"--prefs", "memory", "--quiet", "--data", kScenes});
        SCOPED_TRACE(::testing::PrintToString(args));
        CliRun r = run(args);
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "");
    }
}

// -h is the one short form tried here that is accepted; "-x" in the table above is an unexpected
// argument.
TEST(Cli, DashHIsHelpAndNamesTheRealDefaultScene) {
    CliRun r = run({"-h"});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, app::usage_text());
    EXPECT_THAT(r.out, HasSubstr("(default: Splash, which opens Menu)"));
    // The scene named in the help text and the default in Options are checked side by side, so
    // changing one without the other fails here.
    EXPECT_EQ(app::Options{}.scene, "Splash");
}

TEST(Cli, HelpListsEveryFlag) {
    CliRun r = run({"--help"});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.err, "");
    // This list is kept by hand: a new flag is covered once its name is added here.
    for (const char* flag :
         {"--headless", "--scene", "--frames", "--seconds", "--fps", "--seed", "--prefs", "--log", "--script",
          "--data", "--quiet", "--check", "--describe", "--help", "--level", "--ads", "--screenshot"})
        EXPECT_THAT(r.out, HasSubstr(flag));
}

TEST(Cli, LevelIsStoredAsKeyBeforeTheFirstFrame) {
    TempDir dir("level");
    std::string prefs = dir.file("prefs.json");
    // Uses a prefs file rather than "memory", because the test opens the store again after the run
    // to read what --level left in it.
    CliRun r = run({"--headless", "--frames", "1", "--level", "3", "--prefs", prefs, "--quiet"});
    ASSERT_EQ(r.code, 0) << r.err;
    Prefs p = Prefs::open(prefs);
    EXPECT_EQ(p.get_int("key"), 3);
}

TEST(Cli, LevelIsVisibleToTheScenario) {
    TempDir dir("level-scenario");
    // The expectation is the first step, with no frames before it, so the level has to be stored
    // before the scenario begins.
    dir.write("s.json", R"({"steps": [{"expect": {"pref": "key", "equals": 5}}]})");
    CliRun r =
        run({"--headless", "--level", "5", "--prefs", "memory", "--quiet", "--script", dir.file("s.json")});
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_EQ(r.out, "1 passed, 0 failed\n");
}

TEST(Cli, LogFileGetsTheLog) {
    TempDir dir("log");
    dir.write("s.json", R"({"steps": [{"frames": 2}]})");
    std::string log_file = dir.file("sub/run.log");
    // --quiet is given as well, so this also shows that it does not silence the log file.
    CliRun r = run(
        {"--headless", "--prefs", "memory", "--quiet", "--log", log_file, "--script", dir.file("s.json")});
    ASSERT_EQ(r.code, 0) << r.err;
    std::ifstream in(log_file);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_THAT(text.str(), HasSubstr("[0] info: scenario: step 1 frames 2\n"));
    // The number in brackets moves from 0 to 2 with the two frames of the step. A frames step that
    // completes is not counted as passed, hence 0 passed and 0 failed.
    EXPECT_THAT(text.str(), HasSubstr("[2] info: scenario: 0 passed, 0 failed\n"));
}

TEST(Cli, FrameLimitCutsAScenarioShort) {
    TempDir dir("limit");
    // Step 1 wants 5 frames but the limit allows 3, so it fails and the run ends before the scene
    // check is tried.
    dir.write("s.json", R"({"steps": [{"frames": 5}, {"expect": {"scene": "Menu"}}]})");
    CliRun r =
        run({"--headless", "--frames", "3", "--prefs", "memory", "--quiet", "--script", dir.file("s.json")});
    // A failed scenario exits with 1; 2 is the code for usage errors.
    EXPECT_EQ(r.code, 1);
    EXPECT_THAT(r.out, HasSubstr(":1: step 1 frames failed: stopped after 3 of 5 frames: the frame limit "
                                 "(--frames 3, 3 frames) was reached\n"));
    // The step cut short counts as the one failure, and the expectation after it is counted
    // neither way.
    EXPECT_THAT(r.out, HasSubstr("0 passed, 1 failed\n"));
}

// ---------------------------------------------------------------------------------------------
// --describe and --check
// ---------------------------------------------------------------------------------------------

TEST(Cli, DescribePrintsTheRegistryAsJson) {
    CliRun r = run({"--describe"});
    ASSERT_EQ(r.code, 0);
    EXPECT_EQ(r.err, "");
    nlohmann::json doc = nlohmann::json::parse(r.out);  // throws (fails the test) when not JSON
    // On a document without "classes" the lookup gives null, so this assertion stops the test
    // before the loops below.
    ASSERT_TRUE(doc["classes"].is_array());
    std::set<std::string> names;
    for (auto& c : doc["classes"]) names.insert(c["name"].get<std::string>());
    // Also guards the next loop, which would check nothing if Button were absent.
    for (const char* cls : {"Text", "Image", "Button"}) EXPECT_TRUE(names.count(cls)) << cls;
    for (auto& c : doc["classes"])
        if (c["name"] == "Button") {
            // Index 0 ties the test to order: click and interactable must stay the first operation
            // and the first field listed for Button.
            EXPECT_EQ(c["operations"][0]["name"], "click");
            EXPECT_EQ(c["fields"][0]["name"], "interactable");
        }
    // Looks at the raw text, because parsing accepts compact JSON just as well and would not
    // notice lost indentation.
    EXPECT_NE(r.out.find("\n  \"classes\""), std::string::npos) << "pretty-printed";
}

TEST(Cli, CheckPassesOnTheShippedScenes) {
    CliRun r = run({"--check", "--quiet"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "all scenes valid\n");
    // Warnings alone leave the exit code at 0 but are written to stderr, so the empty stderr is
    // what shows that the shipped scenes have none.
    EXPECT_EQ(r.err, "");
}

TEST(Cli, CheckReportsEveryErrorWithItsPointer) {
    TempDir dir("check");
    dir.write("Menu.json", R"({"objects": [{"name": "Canvas"}]})");
    // Two faults in separate objects: a class name that does not exist and a number where a name
    // belongs. Both must be reported, so the check may not stop at the first.
    dir.write("Bad.json", R"({"objects": [{"name": "X", "components": [{"type": "Txt"}]}, {"name": 3}]})");
    CliRun r = run({"--check", "--quiet", "--data", dir.path().string()});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, "");
    // Files are named by the folder read.
    const std::string bad = dir.path().filename().string() + "/Bad.json";
    EXPECT_THAT(r.err, HasSubstr(bad + ":/objects/0/components/0/type: unknown class \"Txt\""));
    EXPECT_THAT(r.err, HasSubstr(bad + ":/objects/1/name: expected a string, got number 3\n"));
    // The total covers the whole folder, so the valid Menu.json must add nothing to the two faults
    // of Bad.json.
    EXPECT_THAT(r.err, ::testing::EndsWith("\n2 errors\n"));
}

}  // namespace
}  // namespace lifesim
