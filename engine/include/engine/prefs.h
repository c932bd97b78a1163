// Persistent preferences: 32-bit integers by string key, kept in one JSON file.
//
// The file is a JSON object of key -> integer, keys sorted. Every change is saved at once
// and atomically (temporary file "<file>.tmp.<pid>" created exclusively, never through a link;
// fsync; rename), so after a crash or a kill the file holds either the old or the new content in
// full. Each good file read at open is also copied to "<file>.bak". Problems are logged through
// lifesim::log and reported by last_error(); nothing here throws. Not thread-safe: use one
// instance from one thread. The recovery rules are listed in docs/engine.md.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace lifesim {

class Prefs {
public:
    // In memory only; never touches disk (save() does nothing and returns true).
    Prefs();

    // Reads `file` once:
    // - missing: "<file>.bak" is loaded when it is good (and written back as `file`), else the
    //   preferences start empty without an error;
    // - good: loaded; keys given twice are logged (the last value counts); "<file>.bak" is
    //   refreshed to a copy of it if it differs;
    // - corrupt (a regular file that fails to parse and looks like JSON, or is empty or zeroed):
    //   logged, renamed to "<file>.corrupt" (replacing an older one), and the backup is loaded
    //   instead when it is good (then also restored as `file`), else the preferences start empty;
    // - anything else (a folder, a device, a FIFO, a file that cannot be read, a text file that is
    //   not JSON): logged, the backup is loaded when good, and nothing is ever written: save()
    //   refuses. check_file() tells these apart beforehand.
    // Temporary files left by killed saves (of processes no longer running) are removed.
    static Prefs open(std::filesystem::path file);

    // Empty when `file` may be used as a preferences file (missing, good or corrupt), else why
    // not: the last case of open() above. Never blocks (a FIFO is not opened for reading).
    static std::string check_file(const std::filesystem::path& file);

    // Value for `key`, or `fallback` when the key is missing.
    int get_int(std::string_view key, int fallback = 0) const;
    bool has_key(std::string_view key) const;

    // Sets `key`; saves at once when the key is new or the value differs. Keys must be valid
    // UTF-8 (others make the save fail). The value stays set even when saving fails.
    void set_int(std::string_view key, int value);
    // Remove one key / all keys; saves at once when something was removed.
    void delete_key(std::string_view key);
    void delete_all();

    // Writes all values to path() atomically, creating the folder if needed. On failure
    // returns false, logs one error line naming the path and the system's reason, leaves
    // any existing file untouched and removes the temporary file. After an open() that found
    // something it must not replace, returns false without writing (logged the first time).
    bool save();

    // The file this instance saves to; empty for an in-memory instance.
    const std::filesystem::path& path() const { return path_; }

    // Problem from the most recent open() or save(); empty when that went fine.
    std::string last_error() const { return last_error_; }

    // $LIFESIM_PREFS if set, else $XDG_DATA_HOME/lifesim/prefs.json, else
    // $HOME/.local/share/lifesim/prefs.json, else ./lifesim-prefs.json (empty variables count
    // as unset).
    static std::filesystem::path default_path();

    // All entries sorted by key.
    std::vector<std::pair<std::string, int>> entries() const;

private:
    std::filesystem::path path_;
    std::map<std::string, int, std::less<>> values_;
    std::string last_error_;
    bool read_only_ = false;       // open() found something that is not ours to replace
    bool refusal_logged_ = false;  // save() said so once
};

}  // namespace lifesim
