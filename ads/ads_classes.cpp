#include "ads/ads_classes.h"

namespace lifesim {

void register_ads_classes() {}

}  // namespace lifesim
