#include "engine/prefs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <system_error>

#include <nlohmann/json.hpp>

#include "engine/json_parse.h"
#include "engine/log.h"

namespace lifesim {

namespace fs = std::filesystem;

namespace {

using Values = std::map<std::string, int, std::less<>>;

std::string quoted(const fs::path& p) {
    std::string s = "'";
    s += p.string();
    s += '\'';
    return s;
}
std::string sys_error(int err) { return std::strerror(err); }

struct FileBytes {
    // missing: nothing there. refused: something that is not a readable regular file (a folder, a
    // device, a FIFO, a permission error), which is reported and left alone.
    enum Status { ok, missing, refused } status = ok;
    std::string bytes;
    std::string error;  // what is wrong when refused
};

FileBytes read_file(const fs::path& path) {
    FileBytes r;
    // O_NONBLOCK: opening a FIFO must not wait for a writer; the type is checked right after.
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        // ENOTDIR: a folder on the way is a file, so there is no file here either.
        r.status = errno == ENOENT || errno == ENOTDIR ? FileBytes::missing : FileBytes::refused;
        r.error = "cannot read it: " + sys_error(errno);
        return r;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        r.status = FileBytes::refused;
        r.error = S_ISDIR(st.st_mode)    ? "it is a folder, not a preferences file"
                  : S_ISFIFO(st.st_mode) ? "it is a FIFO, not a preferences file"
                  : S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode) ? "it is a device, not a preferences file"
                                                                : "it is not a regular file";
        ::close(fd);
        return r;
    }
    char buf[8192];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n > 0) {
            r.bytes.append(buf, std::size_t(n));
        } else if (n == 0) {
            break;
        } else if (errno != EINTR) {
            r.status = FileBytes::refused;
            r.error = "cannot read it: " + sys_error(errno);
            break;
        }
    }
    ::close(fd);
    return r;
}

// Whether bytes that failed to parse may be a damaged preferences file (then it is moved aside
// and replaced) rather than some other file named by mistake (then it is left alone): empty or
// blank, zero-filled (what a crash can leave), or JSON-looking text that starts like an object or
// an array.
bool looks_like_prefs(std::string_view bytes) {
    if (bytes.rfind("\xEF\xBB\xBF", 0) == 0) bytes.remove_prefix(3);
    for (char c : bytes) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\0') continue;
        return c == '{' || c == '[';
    }
    return true;
}

// Deepest nesting looked at: a preferences file is one flat object.
constexpr std::size_t kMaxDepth = 16;

// Parses file content into `out`; returns what is wrong with it, or nullopt when good. Keys given
// twice (the last value is kept) are appended to `repeated`.
std::optional<std::string> parse_values(const std::string& bytes, Values& out,
                                        std::vector<std::string>* repeated = nullptr) {
    nlohmann::json doc;
    JsonParseResult parsed = parse_json_limited(bytes, kMaxDepth, doc);
    if (parsed.failure) {
        // Position as a line and column, as people count them.
        std::size_t line = 1, column = 1;
        for (std::size_t i = 0; i < parsed.failure->offset && i < bytes.size(); ++i) {
            if (bytes[i] == '\n') {
                ++line;
                column = 1;
            } else {
                ++column;
            }
        }
        return "line " + std::to_string(line) + ", column " + std::to_string(column) + ": " +
               parsed.failure->message;
    }
    if (!doc.is_object()) return "the top level is not a JSON object";
    Values values;
    for (const auto& [key, value] : doc.items()) {
        std::string shown = cut_for_message(key);
        if (!value.is_number_integer()) return "the value of key '" + shown + "' is not an integer";
        bool fits = value.is_number_unsigned()
                        ? value.get<std::uint64_t>() <= std::uint64_t(std::numeric_limits<int>::max())
                        : value.get<std::int64_t>() >= std::numeric_limits<int>::min() &&
                              value.get<std::int64_t>() <= std::numeric_limits<int>::max();
        if (!fits) return "the value of key '" + shown + "' is outside the 32-bit integer range";
        values.emplace(key, value.get<int>());
    }
    out = std::move(values);
    if (repeated) *repeated = std::move(parsed.repeated_keys);
    return std::nullopt;
}

// Replaces `target` with `bytes` so that a reader (or a crash) only ever sees the whole old
// or the whole new content: write a temporary file beside it, fsync, rename over, fsync the
// folder. Returns an empty string on success, else what failed and the system's reason; on
// failure `target` is untouched and the temporary file is gone.
std::string write_atomic(const fs::path& target, std::string_view bytes) {
    fs::path dir = target.parent_path();
    if (dir.empty()) dir = ".";
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) return "cannot create folder " + quoted(dir) + ": " + ec.message();

    fs::path tmp = target;
    tmp += ".tmp." + std::to_string(::getpid());
    // Created exclusively and never through a link: whatever already has the name (a file left by
    // a killed save of a process with the same id, or a planted link) is removed, not written to.
    const int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
    int fd = ::open(tmp.c_str(), flags, 0644);
    if (fd < 0 && errno == EEXIST) {
        if (::unlink(tmp.c_str()) != 0) return "cannot create " + quoted(tmp) + ": " + sys_error(errno);
        fd = ::open(tmp.c_str(), flags, 0644);
    }
    if (fd < 0) return "cannot create " + quoted(tmp) + ": " + sys_error(errno);

    auto fail = [&](const char* step) {
        int err = errno;
        if (fd >= 0) ::close(fd);
        ::unlink(tmp.c_str());
        return std::string(step) + " " + quoted(tmp) + ": " + sys_error(err);
    };
    for (std::size_t off = 0; off < bytes.size();) {
        ssize_t n = ::write(fd, bytes.data() + off, bytes.size() - off);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return fail("cannot write");
        off += std::size_t(n);
    }
    if (::fsync(fd) != 0) return fail("cannot sync");
    int closed = ::close(fd);
    fd = -1;
    if (closed != 0) return fail("cannot close");
    if (::rename(tmp.c_str(), target.c_str()) != 0) return fail("cannot rename over the target");

    // The new content is in place; syncing the folder makes the rename itself durable.
    // Its failure cannot be undone, so it is not reported.
    int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return {};
}

fs::path with_suffix(const fs::path& p, const char* suffix) {
    fs::path r = p;
    r += suffix;
    return r;
}

// Removes "<file>.tmp.<pid>" files left by saves that were killed part of the way: those of
// processes that no longer run, and this process's own (it is not saving while it opens).
void remove_orphaned_temporaries(const fs::path& file) {
    fs::path dir = file.parent_path();
    if (dir.empty()) dir = ".";
    const std::string prefix = file.filename().string() + ".tmp.";
    std::error_code ec;
    for (auto it = fs::directory_iterator(dir, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) continue;
        const std::string digits = name.substr(prefix.size());
        if (digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos) continue;
        const pid_t pid = pid_t(std::stol(digits));
        if (pid != ::getpid() && !(::kill(pid, 0) != 0 && errno == ESRCH)) continue;  // may be saving
        std::error_code type_ec;
        if (it->is_directory(type_ec) && !it->is_symlink(type_ec)) continue;  // never ours
        if (::unlink(it->path().c_str()) == 0)
            log::info("prefs: removed " + quoted(it->path()) + ", left by an interrupted save");
    }
}

}  // namespace

Prefs::Prefs() = default;

std::string Prefs::check_file(const fs::path& file) {
    FileBytes main = read_file(file);
    if (main.status == FileBytes::refused) return main.error;
    if (main.status == FileBytes::ok) {
        Values ignored;
        if (parse_values(main.bytes, ignored) && !looks_like_prefs(main.bytes))
            return "it does not look like a preferences file (a JSON object of whole numbers)";
    }
    return {};
}

Prefs Prefs::open(fs::path file) {
    Prefs prefs;
    prefs.path_ = std::move(file);
    const fs::path& path = prefs.path_;
    const fs::path backup = with_suffix(path, ".bak");

    // The last good copy, when the file itself cannot be used. Returns whether it was loaded.
    auto load_backup = [&](std::string_view instead_of) {
        FileBytes bak = read_file(backup);
        if (bak.status == FileBytes::ok && !parse_values(bak.bytes, prefs.values_)) {
            log::warning("prefs: using the backup " + quoted(backup) + " instead of " +
                         std::string(instead_of));
            return true;
        }
        prefs.values_.clear();
        if (bak.status != FileBytes::missing)
            log::error("prefs: the backup " + quoted(backup) + " is unusable too; starting empty");
        return false;
    };
    // Puts the backup's content back in place, so that a later start does not find a missing file.
    auto restore_from_backup = [&] {
        if (std::string err = write_atomic(path, read_file(backup).bytes); !err.empty())
            log::error("prefs: cannot restore " + quoted(path) + " from the backup: " + err);
    };

    FileBytes main = read_file(path);
    std::string problem;
    bool corrupt = false;
    if (main.status == FileBytes::missing) {
        // A missing file next to a good backup (a restore that failed, a file deleted by hand):
        // the backup holds the player's progress.
        remove_orphaned_temporaries(path);
        if (read_file(backup).status == FileBytes::missing) return prefs;
        if (load_backup("the missing " + quoted(path))) restore_from_backup();
        return prefs;
    }
    std::vector<std::string> repeated;
    if (main.status == FileBytes::refused) {
        problem = main.error;
    } else if (auto bad = parse_values(main.bytes, prefs.values_, &repeated)) {
        problem = *bad;
        corrupt = looks_like_prefs(main.bytes);
        if (!corrupt) problem += "; it does not look like a preferences file, so it is left as it is";
    } else {
        for (const std::string& key : repeated)
            log::warning("prefs: " + quoted(path) + " gives the key '" + key +
                         "' more than once; the last value is used");
        remove_orphaned_temporaries(path);
        // Good file: keep the last good copy beside it. The .bak is only ever written from
        // bytes that just parsed as good, so it cannot be replaced by damaged data.
        FileBytes old = read_file(backup);
        if (old.status != FileBytes::ok || old.bytes != main.bytes) {
            if (std::string err = write_atomic(backup, main.bytes); !err.empty()) {
                prefs.last_error_ = "cannot write backup " + quoted(backup) + ": " + err;
                log::error("prefs: " + prefs.last_error_);
            }
        }
        return prefs;
    }

    prefs.last_error_ = quoted(path) + " is unusable: " + problem;
    if (!corrupt) {
        // Not ours to replace (a folder, a device, a FIFO, a file we may not read, some other
        // file): say so, read the backup if there is one, and write nothing at all.
        prefs.read_only_ = true;
        log::error("prefs: " + prefs.last_error_ + "; nothing will be saved");
        prefs.last_error_ += load_backup(quoted(path)) ? "; the backup was used" : "; starting empty";
        return prefs;
    }

    // Bad file: keep its bytes in .corrupt for inspection, then fall back to the backup.
    const fs::path corrupt_copy = with_suffix(path, ".corrupt");
    bool moved = ::rename(path.c_str(), corrupt_copy.c_str()) == 0;
    int rename_errno = errno;
    if (moved) {
        log::error("prefs: " + prefs.last_error_ + "; moved it to " + quoted(corrupt_copy));
    } else {
        log::error("prefs: " + prefs.last_error_ + "; cannot move it to " + quoted(corrupt_copy) + ": " +
                   sys_error(rename_errno));
    }
    remove_orphaned_temporaries(path);
    if (load_backup(quoted(path))) {
        prefs.last_error_ += "; the backup was used";
        // Only when the bad file is safely out of the way.
        if (moved) restore_from_backup();
    } else {
        prefs.last_error_ += "; starting empty";
    }
    return prefs;
}

int Prefs::get_int(std::string_view key, int fallback) const {
    auto it = values_.find(key);
    return it == values_.end() ? fallback : it->second;
}

bool Prefs::has_key(std::string_view key) const { return values_.find(key) != values_.end(); }

void Prefs::set_int(std::string_view key, int value) {
    auto it = values_.find(key);
    if (it != values_.end()) {
        if (it->second == value) return;
        it->second = value;
    } else {
        values_.emplace(std::string(key), value);
    }
    save();
}

void Prefs::delete_key(std::string_view key) {
    auto it = values_.find(key);
    if (it == values_.end()) return;
    values_.erase(it);
    save();
}

void Prefs::delete_all() {
    if (values_.empty()) return;
    values_.clear();
    save();
}

bool Prefs::save() {
    if (path_.empty()) return true;
    if (read_only_) {
        // Said once: every change would otherwise repeat it.
        if (!refusal_logged_) log::error("prefs: not saving to " + quoted(path_) + ": " + last_error_);
        refusal_logged_ = true;
        return false;
    }
    std::string err;
    std::string text;
    try {
        nlohmann::json doc = nlohmann::json::object();
        for (const auto& [key, value] : values_) doc[key] = value;
        text = doc.dump(2) + "\n";
    } catch (const nlohmann::json::exception&) {
        err = "a key is not valid UTF-8";
    }
    if (err.empty()) err = write_atomic(path_, text);
    if (!err.empty()) {
        last_error_ = "cannot save " + quoted(path_) + ": " + err;
        log::error("prefs: " + last_error_);
        return false;
    }
    last_error_.clear();
    return true;
}

fs::path Prefs::default_path() {
    auto env = [](const char* name) -> std::string {
        const char* v = std::getenv(name);
        return v ? v : "";
    };
    if (std::string p = env("LIFESIM_PREFS"); !p.empty()) return p;
    if (std::string p = env("XDG_DATA_HOME"); !p.empty()) return fs::path(p) / "lifesim" / "prefs.json";
    if (std::string p = env("HOME"); !p.empty()) return fs::path(p) / ".local/share/lifesim/prefs.json";
    return "./lifesim-prefs.json";
}

std::vector<std::pair<std::string, int>> Prefs::entries() const { return {values_.begin(), values_.end()}; }

}  // namespace lifesim
