#include "core/app_pause.h"

#include <string>

#include "core/game_manager.h"
#include "engine/engine.h"
#include "engine/handle.h"
#include "engine/log.h"

namespace lifesim {

void register_app_pause_listener(Engine& engine) {
    engine.add_app_pause_listener([](bool paused) {
        // Only a level being played pauses; the menus and a level not yet started have nothing to
        // pause. Coming back leaves the pause popup up until the player resumes.
        if (!paused) return;
        GameManager* gm = GameManager::Instance.try_get();
        if (!gm || !gm->gamestart) return;
        try {
            gm->OnPause();
        } catch (const MissingReference& e) {
            log::error(std::string("application pause: ") + e.what());
        }
    });
}

}  // namespace lifesim
