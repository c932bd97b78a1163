// Input a hostile tester would try on the command line and in scenario files: numbers out of range,
// deep nesting, odd line ends, huge keys, a log or preferences path that names another input, and
// preferences paths that are not preferences files.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/engine_classes.h"
#include "engine/log.h"

#include "app/scenario.h"
#include "core/game_classes.h"
#include "support/cli_run.h"
#include "support/temp_dir.h"

namespace lifesim {
namespace {

namespace fs = std::filesystem;
using test::run;
using test::TempDir;
using ::testing::HasSubstr;

// The real scenes are a source here. The Files struct below copies them, so runs that aim --log or
// --prefs at a scene path work on the copy.
const std::string kScenes = std::string(LIFESIM_SOURCE_DIR) + "/scenes";

// Binary mode keeps the bytes as they are, so comparing two reads shows any change. A file that
// cannot be opened gives an empty string.
std::string read_all(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Both sets of classes are registered first because a scenario's class names are checked during
// parsing. "Menu" is the one scene name the parser is told about. The expectation inside the
// helper makes a text that parses a failure in its own right.
std::vector<std::string> parse_errors(const std::string& text) {
    register_engine_classes();
    register_game_classes();
    app::Scenario s;
    std::vector<std::string> errors;
    EXPECT_FALSE(app::Scenario::parse("s.json", text, {"Menu"}, s, errors));
    return errors;
}

// The brackets balance, as in nested(2) giving "[[]]", so the depth is the one thing a parser can
// object to.
std::string nested(size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

TEST(HostileScenario, EveryJsonErrorIsOneLineWithItsLine) {
    struct Case {
        std::string text;
        std::string error;
    };
    const std::string set_deep =
        "{\"steps\": [\n{\"set\": \"Canvas\", \"behaviour\": \"Text\", \"field\": \"text\",\n"
        "\"value\": " +
        nested(100'000) + "}]}";
    const std::string equals_deep =
        "{\"steps\": [{\"expect\": {\"field\": \"Canvas\", \"behaviour\": \"Text\",\n\n"
        "\"name\": \"text\", \"equals\": " +
        nested(100'000) + "}}]}";
    // 1e400 is beyond the range of a double (about 1.8e308). The -1e999 stands in a comment, which
    // is read as JSON like the rest. The last text is a string of a million characters that is not
    // closed.
    const Case cases[] = {
        {"{\"steps\": [\n{\"frames\": 1e400}]}", "s.json:2: not valid JSON: number overflow parsing '1e400'"},
        {"{\"comment\": -1e999,\n\"steps\": [{\"frames\": 1}]}",
         "s.json:1: not valid JSON: number overflow parsing '-1e999'"},
        {set_deep, "s.json:3: not valid JSON: arrays and objects nested deeper than 100 levels"},
        {equals_deep, "s.json:3: not valid JSON: arrays and objects nested deeper than 100 levels"},
        {"{\"steps\": [\n\"" + std::string(1'000'000, 'x'), "s.json:2: not valid JSON: syntax error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        auto errors = parse_errors(c.text);
        // An assertion, because the next lines index errors[0].
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_THAT(errors[0], ::testing::StartsWith(c.error));
        // The prefix check leaves the end of the message open; this bound shows that the
        // million-character token is not echoed.
        EXPECT_LT(errors[0].size(), 500u);
    }
    // Nesting within the limit is read (and then checked as a value, as usual).
    auto errors = parse_errors(
        "{\"steps\": [{\"set\": \"Canvas\", \"behaviour\": \"Text\", \"field\": \"text\", "
        "\"value\": " +
        nested(90) + "}]}");
    // The 90 levels sit inside an object, an array and another object, 93 in all, which is under
    // 100. Parsing still fails, but now because an array is no value for Text.text, so the error
    // names the step.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_THAT(errors[0], HasSubstr("step 1 (set): Text.text"));

    // The same from the command line: exit 2, the message on stderr, no abort.
    TempDir dir("hostile-scenario");
    const std::string file = dir.write("big.json", cases[0].text);
    auto r = run({"--headless", "--quiet", "--prefs", "memory", "--script", file});
    EXPECT_EQ(r.code, 2);
    // Comparing the whole of stderr rules out further lines.
    EXPECT_EQ(r.err, file + ":2: not valid JSON: number overflow parsing '1e400'\n");
}

TEST(HostileScenario, LinesAreCountedWithEveryKindOfLineEnd) {
    for (const char* eol : {"\n", "\r\n", "\r"}) {
        SCOPED_TRACE(::testing::PrintToString(eol));
        std::string e = eol;
        auto errors =
            parse_errors("{" + e + "\"steps\": [" + e + "{\"frames\": 1}," + e + "{\"nope\": 1}" + e + "]}");
        EXPECT_THAT(errors, ::testing::ElementsAre(HasSubstr("s.json:4: step 2: unknown verb \"nope\"")));
    }
}

TEST(HostileScenario, HugeKeysAndPathsAreCutInMessagesAndTheLog) {
    const std::string huge(1'000'000, 'q');
    auto errors = parse_errors("{\"steps\": [{\"" + huge + "\": 1}]}");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_LT(errors[0].size(), 500u);
    // The full length is stated, so the reader can tell that the key was cut.
    EXPECT_THAT(errors[0], HasSubstr("(1000000 bytes)"));

    TempDir dir("hostile-path");
    // This scenario is well formed and fails when the click finds no such object, so the exit code
    // is 1 and the message goes to stdout.
    const std::string file = dir.write("s.json", "{\"steps\": [{\"click\": \"" + huge + "\"}]}");
    auto r = run({"--headless", "--quiet", "--prefs", "memory", "--scene", "Menu", "--script", file});
    EXPECT_EQ(r.code, 1);
    EXPECT_LT(r.out.size(), 1000u);
    for (const log::Line& line : log::captured()) EXPECT_LT(line.text.size(), 1000u);
}

// ---------------------------------------------------------------------------------------------
// The command line: what --log and --prefs may name, and what --data says about a file.
// ---------------------------------------------------------------------------------------------

struct Files {
    // The members are initialised in the order they are declared, so dir must stay first: the
    // paths below are built from it.
    TempDir dir{"hostile-cli"};
    std::string script = dir.write("run.json", "{\"steps\": [{\"frames\": 1}]}");
    std::string prefs = dir.write("prefs.json", "{\"openlevel\": 2}");
    std::string data = dir.str() + "/scenes";
    // The copy is recursive so that templates/Player.json exists in it. The backup has the same
    // content as the preferences file.
    Files() {
        fs::copy(kScenes, data, fs::copy_options::recursive);
        fs::copy_file(prefs, prefs + ".bak");
    }
};

TEST(HostileCli, LogThatIsAnInputOfTheRunIsRefusedAndTheInputKept) {
    Files f;
    const std::string splash = read_all(f.data + "/Splash.json");
    struct Case {
        std::vector<std::string> args;
        std::string input;
    };
    // The "/./" path is a second spelling of the script's path, so comparing strings would miss
    // it. New.json does not exist yet, but a log there would land among the scene files and is
    // refused too.
    const Case cases[] = {
        {{"--script", f.script, "--log", f.script}, "the scenario"},
        {{"--script", f.script, "--log", f.dir.str() + "/./run.json"}, "the scenario"},
        {{"--prefs", f.prefs, "--log", f.prefs}, "the preferences file"},
        {{"--prefs", f.prefs, "--log", f.prefs + ".bak"}, "the preferences backup"},
        {{"--prefs", f.prefs, "--log", f.data + "/Splash.json"}, "a scene file"},
        {{"--prefs", f.prefs, "--log", f.data + "/templates/Player.json"}, "a scene file"},
        {{"--prefs", f.prefs, "--log", f.data + "/New.json"}, "a scene file"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"--headless", "--quiet", "--frames", "1", "--data", f.data};
        args.insert(args.end(), c.args.begin(), c.args.end());
        SCOPED_TRACE(::testing::PrintToString(args));
        auto r = run(args);
        EXPECT_EQ(r.code, 2);
        EXPECT_THAT(r.err, HasSubstr("is " + c.input + " of this run; the log would overwrite it\n"));
    }
    // These reads come after the refused runs, so a log opened even briefly for writing would show
    // as lost content.
    EXPECT_EQ(read_all(f.script), "{\"steps\": [{\"frames\": 1}]}");
    EXPECT_EQ(read_all(f.prefs), "{\"openlevel\": 2}");
    EXPECT_EQ(read_all(f.prefs + ".bak"), "{\"openlevel\": 2}");
    EXPECT_EQ(read_all(f.data + "/Splash.json"), splash);
    // The refusal must come before the log is created, or this file would now exist.
    EXPECT_FALSE(fs::exists(f.data + "/New.json"));

    // A log beside the inputs is fine.
    auto r = run({"--headless", "--quiet", "--frames", "1", "--data", f.data, "--prefs", f.prefs, "--log",
                  f.dir.str() + "/run.log"});
    EXPECT_EQ(r.code, 0) << r.err;
}

TEST(HostileCli, PrefsThatAreNotPreferencesFilesExitTwoAndAreLeftAlone) {
    Files f;
    const std::string folder = f.dir.str() + "/folder";
    fs::create_directory(folder);
    const std::string fifo = f.dir.str() + "/fifo";
    // Asserted, since the FIFO case means nothing without one. Opening a FIFO for reading normally
    // blocks until a writer comes, so a run that did so would hang here.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    const std::string notes = f.dir.write("notes.txt", "shopping: milk, eggs\n");
    struct Case {
        std::string path;
        std::string reason;
    };
    // The last two paths are refused for their role in this run, whatever their content; notes is
    // an ordinary file refused for its content.
    const Case cases[] = {
        {folder, "it is a folder, not a preferences file"},
        {fifo, "it is a FIFO, not a preferences file"},
        {"/dev/null", "it is a device, not a preferences file"},
        {notes, "it does not look like a preferences file (a JSON object of whole numbers)"},
        {f.script, "it is the scenario of this run"},
        {f.data + "/Splash.json", "it is a scene file of this run"},
    };
    // Listed after the fixtures are made, so a backup or temporary file left by a refused run
    // shows up as an extra path.
    std::vector<std::string> before;
    for (auto& e : fs::recursive_directory_iterator(f.dir.path())) before.push_back(e.path().string());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        auto r = run({"--headless", "--quiet", "--frames", "1", "--data", f.data, "--script", f.script,
                      "--prefs", c.path});
        EXPECT_EQ(r.code, 2);
        EXPECT_EQ(r.err, "lifesim: --prefs cannot use \"" + c.path + "\": " + c.reason + "\n");
    }
    std::vector<std::string> after;
    for (auto& e : fs::recursive_directory_iterator(f.dir.path())) after.push_back(e.path().string());
    EXPECT_EQ(after, before);
    EXPECT_EQ(read_all(notes), "shopping: milk, eggs\n");
}

TEST(HostileCli, DataAndLevelSayWhatIsWrong) {
    Files f;
    auto r = run({"--headless", "--data", f.script});
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.err, "lifesim: --data expects a folder of scene files, got \"" + f.script +
                         "\" (it is a file, not a folder)\n");
    r = run({"--headless", "--data", f.dir.str() + "/none"});
    EXPECT_THAT(r.err, HasSubstr("(no such folder)"));

    // A missing level is no usage error: the run exits 0 and the complaint goes to the log, once
    // and not per frame. The expected text stops after level 2, so further levels may follow in
    // the list.
    r = run({"--headless", "--quiet", "--prefs", "memory", "--scene", "Scene-Mobile 1", "--level", "99",
             "--frames", "1"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(log::count_containing("lvl: there is no level 99 (levels: 1, 2"), 1u);
}

}  // namespace
}  // namespace lifesim
