#include "activities/activity_classes.h"

#include "activities/vehicle_tasks.h"
#include "activities/world_reactions.h"
#include "engine/registry.h"

namespace lifesim {

void register_activity_classes() {
    Registry& r = Registry::get();
    r.add<lvl>("lvl", &lvl::describe);
    r.add<Bullet>("Bullet", &Bullet::describe);
    r.add<elevator>("elevator", &elevator::describe);
    r.add<playerdetection>("playerdetection", &playerdetection::describe);

    // Vehicle tasks. The parking spot's frame step runs after the damage bar's (a wrecked truck
    // empties the parking bar before the spot reads it).
    r.add<parkhere>("parkhere", &parkhere::describe);
    r.add<truckhealth>("truckhealth", &truckhealth::describe);
    r.add<parkhere1>("parkhere1", &parkhere1::describe);
    r.add<truckload>("truckload", &truckload::describe);
    r.add<collisionchase>("collisionchase", &collisionchase::describe);
    r.add<RaceDestination>("RaceDestination", &RaceDestination::describe);
    r.add<rigi>("rigi", &rigi::describe);
    r.add<carstop>("carstop", &carstop::describe);
    r.add<cardrag>("cardrag", &cardrag::describe);
    r.add<drag0>("drag0", &drag0::describe);
    r.add<balon>("balon", &balon::describe);
    r.add<tyrebrust>("tyrebrust", &tyrebrust::describe);
    r.add<fuel>("fuel", &fuel::describe);
    r.add<fuelbar>("fuelbar", &fuelbar::describe);
    r.add<nextvehiclesc>("nextvehiclesc", &nextvehiclesc::describe);
}

}  // namespace lifesim
