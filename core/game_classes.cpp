#include "core/game_classes.h"

#include "activities/activity_classes.h"
#include "ads/ads_classes.h"
#include "checkpoints/checkpoint_classes.h"
#include "core/core_classes.h"
#include "frontend/frontend_classes.h"
#include "ui_effects/ui_effects_classes.h"

namespace lifesim {

// Each subsystem adds its classes here as it lands; the order is the update order of the classes.
void register_game_classes() {
    register_core_classes();
    register_checkpoint_classes();
    register_activity_classes();
    register_frontend_classes();
    register_ads_classes();
    register_ui_effect_classes();
}

}  // namespace lifesim
