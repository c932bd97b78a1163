// The debug log: one line per message, to stderr and/or a file, and an in-memory capture
// that tests and scenario expectations read.
//
// Every line is exactly "[<frame>] <level>: <text>", e.g. "[12] info: level clear", with
// the frame number last given to set_frame(). There are no timestamps, so the same run
// gives a byte-identical log file. All functions may be called from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace lifesim::log {

enum class Level { debug, info, warning, error };

// "debug", "info", "warning" or "error".
std::string_view level_name(Level level);

struct Config {
    bool to_stderr = true;
    std::string file;                // empty = no file; truncated when opened; missing folders are created
    Level min_level = Level::debug;  // lines below this go nowhere, not even to the capture
    bool capture = true;
};

// Replaces the current outputs (the default before any call is Config{}). Returns false
// when the file cannot be opened; then a line naming the file and the system's error goes
// to stderr (whatever to_stderr says) and the log goes on without a file.
bool configure(const Config& config);

// Writes one line. The file is flushed after every warning and error.
void write(Level level, std::string_view text);
// Writes one line of a test tool (the scenario runner) rather than of the game: it goes to every
// output and to the capture window as write() does, but count() and count_containing() leave it
// out when asked for Lines::game, so that expectations about the game's lines never see the
// tool's own.
void write_tool_line(Level level, std::string_view text);
inline void debug(std::string_view text) { write(Level::debug, text); }
inline void info(std::string_view text) { write(Level::info, text); }
inline void warning(std::string_view text) { write(Level::warning, text); }
inline void error(std::string_view text) { write(Level::error, text); }

// Frame number put in front of the lines written from now on.
void set_frame(std::uint64_t frame);

// Flushes and closes the file; later lines still go to stderr and the capture if enabled.
// Lines still buffered at a normal process exit are written even without this call.
void shutdown();

struct Line {
    Level level;
    std::uint64_t frame;
    std::string text;   // without the "[frame] level: " prefix
    bool tool = false;  // written by write_tool_line()
};

// Number of lines the capture keeps; older ones are dropped first.
inline constexpr std::size_t kCaptureLimit = 200'000;
// Text the capture holds: when it reaches twice this, the oldest lines are dropped down to it.
inline constexpr std::size_t kCaptureBytes = 32u << 20;
// Longest text the capture keeps of one line (longer ones are cut, as cut_for_message() does;
// the outputs still get the whole line).
inline constexpr std::size_t kCaptureLineBytes = 4096;
// Number of different texts count() keeps a running total for. Once that many are known, the
// lines of new texts are counted in the kept window only.
inline constexpr std::size_t kCountedTexts = 50'000;

// The most recent captured lines, oldest first. The span is invalidated by the next write,
// clear_capture() or configure(); do not hold it while other threads may write.
std::span<const Line> captured();

// Which lines a count looks at: every line, or only those not written by write_tool_line().
enum class Lines { all, game };

// Lines with exactly this text captured since the last clear, including those the
// kCaptureLimit window has already dropped (for texts beyond the first kCountedTexts different
// ones: the lines in the kept window). Texts longer than kCaptureLineBytes compare by their kept
// part.
std::size_t count(std::string_view exact_text, Lines which = Lines::all);

// Lines in the kept window whose text contains `fragment`.
std::size_t count_containing(std::string_view fragment, Lines which = Lines::all);

// Forgets the captured lines and the counts.
void clear_capture();

}  // namespace lifesim::log
