/*
 * Keeps the engine's log: each line goes to stderr and/or a file, and optionally into an in-memory
 * capture that can be searched afterwards. The write functions stamp a line with the current frame
 * number, drop it if it is below the configured level, then capture it and pass it to the spdlog
 * logger. One process-wide state, created on first use and guarded by one mutex, holds the logger,
 * the captured lines and a tally per distinct text. Functions ending in _locked expect the caller
 * to hold that mutex already.
 */
#include "engine/log.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "engine/json_parse.h"

#include <spdlog/logger.h>
#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/sinks/stdout_sinks.h>

namespace lifesim::log {

namespace {

// Together with std::equal_to<> this lets `counts` be searched with a string_view, without
// building a std::string first.
struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

struct State {
    std::mutex mutex;  // guards everything below; one lock per line keeps all outputs in the same order
    Config config;
    std::shared_ptr<spdlog::logger> out;  // stderr and/or file sinks, pattern "%v"
    std::shared_ptr<spdlog::sinks::basic_file_sink_mt> file;
    // The kept window is the last kCaptureLimit entries. Dropping is done in batches of
    // kCaptureLimit so each line costs O(1) on average while the window stays contiguous.
    std::vector<Line> lines;
    std::size_t bytes = 0;  // text held by `lines`
    // `tool` is a part of `all`, so the lines written by the game number all - tool.
    struct Tally {
        std::size_t all = 0, tool = 0;
    };
    // Keyed by the kept text and limited to kCountedTexts distinct texts. Lines that leave the
    // window stay counted here; only clear_capture() lowers these numbers.
    std::unordered_map<std::string, Tally, TextHash, std::equal_to<>> counts;
};

std::atomic<std::uint64_t> g_frame{0};

// Never destroyed: destructors of other statics may still log during exit. The file sink
// writes through stdio, which the C library flushes at exit, and an atexit hook flushes it
// explicitly as well.
State& state() {
    static State* s = [] {
        auto* st = new State;
        st->out = std::make_shared<spdlog::logger>("lifesim");
        st->out->sinks().push_back(std::make_shared<spdlog::sinks::stderr_sink_mt>());
        st->out->set_pattern("%v");
        st->out->set_level(spdlog::level::trace);
        // The hook calls state() rather than capturing `st`; by the time it runs the static is
        // set, so this does not re-enter the initialiser.
        std::atexit([] {
            State& s = state();
            std::lock_guard lock(s.mutex);
            if (s.file) s.file->flush();
        });
        return st;
    }();
    return *s;
}

spdlog::level::level_enum to_spdlog(Level level) {
    switch (level) {
        case Level::debug:
            return spdlog::level::debug;
        case Level::info:
            return spdlog::level::info;
        case Level::warning:
            return spdlog::level::warn;
        case Level::error:
            return spdlog::level::err;
    }
    return spdlog::level::info;
}

// Frame 12 with a warning "low fuel" gives "[12] warning: low fuel".
std::string format_line(Level level, std::uint64_t frame, std::string_view text) {
    std::string line = "[";
    line += std::to_string(frame);
    line += "] ";
    line += level_name(level);
    line += ": ";
    line += text;
    return line;
}

// The part of a line the capture keeps.
std::string kept_text(std::string_view text) {
    // count() cuts its argument through this same function, so an overlong text still matches its
    // captured copy.
    return text.size() <= kCaptureLineBytes ? std::string(text) : cut_for_message(text, kCaptureLineBytes);
}

void capture_locked(State& s, Level level, std::uint64_t frame, std::string_view text, bool tool) {
    // Trimming waits until twice either limit is reached. With exactly 2 * kCaptureLimit lines,
    // `drop` starts at kCaptureLimit and the newer half stays.
    if (s.lines.size() >= 2 * kCaptureLimit || s.bytes >= 2 * kCaptureBytes) {
        // Keep at most kCaptureLimit lines holding at most kCaptureBytes of text.
        std::size_t drop = s.lines.size() > kCaptureLimit ? s.lines.size() - kCaptureLimit : 0;
        std::size_t bytes = s.bytes;
        // First take off the text of the lines dropped by number, then go on dropping the oldest
        // ones until the remaining text fits kCaptureBytes.
        for (std::size_t i = 0; i < drop; ++i) bytes -= s.lines[i].text.size();
        while (bytes > kCaptureBytes && drop < s.lines.size()) bytes -= s.lines[drop++].text.size();
        s.lines.erase(s.lines.begin(), s.lines.begin() + std::ptrdiff_t(drop));
        s.bytes = bytes;
    }
    s.lines.push_back({level, frame, kept_text(text), tool});
    s.bytes += s.lines.back().text.size();
    const std::string& kept = s.lines.back().text;
    auto it = s.counts.find(kept);
    if (it == s.counts.end()) {
        // A full table takes no new texts, but those already in it go on being tallied exactly.
        if (s.counts.size() >= kCountedTexts) return;  // counted in the window, see count()
        it = s.counts.emplace(kept, State::Tally{}).first;
    }
    ++it->second.all;
    it->second.tool += tool;
}

// The vector may hold up to twice the limit between trims, so readers get only its newest
// kCaptureLimit entries.
std::span<const Line> window_locked(const State& s) {
    std::size_t n = std::min(s.lines.size(), kCaptureLimit);
    return {s.lines.data() + (s.lines.size() - n), n};
}

}  // namespace

std::string_view level_name(Level level) {
    switch (level) {
        case Level::debug:
            return "debug";
        case Level::info:
            return "info";
        case Level::warning:
            return "warning";
        case Level::error:
            return "error";
    }
    return "info";
}

// Replaces all outputs at once. A file that cannot be opened makes this return false, yet the new
// configuration still takes effect with whatever sinks remain.
bool configure(const Config& config) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    if (s.file) s.file->flush();
    s.config = config;
    s.file.reset();
    auto out = std::make_shared<spdlog::logger>("lifesim");
    if (config.to_stderr) out->sinks().push_back(std::make_shared<spdlog::sinks::stderr_sink_mt>());

    bool ok = true;
    if (!config.file.empty()) {
        // Open once ourselves first: spdlog's exception text is not a stable place to get
        // errno from, and the caller wants the system's own reason.
        std::error_code ec;
        std::filesystem::path parent = std::filesystem::path(config.file).parent_path();
        // A failure in `ec` is not reported here: without the directory the fopen below fails and
        // supplies the reason.
        if (!parent.empty()) std::filesystem::create_directories(parent, ec);
        std::string reason;
        if (std::FILE* probe = std::fopen(config.file.c_str(), "wb")) {
            std::fclose(probe);
            try {
                s.file = std::make_shared<spdlog::sinks::basic_file_sink_mt>(config.file, true);
                out->sinks().push_back(s.file);
            } catch (const spdlog::spdlog_ex& e) {
                reason = e.what();
            }
        } else {
            reason = std::strerror(errno);
        }
        if (!reason.empty()) {
            ok = false;
            // Printed directly, because write() would lock the mutex this function already holds
            // and std::mutex is not recursive.
            std::string line = format_line(Level::error, g_frame.load(),
                                           "cannot open log file '" + config.file + "': " + reason);
            std::fprintf(stderr, "%s\n", line.c_str());
        }
    }
    out->set_pattern("%v");
    out->set_level(spdlog::level::trace);
    // Warnings and errors reach the file at once; lower levels may sit in the stdio buffer until a
    // later flush.
    out->flush_on(spdlog::level::warn);
    s.out = std::move(out);
    return ok;
}

namespace {

void write_line(Level level, std::string_view text, bool tool) {
    State& s = state();
    std::uint64_t frame = g_frame.load(std::memory_order_relaxed);
    std::lock_guard lock(s.mutex);
    // Filtered lines are not captured or tallied either, so count() cannot see them.
    if (level < s.config.min_level) return;
    if (s.config.capture) capture_locked(s, level, frame, text, tool);
    if (!s.out->sinks().empty()) {
        std::string line = format_line(level, frame, text);
        s.out->log(to_spdlog(level), spdlog::string_view_t(line.data(), line.size()));
    }
}

}  // namespace

void write(Level level, std::string_view text) { write_line(level, text, false); }
void write_tool_line(Level level, std::string_view text) { write_line(level, text, true); }

void set_frame(std::uint64_t frame) { g_frame.store(frame, std::memory_order_relaxed); }

// Closes only the file output. Later lines still go to stderr and the capture if those are
// enabled, and a second call finds no file and returns.
void shutdown() {
    State& s = state();
    std::lock_guard lock(s.mutex);
    if (!s.file) return;
    s.file->flush();
    auto& sinks = s.out->sinks();
    // The logger shares ownership of the sink, so it must be removed here as well for the file to
    // close.
    std::erase(sinks, std::static_pointer_cast<spdlog::sinks::sink>(s.file));
    s.file.reset();
    s.config.file.clear();
}

// The span points straight into `lines` and the lock ends on return, so use it before another line
// is captured or the capture is cleared.
std::span<const Line> captured() {
    State& s = state();
    std::lock_guard lock(s.mutex);
    return window_locked(s);
}

// Tallied texts are counted since the last clear, including lines that have left the window; the
// fallback at the end sees only the window.
std::size_t count(std::string_view exact_text, Lines which) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    const std::string kept = kept_text(exact_text);
    auto it = s.counts.find(kept);
    if (it != s.counts.end()) return it->second.all - (which == Lines::game ? it->second.tool : 0);
    // While the table has room no text has been turned away, so one that is absent was never
    // captured.
    if (s.counts.size() < kCountedTexts) return 0;
    std::size_t n = 0;
    for (const Line& line : window_locked(s)) n += (which == Lines::all || !line.tool) && line.text == kept;
    return n;
}

// Searches the window only, and within the cut text of long lines. An empty fragment matches every
// line there.
std::size_t count_containing(std::string_view fragment, Lines which) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    std::size_t n = 0;
    for (const Line& line : window_locked(s))
        n += (which == Lines::all || !line.tool) && line.text.find(fragment) != std::string::npos;
    return n;
}

void clear_capture() {
    State& s = state();
    std::lock_guard lock(s.mutex);
    s.lines.clear();
    s.bytes = 0;
    s.counts.clear();
}

}  // namespace lifesim::log
