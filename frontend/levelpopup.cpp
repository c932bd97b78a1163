#include "frontend/levelpopup.h"

#include "engine/engine.h"
#include "engine/registry.h"

#include "frontend/levelmanager.h"

namespace lifesim {

void levelpopup::open() {
    if (levelNo > prefs().get_int(levelmanager::kOpenLevelKey)) return;  // still locked
    popup->set_active(true);
}

void levelpopup::describe(ClassBuilder<levelpopup>& c) {
    c.field("levelNo", &levelpopup::levelNo).field("popup", &levelpopup::popup).op("open", &levelpopup::open);
}

}  // namespace lifesim
