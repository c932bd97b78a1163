/*
 * Turns the argument list into Options in one pass from left to right, then checks the
 * combinations of flags that no single argument can reveal. The table of flags decides whether a
 * name is known and whether it takes a value; apply then converts the text and stores it, so a new
 * flag needs a place in both. Parsing stops at the first problem and returns its message, with the
 * options read up to there still in the result. Callers must therefore test the error before using
 * the options.
 */
#include "app/cli.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <set>
#include <string_view>

#include "engine/registry.h"

#include "app/text_util.h"

namespace lifesim::app {

namespace {

// Longest --seconds accepted, so that ceil(seconds × fps) always fits a frame counter.
constexpr double kMaxSeconds = 1e9;

// The whole text must be decimal digits: from_chars takes no leading space or plus sign, and no
// minus sign for an unsigned type. "12x" stops at the x and gives nothing, and
// 18446744073709551616 is reported as out of range instead of wrapping to 0.
std::optional<uint64_t> parse_u64(std::string_view s) {
    uint64_t v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || end != s.data() + s.size() || s.empty()) return std::nullopt;
    return v;
}

// Follows the same whole-text rule as parse_u64 but allows fractions and exponents, so "1e3" gives
// 1000. from_chars also reads "inf" and "nan", hence the finiteness test: NaN would slip through
// the range checks in apply, because comparing it with < or > is always false.
std::optional<double> parse_number(std::string_view s) {
    double v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || end != s.data() + s.size() || s.empty() || !std::isfinite(v))
        return std::nullopt;
    return v;
}

// The parser reads this row before apply sees the value. The hint is shown only when a value is
// missing or empty; a value of the wrong form gets its message from apply.
struct Flag {
    const char* name;
    bool takes_value;
    const char* value_hint;  // what the value must be, for "needs a value" messages
};

constexpr Flag kFlags[] = {
    {"--headless", false, ""},
    {"--scene", true, "a scene name"},
    {"--frames", true, "a whole number >= 0"},
    {"--seconds", true, "a number of seconds >= 0"},
    {"--fps", true, "a number from 1 to 1000"},
    {"--seed", true, "a whole number from 0 to 18446744073709551615"},
    {"--prefs", true, "a file name"},
    {"--log", true, "a file name"},
    {"--script", true, "a scenario file name"},
    {"--data", true, "a folder name"},
    {"--quiet", false, ""},
    {"--check", false, ""},
    {"--describe", false, ""},
    {"--help", false, ""},
    {"--level", true, "a level number >= 1"},
    {"--ads", true, "offline or test"},
    {"--screenshot", true, "a PNG file name"},
    {"--record", true, "a scenario file name to write"},
    {"--frame-stats", false, ""},
    {"--dev", false, ""},
};

const std::string kHelp = "--help";

const Flag* find_flag(std::string_view name) {
    for (const Flag& f : kFlags)
        if (name == f.name) return &f;
    return nullptr;
}

// Applies one flag with its value (empty for flags without one). Returns an error line or "".
std::string apply(Options& o, std::string_view name, const std::string& value) {
    auto bad = [&](const char* expected) {
        return std::string(name) + " expects " + expected + ", got " + in_quotes(value);
    };
    if (name == "--headless") {
        o.headless = true;
    } else if (name == "--scene") {
        o.scene = value;
    } else if (name == "--frames") {
        auto v = parse_u64(value);
        if (!v) return bad("a whole number >= 0");
        o.frames = *v;
    } else if (name == "--seconds") {
        auto v = parse_number(value);
        // At the largest values allowed, 1000000000 seconds at 1000 fps, the run is 10^12 frames,
        // which a 64-bit counter holds easily.
        if (!v || *v < 0 || *v > kMaxSeconds) return bad("a number of seconds from 0 to 1000000000");
        o.seconds = *v;
    } else if (name == "--fps") {
        auto v = parse_number(value);
        if (!v || *v < 1 || *v > 1000) return bad("a number from 1 to 1000");
        o.fps = *v;
    } else if (name == "--seed") {
        auto v = parse_u64(value);
        if (!v) return bad("a whole number from 0 to 18446744073709551615");
        o.seed = *v;
    } else if (name == "--prefs") {
        o.prefs_file = value;
    } else if (name == "--log") {
        o.log_file = value;
    } else if (name == "--script") {
        o.script = value;
    } else if (name == "--data") {
        o.data_dir = value;
    } else if (name == "--quiet") {
        o.quiet = true;
    } else if (name == "--dev") {
        o.dev = true;
    } else if (name == "--frame-stats") {
        o.frame_stats = true;
    } else if (name == "--check") {
        // The three action flags write the same field, so the last one would win.
        // parse_command_line refuses two of them together by looking at the names it has seen.
        o.action = Options::Action::check;
    } else if (name == "--describe") {
        o.action = Options::Action::describe;
    } else if (name == "--help") {
        o.action = Options::Action::help;
    } else if (name == "--level") {
        auto v = parse_u64(value);
        // The range is tested on the 64-bit value, before the cast below: 2147483648 is refused
        // here because it does not fit an int32_t.
        if (!v || *v < 1 || *v > uint64_t(std::numeric_limits<int32_t>::max()))
            return bad("a level number from 1 to 2147483647");
        o.level = int32_t(*v);
    } else if (name == "--ads") {
        if (value != "offline" && value != "test") return bad("offline or test");
        o.ads = value;
    } else if (name == "--screenshot") {
        o.screenshot = value;
    } else if (name == "--record") {
        o.record = value;
    }
    // A name without a branch above also ends here as a success, so a flag listed in kFlags but
    // not handled in this function would be accepted and do nothing.
    return {};
}

}  // namespace

ParseResult parse_command_line(std::span<const std::string> args) {
    ParseResult r;
    Options& o = r.options;
    // Holds names without their values, so --seed=1 and --seed 2 count as the same flag. The
    // action check at the end reads it too.
    std::set<std::string, std::less<>> seen;
    for (size_t i = 0; i < args.size(); ++i) {
        // Both sides of the choice are existing const strings, so the reference stays valid for
        // the whole iteration and nothing is copied.
        const std::string& arg = args[i] == "-h" ? kHelp : args[i];
        // At least one character must follow the two dashes, so a bare "--" is refused here, as
        // are words with a single dash other than -h.
        if (arg.size() < 3 || arg.compare(0, 2, "--") != 0) {
            r.error = "unexpected argument " + in_quotes(arg) + " (see lifesim --help)";
            return r;
        }
        // Without an equals sign eq is npos and the name is the whole argument. Only the first
        // sign splits: --prefs=a=b gives the name --prefs and the value a=b.
        size_t eq = arg.find('=');
        std::string_view name = std::string_view(arg).substr(0, eq);
        const Flag* flag = find_flag(name);
        if (!flag) {
            std::vector<std::string> names;
            for (const Flag& f : kFlags) names.emplace_back(f.name);
            std::vector<std::string> near = closest_names(name, names);
            r.error = "unknown flag " + in_quotes(name) +
                      (near.empty() ? std::string() : "; did you mean " + join(near, true) + "?") +
                      " (see lifesim --help)";
            return r;
        }
        // The alias is already replaced at this point, so -h followed by --help is reported as
        // given twice.
        if (!seen.insert(std::string(name)).second) {
            r.error = std::string(name) + " is given twice";
            return r;
        }
        std::string value;
        if (!flag->takes_value) {
            // Even an empty value is refused: --quiet= has an equals sign and ends here.
            if (eq != std::string::npos) {
                r.error = std::string(name) + " takes no value, got " + in_quotes(arg.substr(eq + 1));
                return r;
            }
        } else if (eq != std::string::npos) {
            value = arg.substr(eq + 1);
        } else if (i + 1 < args.size() && args[i + 1].compare(0, 2, "--") != 0) {
            // Stepping i keeps the loop from reading the value as a flag. A next argument that
            // starts with two dashes is not taken, so "--scene --quiet" reports a missing value,
            // while "--seconds -5" gets as far as the range check. A value that does start with
            // two dashes has to be written with an equals sign.
            value = args[++i];
        } else {
            r.error = std::string(name) + " needs a value (" + flag->value_hint + ")";
            return r;
        }
        // Catches both --log= and an empty next argument. An empty string means "not given" for
        // the file options, so letting it through would silently drop the flag.
        if (flag->takes_value && value.empty()) {
            r.error = std::string(name) + " needs a value (" + flag->value_hint + "), got an empty one";
            return r;
        }
        if (std::string e = apply(o, name, value); !e.empty()) {
            r.error = std::move(e);
            return r;
        }
    }
    // The combinations are checked after the loop so that the order of the flags does not matter.
    // Both limits are optionals, so --frames 0 counts as given.
    if (o.frames && o.seconds) {
        r.error = "--frames and --seconds cannot be given together";
        return r;
    }
    if (o.headless && !o.screenshot.empty()) {
        r.error = "--screenshot needs the window, not --headless";
        return r;
    }
    if (o.headless && o.frame_stats) {
        r.error = "--frame-stats needs the window, not --headless";
        return r;
    }
    int actions = int(seen.count("--check")) + int(seen.count("--describe")) + int(seen.count("--help"));
    if (actions > 1) {
        r.error = "--check, --describe and --help cannot be combined";
        return r;
    }
    return r;
}

// The ranges and defaults in this text are written by hand, so a change to Options, kFlags or
// apply has to be repeated here.
std::string usage_text() {
    return R"(usage: lifesim [flags]

Runs the game in a window (F11 full screen, F1 developer inspector), or without one with --headless.

  --headless        run without a window or audio device
  --scene NAME      first scene, one of the shipped scenes (default: Splash, which opens Menu)
  --frames N        stop after N frames and exit 0
  --seconds S       stop after S seconds of game time (ceil(S x fps) frames) and exit 0
                    (without --frames or --seconds the game runs until it quits or the scenario ends)
  --fps F           frames per second of game time, 1..1000 (default: 60)
  --seed N          seed of the random source, 0..18446744073709551615 (default: 1)
  --prefs FILE      preferences file (default: $LIFESIM_PREFS, else the user's data folder);
                    "memory" keeps preferences in memory only; a folder, a device, a FIFO, a
                    file that cannot be read or is not JSON is refused (exit 2)
  --log FILE        also write the log to FILE (not one of the run's inputs: the scenario, the
                    preferences file or its backup, a scene or template file)
  --quiet           no log on stderr
  --script FILE     run a scenario (see docs/scenarios.md); exit 0 when it passes, 1 when it fails
  --data DIR        folder holding the scene files (default: the build's scenes folder)
  --level N         store level N in the preference "key" before the first frame
  --ads NETWORK     the ad network: offline (every ad fails to load) or test (placeholder ads
                    that load after a second); default: the build's LIFESIM_AD_NETWORK
  --screenshot FILE write the last drawn frame to FILE (PNG) when the run ends; frames then
                    advance by the fixed 1/fps step so the picture is the same on every run
  --record FILE     write the session as a scenario that replays it headless: key presses and taps,
                    axes, button clicks and scene loads with the frames between them; frames then
                    advance by the fixed 1/fps step (see docs/scenarios.md)
  --frame-stats     when the run ends, print the window's frame times: the median, 90th and 99th
                    percentile and longest frame, and the median drawing and buffer swap times
  --dev             a developer run: in a level the digit keys 0 and 1 lose and win it
                    (scenarios are developer runs too)
  --check           validate every shipped scene and template, then exit (1 on errors)
  --describe        print every registered class with its fields and operations as JSON, then exit
  --help, -h        print this text

Flags may also be written --flag=value. Exit codes: 0 success, 1 a failed scenario or check,
2 a bad command line or a malformed scenario.
)";
}

}  // namespace lifesim::app
