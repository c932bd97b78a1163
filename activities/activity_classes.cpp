#include "activities/activity_classes.h"

#include "activities/world_reactions.h"
#include "engine/registry.h"

namespace lifesim {

void register_activity_classes() {
    Registry& r = Registry::get();
    r.add<lvl>("lvl", &lvl::describe);
}

}  // namespace lifesim
