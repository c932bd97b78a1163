/*
 * Adds the two ads classes to the shared registry, each with its own describe function.
 */
#include "ads/ads_classes.h"

#include "ads/admanager.h"
#include "ads/share.h"
#include "engine/registry.h"

namespace lifesim {

void register_ads_classes() {
    Registry& r = Registry::get();
    r.add<admanager>("admanager", &admanager::describe);
    r.add<share>("share", &share::describe);
}

}  // namespace lifesim
