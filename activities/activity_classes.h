// Registers the level activities.
#pragma once

namespace lifesim {
void register_activity_classes();
}
