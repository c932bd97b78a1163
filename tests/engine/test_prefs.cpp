/*
 * Checks a store of named integers kept in a JSON file: what it holds in memory, what reaches the
 * disk, and what survives damage, failed writes and killed processes. Each test gets its own
 * temporary folder with the log captured, plants files there as raw bytes, opens a store on them
 * and compares values, error text, log lines and the bytes left behind. Opening does much of the
 * work: it loads the file, refreshes or falls back on the backup and clears leftovers, while each
 * change saves at once. Tests that need a kill, a size limit or fewer rights fork a child and
 * judge it by its exit status or by the files it leaves.
 */
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "engine/log.h"
#include "engine/prefs.h"
#include "engine/random.h"

namespace lifesim {
namespace {

namespace fs = std::filesystem;

// Returns "" for a file that cannot be opened as well as for an empty one, so tests that care
// about the difference also check that the file exists.
std::string read_all(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Creates or truncates the file. The temporary stream is closed at the end of the statement, so
// the bytes are in place before the next line runs. A failure to open or write is silent.
void write_all(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

// Gives each test an empty folder and an empty log capture, so file listings and counts of log
// lines can be exact.
class PrefsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the six X characters inside the buffer it is given, so the template has
        // to be a writable string, and dir_ is taken from it only after the call.
        std::string tmpl = (fs::temp_directory_path() / "lifesim-prefs-XXXXXX").string();
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        dir_ = tmpl;
        file_ = dir_ / "prefs.json";
        log::Config quiet;
        quiet.to_stderr = false;
        log::configure(quiet);
        log::clear_capture();
    }
    void TearDown() override {
        log::configure({});
        fs::remove_all(dir_);
    }
    // Names of the files left in the folder, for checking that no temporary is left over.
    std::vector<std::string> listing() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename().string());
        // directory_iterator gives no guaranteed order; sorting lets tests compare with a fixed
        // list.
        std::sort(names.begin(), names.end());
        return names;
    }
    // The test's own folder and the path of the preferences file in it. SetUp does not create the
    // file, so a first open finds nothing there.
    fs::path dir_, file_;
};

using Entries = std::vector<std::pair<std::string, int>>;

TEST_F(PrefsTest, InMemoryGetSetHasDelete) {
    // A store made without open() has no path: changes stay in memory, save() still reports
    // success and no file appears.
    Prefs p;
    EXPECT_TRUE(p.path().empty());
    EXPECT_EQ(p.get_int("missing"), 0);
    EXPECT_EQ(p.get_int("missing", 7), 7);
    EXPECT_FALSE(p.has_key("missing"));
    p.set_int("b", -3);
    p.set_int("a", 2147483647);
    p.set_int("b", 4);
    EXPECT_TRUE(p.has_key("b"));
    EXPECT_EQ(p.get_int("b", 9), 4);
    // Entries come back sorted by key, not in the order they were set: "b" was set first but "a"
    // is listed first, and "b" holds its second value, 4, not -3.
    EXPECT_EQ(p.entries(), (Entries{{"a", 2147483647}, {"b", 4}}));
    p.delete_key("a");
    EXPECT_EQ(p.entries(), (Entries{{"b", 4}}));
    p.delete_all();
    EXPECT_TRUE(p.entries().empty());
    EXPECT_TRUE(p.save());
    EXPECT_TRUE(listing().empty());
}

TEST_F(PrefsTest, PersistsAcrossOpenWithSortedKeys) {
    {
        Prefs p = Prefs::open(file_);
        EXPECT_TRUE(p.entries().empty());
        EXPECT_EQ(p.last_error(), "");  // a missing file is not an error
        p.set_int("volume", 80);
        // The lowest int is written as a subtraction because 2147483648 does not fit an int, so
        // negating that literal would not be an int expression.
        p.set_int("best_score", -2147483647 - 1);
        p.set_int("zeta", 1);
        p.set_int("gone", 1);
        p.delete_key("gone");
    }
    auto doc = nlohmann::json::parse(read_all(file_));
    EXPECT_EQ(doc, nlohmann::json::parse(R"({"best_score": -2147483648, "volume": 80, "zeta": 1})"));
    std::string text = read_all(file_);
    // The parsed document cannot show the order in the file, since nlohmann::json sorts object
    // keys itself; the order is checked on the raw text.
    EXPECT_LT(text.find("best_score"), text.find("volume"));

    Prefs again = Prefs::open(file_);
    EXPECT_EQ(again.entries(), (Entries{{"best_score", -2147483648}, {"volume", 80}, {"zeta", 1}}));
    EXPECT_EQ(again.last_error(), "");
    EXPECT_EQ(read_all(dir_ / "prefs.json.bak"), text);  // good file copied to the backup
    again.delete_all();
    // An empty but valid file wins over the backup, which still held three entries from the open
    // above; otherwise deleted keys would come back.
    EXPECT_TRUE(Prefs::open(file_).entries().empty());
    EXPECT_EQ(listing(), (std::vector<std::string>{"prefs.json", "prefs.json.bak"}));
}

TEST_F(PrefsTest, OnlyChangesAreWritten) {
    Prefs p = Prefs::open(file_);
    p.set_int("k", 5);
    ASSERT_TRUE(fs::exists(file_));
    // The file is removed behind the store's back, so whether it exists again shows whether the
    // next call saved.
    fs::remove(file_);
    p.set_int("k", 5);     // same value: no save
    p.delete_key("nope");  // nothing removed: no save
    EXPECT_FALSE(fs::exists(file_));
    p.set_int("k", 6);
    EXPECT_TRUE(fs::exists(file_));
    fs::remove(file_);
    p.set_int("new", 0);  // a new key is a change even with the fallback value
    EXPECT_TRUE(fs::exists(file_));
}

TEST_F(PrefsTest, CorruptFileIsMovedAsideAndBackupUsed) {
    {
        Prefs p = Prefs::open(file_);
        p.set_int("level", 3);
    }
    Prefs::open(file_);  // good load: makes the backup
    const std::string backup = read_all(dir_ / "prefs.json.bak");
    ASSERT_FALSE(backup.empty());
    // A corrupt copy from earlier is already there, so moving the bad file aside has to replace it
    // rather than fail.
    write_all(dir_ / "prefs.json.corrupt", "older junk");

    struct Case {
        const char* bytes;
        // Text that must appear both in last_error() and in the logged error line.
        const char* problem;
    };
    // The first case is 12 characters long, so parsing fails at the end of input, column 13. The
    // two large numbers are each one past the int range, 2147483647 and -2147483648. One bad value
    // rejects the whole file: "level" is 4 in several cases, yet the result is the backup's 3.
    const Case cases[] = {
        {"{\"level\": 4,", "line 1, column 13"},
        {"", "column 1"},
        {"[1, 2]", "not a JSON object"},
        {"{\"level\": 4, \"speed\": 1.5}", "'speed'"},
        {"{\"level\": 4, \"big\": 2147483648}", "'big'"},
        {"{\"level\": 4, \"small\": -2147483649}", "'small'"},
        {"{\"level\": 4, \"flag\": true}", "'flag'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        log::clear_capture();
        write_all(file_, c.bytes);
        Prefs p = Prefs::open(file_);
        EXPECT_EQ(p.entries(), (Entries{{"level", 3}}));
        EXPECT_NE(p.last_error().find(c.problem), std::string::npos) << p.last_error();
        EXPECT_EQ(read_all(dir_ / "prefs.json.corrupt"), c.bytes);  // replaces the older one
        EXPECT_EQ(read_all(dir_ / "prefs.json.bak"), backup);       // never replaced by bad data
        EXPECT_EQ(read_all(file_), backup);                         // good data put back in place
        auto lines = log::captured();
        // One error for the bad file, then one warning that the backup is used, in that order.
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[0].level, log::Level::error);
        EXPECT_NE(lines[0].text.find(file_.string()), std::string::npos);
        EXPECT_NE(lines[0].text.find(c.problem), std::string::npos) << lines[0].text;
        EXPECT_EQ(lines[1].level, log::Level::warning);
        EXPECT_NE(lines[1].text.find("backup"), std::string::npos);
    }
}

TEST_F(PrefsTest, CorruptFileWithoutBackupStartsEmptyAndKeepsTheBytes) {
    write_all(file_, "{\"a\": 1, oops}");
    Prefs p = Prefs::open(file_);
    EXPECT_TRUE(p.entries().empty());
    EXPECT_FALSE(p.last_error().empty());
    EXPECT_EQ(read_all(dir_ / "prefs.json.corrupt"), "{\"a\": 1, oops}");
    // With no backup to restore, nothing takes the place of the file moved aside until the next
    // change saves.
    EXPECT_FALSE(fs::exists(file_));
    EXPECT_FALSE(fs::exists(dir_ / "prefs.json.bak"));
    p.set_int("a", 2);
    EXPECT_EQ(Prefs::open(file_).get_int("a"), 2);
    EXPECT_EQ(read_all(dir_ / "prefs.json.corrupt"), "{\"a\": 1, oops}");

    // A corrupt backup is neither used nor replaced while the main file is bad.
    write_all(file_, "x");
    write_all(dir_ / "prefs.json.bak", "y");
    EXPECT_TRUE(Prefs::open(file_).entries().empty());
    EXPECT_EQ(read_all(dir_ / "prefs.json.bak"), "y");
}

TEST_F(PrefsTest, SaveFailureKeepsOldFileAndValues) {
    Prefs p = Prefs::open(file_);
    p.set_int("a", 1);
    const std::string old = read_all(file_);

    // As root no permission bits stop us, so block the temporary file's name with a folder.
    fs::create_directory(fs::path(file_.string() + ".tmp." + std::to_string(getpid())));
    log::clear_capture();
    p.set_int("a", 2);
    // The new value stays in memory although set_int could not save it, which is what lets the
    // later save() write it.
    EXPECT_EQ(p.get_int("a"), 2);
    EXPECT_FALSE(p.save());
    EXPECT_EQ(read_all(file_), old);
    EXPECT_NE(p.last_error().find("Is a directory"), std::string::npos) << p.last_error();
    // The failed set_int gives the first line and the explicit save() the second, because the
    // change is still unsaved.
    ASSERT_EQ(log::captured().size(), 2u);  // one line per failed save
    EXPECT_EQ(log::captured()[0].level, log::Level::error);
    EXPECT_EQ(log::count_containing(file_.string()), 2u);
    EXPECT_EQ(log::count_containing("Is a directory"), 2u);

    fs::remove(fs::path(file_.string() + ".tmp." + std::to_string(getpid())));
    EXPECT_TRUE(p.save());
    EXPECT_EQ(p.last_error(), "");
    EXPECT_EQ(Prefs::open(file_).get_int("a"), 2);

    // A key JSON cannot hold fails the save the same way instead of throwing.
    const std::string saved = read_all(file_);
    // The byte 0xff cannot occur in UTF-8, so the JSON text cannot be produced and the file keeps
    // its earlier content.
    p.set_int("bad\xff", 1);
    EXPECT_NE(p.last_error().find("UTF-8"), std::string::npos) << p.last_error();
    EXPECT_EQ(read_all(file_), saved);
}

TEST_F(PrefsTest, FolderThatCannotBeCreated) {
    write_all(dir_ / "file-not-dir", "x");
    // A path component that is a regular file makes creating the folder fail for root too, so the
    // test does not depend on who runs it.
    fs::path path = dir_ / "file-not-dir" / "sub" / "prefs.json";
    Prefs p = Prefs::open(path);
    EXPECT_TRUE(p.entries().empty());
    p.set_int("a", 1);
    EXPECT_EQ(p.get_int("a"), 1);
    EXPECT_FALSE(p.save());
    EXPECT_NE(p.last_error().find("Not a directory"), std::string::npos) << p.last_error();
    EXPECT_EQ(log::count_containing(path.string()), 2u);
    EXPECT_EQ(read_all(dir_ / "file-not-dir"), "x");

    // A folder that is missing is created.
    Prefs deep = Prefs::open(dir_ / "a" / "b" / "prefs.json");
    deep.set_int("k", 1);
    EXPECT_EQ(Prefs::open(dir_ / "a" / "b" / "prefs.json").get_int("k"), 1);
}

TEST_F(PrefsTest, WriteErrorPartWayRemovesTheTemporaryFile) {
    // A file size limit makes write() fail part of the way through, like a full disk.
    {
        Prefs p = Prefs::open(file_);
        p.set_int("a", 1);
    }
    const std::string old = read_all(file_);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // Going over the file size limit raises SIGXFSZ, which kills the process by default.
        // Ignoring it makes write() return the "File too large" error that the store must handle.
        signal(SIGXFSZ, SIG_IGN);
        rlimit limit{64, RLIM_INFINITY};
        // The limit is set after the fork, so it holds for the child alone and the parent can go
        // on writing normally.
        setrlimit(RLIMIT_FSIZE, &limit);
        Prefs p = Prefs::open(file_);
        p.set_int(std::string(100, 'k'), 1);  // one save of well over 64 bytes
        // Exits with 0 only if the save failed, the value is still in memory and the error names
        // the cause. _exit skips destructors and the test framework's own shutdown, so the child
        // cannot run TearDown and delete the parent's folder.
        _exit(p.save() || p.get_int(std::string(100, 'k')) != 1 ||
                      p.last_error().find("File too large") == std::string::npos
                  ? 1
                  : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(read_all(file_), old);
    // The backup is there because the child's open made it: the one-entry file fits within 64
    // bytes, the save with the 100-character key does not.
    EXPECT_EQ(listing(), (std::vector<std::string>{"prefs.json", "prefs.json.bak"}));
}

TEST_F(PrefsTest, KilledWhileSavingLeavesACompleteFile) {
    {
        Prefs p = Prefs::open(file_);
        for (int i = 0; i < 200; ++i) p.set_int("key" + std::to_string(i), i);
    }
    // A fixed seed gives the same delays on every run, though where in a save the kill lands still
    // depends on timing.
    Random rng(11);
    for (int round = 0; round < 25; ++round) {
        // Between 0.5 and 25 ms, so kills can fall during startup, during the open or in any part
        // of a save.
        int delay_us = rng.range_int(500, 25'000);
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            Prefs p = Prefs::open(file_);
            // The loop has no end; each new number is a change and so a save, until the parent
            // kills the child.
            for (int n = 0;; ++n) p.set_int("counter", n);
        }
        usleep(delay_us);
        kill(pid, SIGKILL);
        // Waiting makes sure the child is gone before the file is read and leaves no zombie
        // behind.
        waitpid(pid, nullptr, 0);
        // Parse the raw bytes: Prefs::open would hide a bad file behind the backup.
        nlohmann::json doc = nlohmann::json::parse(read_all(file_), nullptr, false);
        ASSERT_FALSE(doc.is_discarded()) << "after " << delay_us << " us";
        // At least 200, since "counter" is a further key only if some child so far completed a
        // save.
        EXPECT_GE(doc.size(), 200u);
        EXPECT_EQ(doc.value("key199", -1), 199);
    }
    EXPECT_FALSE(fs::exists(dir_ / "prefs.json.corrupt"));
}

TEST_F(PrefsTest, MissingFileNextToAGoodBackupUsesTheBackup) {
    {
        Prefs p = Prefs::open(file_);
        p.set_int("openlevel", 5);
    }
    Prefs::open(file_);  // makes the backup
    const std::string backup = read_all(dir_ / "prefs.json.bak");
    fs::remove(file_);
    Prefs p = Prefs::open(file_);
    EXPECT_EQ(p.get_int("openlevel"), 5);
    // The restored file is a byte-for-byte copy of the backup, not just the same values.
    EXPECT_EQ(read_all(file_), backup);  // put back in place
    EXPECT_EQ(log::count_containing("using the backup"), 1u);
}

TEST_F(PrefsTest, FullDiskWhileRestoringLosesNoProgress) {
    // A good backup larger than what the disk takes: the corrupt file is moved aside, then the
    // restore fails. The next start must still find the progress, and keep the backup.
    {
        Prefs p = Prefs::open(file_);
        for (int i = 0; i < 20; ++i) p.set_int("level" + std::to_string(i), i);
    }
    Prefs::open(file_);
    const std::string backup = read_all(dir_ / "prefs.json.bak");
    // Cut off after the colon, so it is corrupt but still recognised as a damaged preferences
    // file.
    write_all(file_, "{\"level0\": ");
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        signal(SIGXFSZ, SIG_IGN);
        rlimit limit{64, RLIM_INFINITY};
        setrlimit(RLIMIT_FSIZE, &limit);
        Prefs p = Prefs::open(file_);
        // The values come from the backup in memory even though writing them back failed, and no
        // partial file may be left under the real name.
        _exit(p.get_int("level19") == 19 && !fs::exists(file_) ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    // The limit died with the child, so this open finds the main file missing and can restore it
    // from the backup.
    Prefs p = Prefs::open(file_);
    EXPECT_EQ(p.get_int("level19"), 19);
    p.set_int("extra", 1);
    // Saving a change leaves the backup as it was; it is refreshed when a good file is opened.
    EXPECT_EQ(read_all(dir_ / "prefs.json.bak"), backup);
    Prefs again = Prefs::open(file_);
    EXPECT_EQ(again.get_int("level19"), 19);
    EXPECT_EQ(again.get_int("extra"), 1);
}

TEST_F(PrefsTest, WhatIsNotAPreferencesFileIsLeftAloneAndNothingIsWritten) {
    write_all(dir_ / "prefs.json.bak", "{\"openlevel\": 4}");
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> make;
        // Part of the text that both check_file and last_error() must give for this kind of file.
        const char* reason;
    };
    const Case cases[] = {
        {"folder", [](const fs::path& p) { fs::create_directory(p); }, "folder"},
        {"fifo", [](const fs::path& p) { ASSERT_EQ(mkfifo(p.c_str(), 0644), 0); }, "FIFO"},
        {"text", [](const fs::path& p) { write_all(p, "# notes\nnot settings at all\n"); },
         "does not look like"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::path path = dir_ / "prefs.json";
        c.make(path);
        const auto before = listing();
        EXPECT_NE(Prefs::check_file(path).find(c.reason), std::string::npos) << Prefs::check_file(path);
        log::clear_capture();
        // Opening a FIFO for plain reading blocks until a writer appears, so for that case
        // returning at all is part of what is tested.
        Prefs p = Prefs::open(path);
        EXPECT_EQ(p.get_int("openlevel"), 4);  // the backup is read, in memory only
        EXPECT_NE(p.last_error().find(c.reason), std::string::npos) << p.last_error();
        p.set_int("openlevel", 6);
        p.set_int("key", 1);
        // Changes are accepted in memory, but save() keeps failing because the thing at the path
        // must not be replaced.
        EXPECT_FALSE(p.save());
        EXPECT_EQ(listing(), before);
        EXPECT_EQ(log::count_containing("not saving"), 1u);  // said once, not at every change
        // Clears the path for the next case; the folder is still empty, so a plain remove is
        // enough.
        fs::remove(path);
    }
    // /dev/null is a device, not a file to replace.
    EXPECT_NE(Prefs::check_file("/dev/null").find("device"), std::string::npos);
    // A missing, a good and a corrupt file may all be used.
    EXPECT_EQ(Prefs::check_file(dir_ / "none.json"), "");
    write_all(file_, "{\"a\": 1}");
    EXPECT_EQ(Prefs::check_file(file_), "");
    // Broken JSON is accepted here, because open() can deal with it by moving it aside.
    write_all(file_, "{\"a\": 1");
    EXPECT_EQ(Prefs::check_file(file_), "");
}

TEST_F(PrefsTest, UnreadableFileIsNotTreatedAsCorrupt) {
    write_all(file_, "{\"a\": 1}");
    fs::permissions(file_, fs::perms::none);
    // Permission bits do not stop root: the reading is done by a child that gives its rights up.
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // The group goes first: once the user id is given up, the process may no longer change its
        // group.
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(3);
        if (Prefs::check_file(file_).find("Permission denied") == std::string::npos) _exit(1);
        Prefs p = Prefs::open(file_);
        p.set_int("a", 2);
        // Exit codes tell the failures apart: 3 for rights that could not be given up, 1 for
        // check_file, 2 for a save that succeeded or gave another error.
        _exit(p.save() || p.last_error().find("Permission denied") == std::string::npos ? 2 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_FALSE(fs::exists(dir_ / "prefs.json.corrupt"));
    // Needed before the read below, which would otherwise return "" when the tests do not run as
    // root.
    fs::permissions(file_, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(read_all(file_), "{\"a\": 1}");
}

TEST_F(PrefsTest, TemporaryFileIsNeverFollowedThroughALinkAndOrphansAreRemoved) {
    const fs::path victim = dir_ / "victim.txt";
    write_all(victim, "keep me");
    const fs::path tmp = file_.string() + ".tmp." + std::to_string(getpid());
    fs::create_symlink(victim, tmp);
    Prefs p = Prefs::open(file_);  // removes its own pid's leftover
    // The link is planted again after the open, so this time the save itself meets it under its
    // temporary name.
    fs::create_symlink(victim, tmp);
    p.set_int("a", 1);
    EXPECT_EQ(p.last_error(), "");
    EXPECT_EQ(read_all(victim), "keep me");
    EXPECT_EQ(Prefs::open(file_).get_int("a"), 1);
    // symlink_status looks at the link itself; a plain exists() would follow it to the victim.
    EXPECT_FALSE(fs::exists(fs::symlink_status(tmp)));

    // A leftover of a process that is gone is removed at the next open; one of a live process
    // (it may be saving right now) is not.
    pid_t gone = fork();
    ASSERT_GE(gone, 0);
    if (gone == 0) _exit(0);
    // Until it is waited for, an exited child is a zombie whose pid still counts as in use, and
    // its leftover would look like that of a live process.
    waitpid(gone, nullptr, 0);
    const fs::path orphan = file_.string() + ".tmp." + std::to_string(gone);
    // Process 1 is always running, so this stands for a save in progress by someone else.
    const fs::path live = file_.string() + ".tmp.1";
    write_all(orphan, "{\"a\": ");
    write_all(live, "{\"a\": ");
    Prefs::open(file_);
    EXPECT_FALSE(fs::exists(orphan));
    EXPECT_TRUE(fs::exists(live));
}

TEST_F(PrefsTest, RepeatedKeysAndDeepOrHugeValuesAreReported) {
    write_all(file_, "{\"a\": 1, \"b\": 2, \"a\": 3}");
    // The last of the repeated values wins, 3 over 1. This open also makes the backup that the
    // loop below falls back on.
    EXPECT_EQ(Prefs::open(file_).get_int("a"), 3);
    EXPECT_EQ(log::count_containing("gives the key 'a' more than once"), 1u);

    // Well-formed but nested 100,000 deep, which could exhaust the stack of a parser or destructor
    // that recurses.
    const std::string deep = "{\"a\": " + std::string(100'000, '[') + std::string(100'000, ']') + "}";
    // The offending key is a million characters long, so an error message quoting it in full would
    // be huge; the limit of 2000 below checks that it is shortened.
    const std::string huge = "{\"" + std::string(1'000'000, 'k') + "\": 1.5}";
    for (const std::string& bytes : {deep, huge}) {
        write_all(file_, bytes);
        log::clear_capture();
        Prefs p = Prefs::open(file_);
        EXPECT_EQ(p.entries(), (Entries{{"a", 3}, {"b", 2}}));  // the backup of the good file above
        EXPECT_LT(p.last_error().size(), 2000u);
        EXPECT_EQ(read_all(dir_ / "prefs.json.corrupt"), bytes);
    }
}

TEST_F(PrefsTest, DefaultPathFollowsTheEnvironment) {
    struct Saved {
        const char* name;
        std::string value;
        // Tells a variable that was unset from one set to "", so each can be put back as it was.
        bool set;
    };
    std::vector<Saved> saved;
    for (const char* name : {"LIFESIM_PREFS", "XDG_DATA_HOME", "HOME"}) {
        const char* v = std::getenv(name);
        // The value is copied because the pointer from getenv may stop being valid once setenv
        // changes the environment.
        saved.push_back({name, v ? v : "", v != nullptr});
    }
    setenv("LIFESIM_PREFS", "/p/x.json", 1);
    setenv("XDG_DATA_HOME", "/xdg", 1);
    setenv("HOME", "/home/u", 1);
    EXPECT_EQ(Prefs::default_path(), "/p/x.json");
    // An empty variable counts as unset, so the choice falls through to the next one:
    // LIFESIM_PREFS, then XDG_DATA_HOME, then HOME, then the current folder.
    setenv("LIFESIM_PREFS", "", 1);
    EXPECT_EQ(Prefs::default_path(), "/xdg/lifesim/prefs.json");
    unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(Prefs::default_path(), "/home/u/.local/share/lifesim/prefs.json");
    unsetenv("HOME");
    EXPECT_EQ(Prefs::default_path(), "./lifesim-prefs.json");
    // The environment belongs to the whole test process, so later tests would see the made-up
    // paths without this. The EXPECT checks above do not stop the test, so it runs even when one
    // fails.
    for (const Saved& s : saved) s.set ? setenv(s.name, s.value.c_str(), 1) : unsetenv(s.name);
}

}  // namespace
}  // namespace lifesim
