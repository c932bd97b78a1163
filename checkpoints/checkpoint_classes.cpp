#include "checkpoints/checkpoint_classes.h"

namespace lifesim {

void register_checkpoint_classes() {}

}  // namespace lifesim
