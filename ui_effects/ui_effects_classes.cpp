#include "ui_effects/ui_effects_classes.h"

namespace lifesim {

void register_ui_effect_classes() {}

}  // namespace lifesim
