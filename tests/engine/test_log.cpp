/*
 * Drives the process-wide logger through configure, set_frame, the write calls and shutdown, then
 * checks its two outputs: the bytes of the log file and the in-memory capture with its counts.
 * Because settings, frame number and capture outlive a single test, the fixture resets them around
 * each one. Plain info and debug lines may still be buffered, so tests read the file only after
 * shutdown, process exit or a warning or error. The capture can be read at any time, even after
 * shutdown.
 */
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "engine/log.h"

namespace lifesim {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps the comparison byte for byte. A file that can't be opened reads as an empty
// string, the same as an empty file.
std::string read_all(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

class Log : public ::testing::Test {
protected:
    // mkdtemp replaces the X's inside tmpl itself, so dir_ must be copied from it afterwards.
    void SetUp() override {
        std::string tmpl = (fs::temp_directory_path() / "lifesim-log-XXXXXX").string();
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        dir_ = tmpl;
        quiet();
        log::set_frame(0);
    }
    // The log file is closed before its folder is removed, and quiet() then undoes whatever
    // settings the test chose.
    void TearDown() override {
        log::shutdown();
        quiet();
        fs::remove_all(dir_);
    }
    // Starts from a fresh Config, so a minimum level, file or disabled capture set by one test
    // doesn't leak into the next.
    static void quiet() {
        log::Config c;
        c.to_stderr = false;
        ASSERT_TRUE(log::configure(c));
        log::clear_capture();
    }
    // Returns the result instead of asserting: one test expects failure, and the forked child has
    // to turn it into an exit code.
    bool to_file(const fs::path& file, log::Level min = log::Level::debug) {
        log::Config c;
        c.to_stderr = false;
        c.file = file.string();
        c.min_level = min;
        return log::configure(c);
    }
    fs::path dir_;
};

// A short deterministic session: the same calls must give the same bytes.
void write_session() {
    // Set explicitly because a previous session leaves the frame at its last value; without it a
    // second run would start with a different prefix.
    log::set_frame(0);
    log::info("boot");
    log::set_frame(12);
    log::info("level clear");
    log::debug("d");
    log::warning("w");
    // The largest unsigned 64-bit value; formatted as signed it would print as -1.
    log::set_frame(18446744073709551615ull);
    log::error("e: {} %v");  // braces and spdlog flags are plain text
}

TEST_F(Log, LinesArePrefixedWithFrameAndLevel) {
    fs::path file = dir_ / "a.log";
    ASSERT_TRUE(to_file(file));
    write_session();
    log::shutdown();
    EXPECT_EQ(read_all(file),
              "[0] info: boot\n"
              "[12] info: level clear\n"
              "[12] debug: d\n"
              "[12] warning: w\n"
              "[18446744073709551615] error: e: {} %v\n");

    // shutdown() ends the file but leaves the capture readable.
    auto lines = log::captured();
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[1].level, log::Level::info);
    EXPECT_EQ(lines[1].frame, 12u);
    EXPECT_EQ(lines[1].text, "level clear");
    EXPECT_EQ(lines[3].level, log::Level::warning);
}

TEST_F(Log, SameRunGivesIdenticalFile) {
    ASSERT_TRUE(to_file(dir_ / "1.log"));
    write_session();
    ASSERT_TRUE(to_file(dir_ / "2.log"));  // reconfiguring closes the first file
    write_session();
    log::shutdown();
    // Two missing or empty files would also compare equal, so this must be checked first.
    EXPECT_FALSE(read_all(dir_ / "1.log").empty());
    EXPECT_EQ(read_all(dir_ / "1.log"), read_all(dir_ / "2.log"));
}

TEST_F(Log, WarningsAndErrorsReachTheFileAtOnce) {
    fs::path file = dir_ / "sub" / "dir" / "f.log";  // missing folders are created
    ASSERT_TRUE(to_file(file));
    log::warning("careful");
    EXPECT_EQ(read_all(file), "[0] warning: careful\n");
    log::error("broken");
    EXPECT_EQ(read_all(file), "[0] warning: careful\n[0] error: broken\n");
}

TEST_F(Log, BufferedLinesReachTheFileAtNormalExit) {
    fs::path file = dir_ / "exit.log";
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // _exit skips exit handling; status 2 makes the parent's check fail.
        if (!to_file(file)) _exit(2);
        for (int i = 0; i < 100; ++i) log::info("line " + std::to_string(i));
        std::exit(0);  // no shutdown(), no warning: only exit handling writes these
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    std::string text = read_all(file);
    // The last line is 18 bytes long, so finding it at size - 18 means nothing follows it.
    EXPECT_EQ(text.rfind("[0] info: line 99\n"), text.size() - 18);
}

TEST_F(Log, MinLevelDropsLowerLinesEverywhere) {
    fs::path file = dir_ / "min.log";
    ASSERT_TRUE(to_file(file, log::Level::warning));
    log::debug("a");
    log::info("b");
    log::warning("c");
    log::shutdown();
    EXPECT_EQ(read_all(file), "[0] warning: c\n");
    EXPECT_EQ(log::count("a") + log::count("b"), 0u);
    EXPECT_EQ(log::count("c"), 1u);
}

TEST_F(Log, CountsOutliveTheCaptureWindow) {
    log::info("level clear");
    log::info("level clear 2");
    // count() compares whole texts, while count_containing() also accepts the longer line: 1
    // against 2.
    EXPECT_EQ(log::count("level clear"), 1u);
    EXPECT_EQ(log::count_containing("level clear"), 2u);
    EXPECT_EQ(log::count("level"), 0u);

    // Exactly enough lines to push both earlier ones out of the window.
    for (std::size_t i = 0; i < log::kCaptureLimit; ++i) log::debug("tick");
    auto lines = log::captured();
    ASSERT_EQ(lines.size(), log::kCaptureLimit);
    EXPECT_EQ(lines.front().text, "tick");
    EXPECT_EQ(log::count("level clear"), 1u);             // dropped from the window, still counted
    EXPECT_EQ(log::count_containing("level clear"), 0u);  // only the kept window
    EXPECT_EQ(log::count("tick"), log::kCaptureLimit);
    log::info("last");
    EXPECT_EQ(log::captured().back().text, "last");
    EXPECT_EQ(log::captured().size(), log::kCaptureLimit);

    log::clear_capture();
    EXPECT_TRUE(log::captured().empty());
    EXPECT_EQ(log::count("tick"), 0u);
}

TEST_F(Log, CaptureStaysBoundedWhateverIsWritten) {
    // Tool lines (the scenario runner's) are captured but left out of the game's counts.
    log::write_tool_line(log::Level::info, "scenario: step 1 frames 1");
    // Same text by both routes: 2 in total, 1 when only game lines are asked for.
    log::info("scenario: step 1 frames 1");
    EXPECT_EQ(log::count("scenario: step 1 frames 1"), 2u);
    EXPECT_EQ(log::count("scenario: step 1 frames 1", log::Lines::game), 1u);
    EXPECT_EQ(log::count_containing("step 1", log::Lines::game), 1u);
    EXPECT_TRUE(log::captured().front().tool);

    // A huge line is cut in the capture and counted by its kept part.
    const std::string huge(1'000'000, 'h');
    log::info(huge);
    EXPECT_LE(log::captured().back().text.size(), log::kCaptureLineBytes + 32);
    EXPECT_EQ(log::count(huge), 1u);

    // Lines of the longest kept length stay under the byte bound.
    const std::string big(log::kCaptureLineBytes, 'b');
    // Rounds down and adds 10, so the lines together exceed 2 * kCaptureBytes and some must be
    // dropped for the bound below to hold.
    const std::size_t n = 2 * log::kCaptureBytes / big.size() + 10;
    for (std::size_t i = 0; i < n; ++i) log::debug(big);
    std::size_t bytes = 0;
    for (const log::Line& line : log::captured()) bytes += line.text.size();
    EXPECT_LE(bytes, 2 * log::kCaptureBytes);
    EXPECT_EQ(log::count(big), n);

    // Past kCountedTexts different texts, new texts are counted in the window.
    log::clear_capture();
    for (std::size_t i = 0; i < log::kCountedTexts + 5; ++i) log::debug("step " + std::to_string(i));
    EXPECT_EQ(log::count("step 3"), 1u);
    // Written after the table of counted texts filled up, with only two lines following it, so it
    // is still in the window.
    EXPECT_EQ(log::count("step " + std::to_string(log::kCountedTexts + 2)), 1u);
    EXPECT_EQ(log::count("step -1"), 0u);
}

TEST_F(Log, CaptureCanBeTurnedOff) {
    log::Config c;
    c.to_stderr = false;
    c.capture = false;
    ASSERT_TRUE(log::configure(c));
    log::info("unseen");
    EXPECT_EQ(log::count("unseen"), 0u);
    EXPECT_TRUE(log::captured().empty());
}

TEST_F(Log, WritesFromAnotherThreadAreAllKept) {
    fs::path file = dir_ / "mt.log";
    ASSERT_TRUE(to_file(file));
    std::thread worker([] {
        for (int i = 0; i < 5000; ++i) log::info("worker");
    });
    for (int i = 0; i < 5000; ++i) log::info("main");
    worker.join();
    log::shutdown();
    EXPECT_EQ(log::count("worker"), 5000u);
    EXPECT_EQ(log::count("main"), 5000u);
    // Holds only while kCaptureLimit is at least 10000.
    EXPECT_EQ(log::captured().size(), 10000u);
    // Thread interleaving varies, so the size is compared, not the content. sizeof includes the
    // terminating NUL, hence the -1: 5000 * 17 + 5000 * 15 = 160000 bytes.
    EXPECT_EQ(read_all(file).size(),
              5000 * (sizeof("[0] info: worker\n") - 1) + 5000 * (sizeof("[0] info: main\n") - 1));
}

TEST_F(Log, UnopenableFileIsReported) {
    // A regular file used as a folder makes the path impossible to open, whatever the user's
    // permissions.
    std::ofstream(dir_ / "plain") << "x";
    fs::path bad = dir_ / "plain" / "f.log";
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(to_file(bad));
    // The failure is reported on stderr even though to_file() sets to_stderr to false.
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find(bad.string()), std::string::npos) << err;
    EXPECT_NE(err.find("Not a directory"), std::string::npos) << err;
    log::info("still works");
    EXPECT_EQ(log::count("still works"), 1u);
}

}  // namespace
}  // namespace lifesim
