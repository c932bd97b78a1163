/*
 * Carries one command line from parsing to an exit code. run_cli() refuses bad options, faulty
 * class registrations and a log or preferences file that names one of the run's inputs, then sets
 * up the log and either checks the scenes or plays a Session. There prepare() builds the engine
 * and settles the scene name and scenario, and play() loads the scene and runs frames through a
 * FrameClock, alone or driven by a ScenarioRunner. The order matters: classes are registered
 * before they are described or used, and files are compared before the log is opened, which
 * empties it.
 */
#include "app/runner.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <ostream>

#include "engine/ad_network.h"
#include "engine/engine.h"
#include "engine/engine_classes.h"
#include "engine/log.h"
#include "engine/prefs.h"
#include "engine/registry.h"
#include "engine/scene_check.h"
#include "engine/text_form.h"

#include "app/front_end.h"
#include "app/recorder.h"
#include "app/scenario_runner.h"
#include "app/text_util.h"
#include "core/game_classes.h"

namespace lifesim::app {

namespace {

// Whether the log file can be written (its folder is created as the log would); `reason` says why not.
bool log_file_writable(const std::string& file, std::string& reason) {
    std::error_code ec;
    std::filesystem::path parent = std::filesystem::path(file).parent_path();
    // A folder that cannot be created is not reported here: the fopen() below then fails and gives
    // the reason.
    if (!parent.empty()) std::filesystem::create_directories(parent, ec);
    // Appending leaves an existing file as it is; the log truncates it when it opens it.
    std::FILE* f = std::fopen(file.c_str(), "ab");
    if (!f) {
        reason = std::strerror(errno);
        return false;
    }
    std::fclose(f);
    return true;
}

// When `file` names one of the run's other inputs (the scenario, the preferences file or its
// backup when `prefs` is given, a scene or template file), what that input is; else "". Used for
// the files the run writes: the log (emptied when it is opened, before the inputs are read) and the
// preferences (replaced on every save).
std::string names_an_input(const std::filesystem::path& file, const Options& o,
                           const std::filesystem::path& prefs) {
    namespace fs = std::filesystem;
    // Made absolute first, because weakly_canonical() can leave a relative path relative when none
    // of it exists, and it would then not match the absolute form of the same file.
    auto canonical = [](const fs::path& p) {
        std::error_code e;
        fs::path a = fs::absolute(p, e);
        return fs::weakly_canonical(a, e);
    };
    const fs::path target = canonical(file);
    auto same = [&](const fs::path& p) {
        std::error_code e;
        if (p.empty()) return false;
        // Two existing files are compared by identity, so a link under another name still matches.
        // When either is missing, as a backup not yet written may be, only the normalised paths
        // can be compared.
        if (fs::exists(target, e) && fs::exists(p, e)) return fs::equivalent(target, p, e);
        return canonical(p) == target;
    };
    if (same(o.script)) return "the scenario";
    if (!prefs.empty()) {
        if (same(prefs)) return "the preferences file";
        fs::path bak = prefs;
        bak += ".bak";
        if (same(bak)) return "the preferences backup";
    }
    const fs::path data = canonical(o.data_dir.empty() ? Engine::default_data_dir() : fs::path(o.data_dir));
    // Judged by place and extension alone: any .json directly in the data folder or its templates
    // folder counts, whether or not it exists yet.
    if (target.extension() == ".json" &&
        (target.parent_path() == data || target.parent_path() == data / "templates"))
        return "a scene file";
    return {};
}

// A scene name as a shell argument ("Scene-Mobile 1" needs quotes).
std::string quoted_arg(const std::string& s) {
    return s.find_first_of(" '\"") == std::string::npos ? s : "'" + s + "'";
}

EngineConfig engine_config(const Options& o) {
    EngineConfig cfg;
    // The time step is fixed by the options and not measured: 60 fps gives 1/60, about 0.0167
    // seconds a frame.
    cfg.frame_delta = float(1.0 / o.fps);
    cfg.seed = o.seed;
    cfg.prefs_file = o.prefs_file;
    cfg.data_dir = o.data_dir;
    // The developer shortcuts are for developer runs only: --dev, or a scenario.
    cfg.developer = o.dev || !o.script.empty();
    return cfg;
}

int run_check(const Options& o, std::ostream& out, std::ostream& err) {
    EngineConfig cfg = engine_config(o);
    cfg.prefs_file = "memory";  // checking scenes never touches the player's preferences
    Engine engine(cfg);
    std::vector<LoadError> errors;
    std::vector<WiringProblem> wiring;
    engine.scenes().check_all(errors, &wiring);
    for (const LoadError& e : errors) err << e.text() << "\n";
    size_t wiring_errors = 0, warnings = 0;
    for (const WiringProblem& p : wiring) {
        err << p.text() << "\n";
        // The conditional yields the counter itself, so the increment raises whichever of the two
        // was chosen.
        ++(p.error ? wiring_errors : warnings);
    }
    // Warnings stay out of the total and never fail the check: 2 load errors, 1 wiring error and 3
    // warnings print "3 errors, 3 warnings" and return 1, while 3 warnings alone return 0.
    const size_t total = errors.size() + wiring_errors;
    auto count = [](size_t n, const char* one, const char* many) {
        return std::to_string(n) + " " + (n == 1 ? one : many);
    };
    if (total > 0) {
        err << count(total, "error", "errors");
        if (warnings) err << ", " << count(warnings, "warning", "warnings");
        err << "\n";
        return 1;
    }
    if (warnings) err << count(warnings, "warning", "warnings") << "\n";
    out << "all scenes valid\n";
    return 0;
}

}  // namespace

int run_cli(std::span<const std::string> args, std::ostream& out, std::ostream& err) {
    ParseResult parsed = parse_command_line(args);
    if (!parsed.ok()) {
        err << "lifesim: " << parsed.error << "\n";
        return 2;
    }
    const Options& o = parsed.options;
    // Answered before registration, so a registration problem cannot keep the help from being
    // shown.
    if (o.action == Options::Action::help) {
        out << usage_text();
        return 0;
    }

    // Engine classes first: they update before the game's. Registering again is harmless.
    register_engine_classes();
    register_game_classes();
    // A registration mistake would make scenes fail in confusing ways later: refuse to start.
    if (const auto& problems = Registry::get().problems(); !problems.empty()) {
        for (const std::string& p : problems) err << "lifesim: " << p << "\n";
        return 1;
    }

    if (o.action == Options::Action::describe) {
        out << Registry::get().describe_all().dump(2) << "\n";
        return 0;
    }
    if (std::error_code ec; !o.data_dir.empty() && !std::filesystem::is_directory(o.data_dir, ec)) {
        err << "lifesim: --data expects a folder of scene files, got " << in_quotes(o.data_dir) << " ("
            << (std::filesystem::exists(o.data_dir, ec) ? "it is a file, not a folder" : "no such folder")
            << ")\n";
        return 2;
    }
    // The preferences file must be one the game may read and replace; --check never opens it.
    std::filesystem::path prefs_path;
    // With "memory" prefs_path stays empty, which also makes the log check below skip the
    // preferences file and its backup.
    if (o.action == Options::Action::run && o.prefs_file != "memory") {
        prefs_path = o.prefs_file.empty() ? Prefs::default_path() : std::filesystem::path(o.prefs_file);
        std::string why = Prefs::check_file(prefs_path);
        // No preferences path is passed, as the file would otherwise match itself. A clash with an
        // input replaces the reason from check_file().
        if (std::string input = names_an_input(prefs_path, o, {}); !input.empty())
            why = "it is " + input + " of this run";
        if (!why.empty()) {
            err << "lifesim: " << (o.prefs_file.empty() ? "the preferences file " : "--prefs cannot use ")
                << in_quotes(prefs_path.string()) << ": " << why << "\n";
            return 2;
        }
    }
    if (!o.log_file.empty()) {
        if (std::string input = names_an_input(o.log_file, o, prefs_path); !input.empty()) {
            err << "lifesim: --log " << in_quotes(o.log_file) << " is " << input
                << " of this run; the log would overwrite it\n";
            return 2;
        }
    }
    // Comes after the comparison with the inputs because the probe already touches the disk: it
    // creates the file and its folder when they are missing.
    if (std::string reason; !o.log_file.empty() && !log_file_writable(o.log_file, reason)) {
        err << "lifesim: --log cannot write " << in_quotes(o.log_file) << ": " << reason << "\n";
        return 2;
    }
    log::configure(
        {.to_stderr = !o.quiet, .file = o.log_file, .min_level = log::Level::debug, .capture = true});
    // The log is process-wide, so lines and the frame number of an earlier run in the same process
    // are cleared before this one starts.
    log::clear_capture();
    log::set_frame(0);
    set_ad_network(ad_network_from_name(o.ads).value_or(default_ad_network()));

    int code = 0;
    if (o.action == Options::Action::check) {
        code = run_check(o, out, err);
    } else {
        // The session lives only in this block: its engine is destroyed before log::shutdown(), so
        // anything logged during teardown still has a configured log.
        Session session(o);
        code = session.prepare(err);
        if (code == 0) code = o.headless ? session.play(out, err) : run_windowed(session, out, err);
    }
    log::shutdown();
    return code;
}

Session::Session(Options options) : options_(std::move(options)) {}
// Defined here, where Engine is a complete type; the header only declares it, and unique_ptr needs
// the full type to delete it.
Session::~Session() = default;

int Session::prepare(std::ostream& err) {
    engine_ = std::make_unique<Engine>(engine_config(options_));
    SceneManager& scenes = engine_->scenes();
    if (!scenes.is_shipped(options_.scene)) {
        std::vector<std::string> near = closest_names(options_.scene, scenes.shipped());
        err << "lifesim: unknown scene " << in_quotes(options_.scene) << " ("
            << (scenes.shipped().empty() ? "no scenes are shipped in " + scenes.data_dir().string()
                                         : "shipped scenes: " + join(scenes.shipped()))
            << ")" << (near.empty() ? std::string() : "; did you mean " + join(near, true) + "?") << "\n";
        return 2;
    }
    if (!options_.script.empty()) {
        std::vector<std::string> errors;
        // The shipped scene names go along so that a step naming an unknown scene is refused now,
        // before any frame runs.
        if (!Scenario::load(options_.script, scenes.shipped(), scenario_, errors)) {
            for (auto& e : errors) err << e << "\n";
            return 2;
        }
    }
    return 0;
}

int Session::play(std::ostream& out, std::ostream& err) {
    const Options& o = options_;
    Engine& engine = *engine_;
    // Stored before the scene loads, so code that runs during loading already finds the level in
    // the preferences.
    if (o.level) engine.prefs().set_int("key", *o.level);
    if (!engine.scenes().load_now(o.scene)) {
        err << "lifesim: scene " << in_quotes(o.scene)
            << " could not be loaded (its errors are in the log)\n";
        return 1;
    }

    std::optional<uint64_t> limit;
    std::string limit_text;
    // The frame count wins when both limits are given; with neither, limit stays empty and the
    // clock gets no frame limit.
    if (o.frames) {
        limit = *o.frames;
        limit_text = "--frames " + std::to_string(*o.frames);
    } else if (o.seconds) {
        limit = frames_for_seconds(*o.seconds, o.fps);
        limit_text = "--seconds " + float_text(float(*o.seconds));
    }
    FrameClock clock(engine, limit, limit_text);

    // Built after the first scene is loaded, because the recorder takes the active scene, the
    // frame number and the preferences as its starting point.
    std::unique_ptr<SessionRecorder> recorder;
    if (!o.record.empty()) {
        // The replay keeps its preferences in memory and gets the session's from the recording's
        // first step. That covers --level as well, which is already stored in them and so is not
        // repeated here.
        std::string replay =
            "--headless --prefs memory --scene " + quoted_arg(o.scene) + " --seed " + std::to_string(o.seed);
        if (o.fps != 60) replay += " --fps " + float_text(float(o.fps));
        recorder = std::make_unique<SessionRecorder>(engine, replay);
    }
    int code = 0;
    if (!o.script.empty()) {
        ScenarioRunner runner(scenario_, engine, clock, o.fps, recorder.get());
        code = runner.run(out).exit_code();
    } else {
        // The loop needs no body: advance() does the work and returns false when the run is over.
        while (clock.advance()) {
        }
    }
    // Written even when the scenario failed. A write error turns success into 1 but leaves a
    // failure code from the run as it is.
    if (recorder) {
        std::string error;
        if (!recorder->write(o.record, error)) {
            err << "lifesim: --record cannot write " << in_quotes(o.record) << ": " << error << "\n";
            if (code == 0) code = 1;
        }
    }
    return code;
}

}  // namespace lifesim::app
