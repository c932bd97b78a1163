#include "core/core_classes.h"

namespace lifesim {

void register_core_classes() {}

}  // namespace lifesim
