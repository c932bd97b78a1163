#include "frontend/selectmode.h"

#include "engine/engine.h"
#include "engine/log.h"
#include "engine/registry.h"

#include "core/scene_names.h"

namespace lifesim {

void selectmode::start() {
    instance = this;
    speed = prefs().get_int(kDifficultyKey);
}

void selectmode::easy() {
    log::info("clicked");
    choose(kEasy);
}

void selectmode::medium() { choose(kMedium); }

void selectmode::difficult() { choose(kDifficult); }

void selectmode::choose(int32_t difficulty) {
    speed = difficulty;
    prefs().set_int(kDifficultyKey, difficulty);
    engine().scenes().load(kLoadingScene);
}

void selectmode::describe(ClassBuilder<selectmode>& c) {
    c.field("speed", &selectmode::speed)
        .op("easy", &selectmode::easy)
        .op("medium", &selectmode::medium)
        .op("difficult", &selectmode::difficult);
}

}  // namespace lifesim
