#include "engine/prefs.h"

#include <fcntl.h>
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
    enum Status { ok, missing, failed } status = ok;
    std::string bytes;
    std::string error;  // system reason when failed
};

FileBytes read_file(const fs::path& path) {
    FileBytes r;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // ENOTDIR: a folder on the way is a file, so there is no file here either.
        r.status = errno == ENOENT || errno == ENOTDIR ? FileBytes::missing : FileBytes::failed;
        r.error = sys_error(errno);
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
            r.status = FileBytes::failed;
            r.error = sys_error(errno);
            break;
        }
    }
    ::close(fd);
    return r;
}

// Parses file content into `out`; returns what is wrong with it, or nullopt when good.
std::optional<std::string> parse_values(const std::string& bytes, Values& out) {
    nlohmann::json doc;
    try {
        doc = nlohmann::json::parse(bytes);
    } catch (const nlohmann::json::exception& e) {
        // Drop the "[json.exception.parse_error.101] " tag; keep the position and reason.
        std::string what = e.what();
        auto tag_end = what.find("] ");
        return tag_end == std::string::npos ? what : what.substr(tag_end + 2);
    }
    if (!doc.is_object()) return "the top level is not a JSON object";
    Values values;
    for (const auto& [key, value] : doc.items()) {
        if (!value.is_number_integer()) return "the value of key '" + key + "' is not an integer";
        bool fits = value.is_number_unsigned()
                        ? value.get<std::uint64_t>() <= std::uint64_t(std::numeric_limits<int>::max())
                        : value.get<std::int64_t>() >= std::numeric_limits<int>::min() &&
                              value.get<std::int64_t>() <= std::numeric_limits<int>::max();
        if (!fits) return "the value of key '" + key + "' is outside the 32-bit integer range";
        values.emplace(key, value.get<int>());
    }
    out = std::move(values);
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
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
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

}  // namespace

Prefs::Prefs() = default;

Prefs Prefs::open(fs::path file) {
    Prefs prefs;
    prefs.path_ = std::move(file);
    const fs::path& path = prefs.path_;
    const fs::path backup = with_suffix(path, ".bak");

    FileBytes main = read_file(path);
    if (main.status == FileBytes::missing) return prefs;

    std::string problem;
    if (main.status == FileBytes::failed) {
        problem = "cannot read it: " + main.error;
    } else if (auto bad = parse_values(main.bytes, prefs.values_)) {
        problem = *bad;
    } else {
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

    // Bad file: keep its bytes in .corrupt for inspection, then fall back to the backup.
    const fs::path corrupt = with_suffix(path, ".corrupt");
    prefs.last_error_ = quoted(path) + " is unusable: " + problem;
    bool moved = ::rename(path.c_str(), corrupt.c_str()) == 0;
    int rename_errno = errno;
    if (moved) {
        log::error("prefs: " + prefs.last_error_ + "; moved it to " + quoted(corrupt));
    } else {
        log::error("prefs: " + prefs.last_error_ + "; cannot move it to " + quoted(corrupt) + ": " +
                   sys_error(rename_errno));
    }

    FileBytes bak = read_file(backup);
    if (bak.status == FileBytes::ok && !parse_values(bak.bytes, prefs.values_)) {
        log::warning("prefs: using the backup " + quoted(backup) + " instead of " + quoted(path));
        prefs.last_error_ += "; the backup was used";
        // Put the good data back in place, so a later start does not see a missing file
        // and begin empty. Only when the bad file is safely out of the way.
        if (moved) {
            if (std::string err = write_atomic(path, bak.bytes); !err.empty())
                log::error("prefs: cannot restore " + quoted(path) + " from the backup: " + err);
        }
    } else {
        prefs.values_.clear();
        if (bak.status != FileBytes::missing)
            log::error("prefs: the backup " + quoted(backup) + " is unusable too; starting empty");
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
