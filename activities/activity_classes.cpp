#include "activities/activity_classes.h"

namespace lifesim {

void register_activity_classes() {}

}  // namespace lifesim
