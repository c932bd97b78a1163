/*
 * Enters the gradient effect and its direction enum in the registry by name.
 */
#include "ui_effects/ui_effects_classes.h"

#include "engine/registry.h"
#include "ui_effects/cs_gradient.h"

namespace lifesim {

void register_ui_effect_classes() {
    Registry& r = Registry::get();
    // These numbers must match the enumerators of CsGradient::Type.
    r.enumeration<CsGradient::Type>("CsGradient.Type", {{"Vertical", 0}, {"Horizontal", 1}});
    r.add<CsGradient>("CsGradient", &CsGradient::describe);
}

}  // namespace lifesim
