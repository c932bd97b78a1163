#include "app/front_end.h"

#include <ostream>

#include "app/runner.h"

namespace lifesim::app {

int run_windowed(Session& session, std::ostream& out, std::ostream& err) {
    err << "lifesim: the window front end is not built yet; running headless\n";
    return session.play(out, err);
}

}  // namespace lifesim::app
