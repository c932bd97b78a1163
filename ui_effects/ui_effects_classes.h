// Registers the interface effects.
#pragma once

namespace lifesim {
void register_ui_effect_classes();
}
