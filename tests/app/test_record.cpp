// Recording a session (--record): a level played by its scenario is written as inputs only, and that
// recording, replayed headless with the same seed, makes the game write exactly the same log and
// end in the same place.
#include <fstream>
#include <sstream>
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
using ::testing::Not;

const std::string kSource = LIFESIM_SOURCE_DIR;

std::string read_file(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The game's own log lines (the scenario's "scenario: ..." lines differ between the two runs).
std::string game_lines(const std::string& log_file) {
    std::istringstream in(read_file(log_file));
    std::string line, out;
    while (std::getline(in, line))
        if (line.find("scenario: ") == std::string::npos) out += line + "\n";
    return out;
}

CliRun play(const std::string& script, const std::string& log, std::vector<std::string> extra = {}) {
    std::vector<std::string> args = {"--headless", "--quiet", "--prefs",  "memory", "--scene", "Menu",
                                     "--seed",     "1",       "--script", script,   "--log",   log};
    args.insert(args.end(), extra.begin(), extra.end());
    return run(args);
}

class RecordLevel : public ::testing::TestWithParam<std::string> {};

TEST_P(RecordLevel, ARecordedPlaythroughReplaysToTheSameEnd) {
    TempDir dir("record-" + GetParam());
    const std::string rec = dir.file("session.json");
    CliRun played =
        play(kSource + "/tests/scenarios/" + GetParam() + ".json", dir.file("played.log"), {"--record", rec});
    ASSERT_EQ(played.code, 0) << played.out;

    const std::string text = read_file(rec);
    // Inputs only: the checks and test hooks of the original scenario are not part of a recording.
    EXPECT_THAT(text, HasSubstr("{\"click\":\"LevelRig/Popups/StartButton\"}"));
    EXPECT_THAT(text, HasSubstr("{\"axis\":"));
    for (const char* hook : {"\"until\"", "\"call\"", "\"set\"", "\"place\""})
        EXPECT_THAT(text, Not(HasSubstr(hook)));
    EXPECT_THAT(text, HasSubstr("replay with: lifesim --headless --prefs memory --scene Menu --seed 1"));

    CliRun replayed = play(rec, dir.file("replayed.log"));
    EXPECT_EQ(replayed.code, 0) << replayed.out;
    std::string played_log = game_lines(dir.file("played.log"));
    EXPECT_EQ(game_lines(dir.file("replayed.log")), played_log);
    EXPECT_THAT(played_log, HasSubstr("Loaded scene 'Scene-Mobile 1'"));
}

INSTANTIATE_TEST_SUITE_P(Levels, RecordLevel, ::testing::Values("level1_new_day", "level2_school_run"));

TEST(Record, KeysBecomePressesReleasesAndTaps) {
    TempDir dir("record-keys");
    std::string script = dir.write("keys.json", R"({"steps": [
        {"frames": 2}, {"tap": "F1"}, {"press": "Space"}, {"frames": 3}, {"release": "Space"}, {"frames": 1},
        {"axis": "Horizontall", "value": 0.5}, {"frames": 1}]})");
    CliRun r = play(script, dir.file("k.log"), {"--record", dir.file("rec.json")});
    ASSERT_EQ(r.code, 0) << r.out;
    std::string text = read_file(dir.file("rec.json"));
    EXPECT_THAT(text, HasSubstr(R"(    {"frames":2},
    {"tap":"F1"},
    {"press":"Space"},
    {"frames":3},
    {"release":"Space"},
    {"frames":1},
    {"axis":"Horizontall","value":0.5},
    {"frames":1},
    {"comment":"where the session ended","expect":{"scene":"Menu"}})"));
}

TEST(Record, AnUnwritableFileFailsTheRun) {
    CliRun r = run({"--headless", "--quiet", "--prefs", "memory", "--scene", "Menu", "--frames", "1",
                    "--record", "/nonexistent-folder/rec.json"});
    EXPECT_EQ(r.code, 1);
    EXPECT_THAT(r.err, HasSubstr("lifesim: --record cannot write \"/nonexistent-folder/rec.json\": "));
}

}  // namespace
}  // namespace lifesim
