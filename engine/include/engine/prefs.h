// Persistent preferences: 32-bit integers by string key, kept in one JSON file.
//
// The file is a JSON object of key -> integer, keys sorted. Every change is saved at once
// and atomically (temporary file, fsync, rename), so after a crash or a kill the file holds
// either the old or the new content in full. Each good file read at open is also copied to
// "<file>.bak"; a corrupt or unreadable file is moved aside to "<file>.corrupt" and the
// backup is used instead. Problems are logged through lifesim::log and reported by
// last_error(); nothing here throws. Not thread-safe: use one instance from one thread.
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

    // Reads `file` once. A missing file gives empty preferences without an error. A corrupt
    // or unreadable one is logged, renamed to "<file>.corrupt" (replacing an older one), and
    // "<file>.bak" is loaded instead when it is good (then also restored as `file`), else
    // the preferences start empty. After loading a good `file`, "<file>.bak" is refreshed
    // to a copy of it if it differs.
    static Prefs open(std::filesystem::path file);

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
    // any existing file untouched and removes the temporary file.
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
};

}  // namespace lifesim
