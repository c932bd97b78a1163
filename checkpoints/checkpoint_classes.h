// Registers the checkpoint chain and the event and look-at cameras.
#pragma once

namespace lifesim {
void register_checkpoint_classes();
}
