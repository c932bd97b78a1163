#include "frontend/frontend_classes.h"

namespace lifesim {

void register_frontend_classes() {}

}  // namespace lifesim
