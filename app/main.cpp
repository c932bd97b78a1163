#include "engine/engine.h"
#include "engine/log.h"
#include "core/game_classes.h"

int main() {
    lifesim::register_game_classes();
    lifesim::Engine e({.prefs_file = "memory"});
    e.scenes().load_now("Menu");
    for (int i = 0; i < 60; ++i) e.run_frame();
}
