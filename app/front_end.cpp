/*
 * Plays a prepared session in a window and returns the exit code. The window is opened first and
 * handed to the engine as its platform, and only then is the session played. Frame times and the
 * screenshot are read from the window afterwards, while it still exists.
 */
#include "app/front_end.h"

#include <cstdio>
#include <ostream>
#include <string>

#include "app/runner.h"
#include "app/text_util.h"
#include "core/app_pause.h"
#include "engine/engine.h"
#include "engine/window.h"

namespace lifesim::app {

std::string frame_stats_line(const FrameStats& s) {
    char line[256];
    std::snprintf(line, sizeof line,
                  "frame stats: %zu frames, median %.2f ms (%.1f fps), p90 %.2f ms, p99 %.2f ms, max %.2f ms; "
                  "drawing %.2f ms, swap %.2f ms, process CPU %.2f ms (medians)\n",
                  s.frames, s.frame_median, s.median_fps(), s.frame_p90, s.frame_p99, s.frame_max, s.render_median,
                  s.swap_median, s.cpu_median);
    return line;
}

int run_windowed(Session& session, std::ostream& out, std::ostream& err) {
    const Options& o = session.options();
    WindowConfig config;
    // A screenshot is taken of a reproducible frame: frames advance by the fixed 1/fps step.
    config.keep_frames = !o.screenshot.empty();
    // A recorded session replays headless with the same result only if its frames were fixed too.
    config.fixed_step = !o.screenshot.empty() || !o.record.empty();
    config.frame_stats = o.frame_stats;
    std::string error;
    std::unique_ptr<WindowPlatform> window = WindowPlatform::open(session.engine(), config, error);
    if (!window) {
        err << "lifesim: " << error << "; use --headless, or run under xvfb-run\n";
        return 1;
    }
    // The engine gets a plain pointer while this function keeps ownership. The window is destroyed
    // on return, so the engine must not use it after that.
    session.engine().set_platform(window.get());
    register_app_pause_listener(session.engine());
    int code = session.play(out, err);
    if (o.frame_stats) out << frame_stats_line(window->frame_stats());
    if (!o.screenshot.empty()) {
        if (!window->write_screenshot(o.screenshot, error)) {
            err << "lifesim: --screenshot " << in_quotes(o.screenshot) << ": " << error << "\n";
            // A failed screenshot turns success into 1 but does not replace a failure code from
            // the session.
            if (code == 0) code = 1;
        }
    }
    return code;
}

}  // namespace lifesim::app
