#include "activities/activity_classes.h"

#include "activities/inventory.h"
#include "activities/world_reactions.h"
#include "engine/registry.h"

namespace lifesim {

void register_activity_classes() {
    Registry& r = Registry::get();
    r.add<lvl>("lvl", &lvl::describe);
    r.add<inventory>("inventory", &inventory::describe);
    r.add<firstaidgive>("firstaidgive", &firstaidgive::describe);
    r.add<fuseplce>("fuseplce", &fuseplce::describe);
    r.add<bloodbowldrop>("bloodbowldrop", &bloodbowldrop::describe);
    r.add<lastmission>("lastmission", &lastmission::describe);
    r.add<itemson>("itemson", &itemson::describe);
    r.add<envchange>("envchange", &envchange::describe);
    r.add<changeenv>("changeenv", &changeenv::describe);
    r.add<fail>("fail", &fail::describe);
}

}  // namespace lifesim
