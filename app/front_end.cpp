#include "app/front_end.h"

#include <ostream>
#include <string>

#include "app/runner.h"
#include "app/text_util.h"
#include "core/app_pause.h"
#include "engine/engine.h"
#include "engine/window.h"

namespace lifesim::app {

int run_windowed(Session& session, std::ostream& out, std::ostream& err) {
    const Options& o = session.options();
    WindowConfig config;
    // A screenshot is taken of a reproducible frame: frames advance by the fixed 1/fps step.
    config.keep_frames = !o.screenshot.empty();
    // A recorded session replays headless with the same result only if its frames were fixed too.
    config.fixed_step = !o.screenshot.empty() || !o.record.empty();
    std::string error;
    std::unique_ptr<WindowPlatform> window = WindowPlatform::open(session.engine(), config, error);
    if (!window) {
        err << "lifesim: " << error << "; use --headless, or run under xvfb-run\n";
        return 1;
    }
    session.engine().set_platform(window.get());
    register_app_pause_listener(session.engine());
    int code = session.play(out, err);
    if (!o.screenshot.empty()) {
        if (!window->write_screenshot(o.screenshot, error)) {
            err << "lifesim: --screenshot " << in_quotes(o.screenshot) << ": " << error << "\n";
            if (code == 0) code = 1;
        }
    }
    return code;
}

}  // namespace lifesim::app
