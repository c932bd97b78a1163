/*
 * Shows a level button's popup only after the two tests that levelmanager::setLevel() makes, first
 * the lock and then the content; a refused press changes nothing.
 */
#include "frontend/levelpopup.h"

#include "engine/engine.h"
#include "engine/registry.h"

#include "frontend/level_catalog.h"
#include "frontend/levelmanager.h"

namespace lifesim {

void levelpopup::open() {
    if (levelNo > prefs().get_int(levelmanager::kOpenLevelKey)) return;  // still locked
    if (!level_catalog::is_playable(levelNo)) return;                  // no content yet
    popup->set_active(true);
}

void levelpopup::describe(ClassBuilder<levelpopup>& c) {
    c.field("levelNo", &levelpopup::levelNo).field("popup", &levelpopup::popup).op("open", &levelpopup::open);
}

}  // namespace lifesim
