// Registers the ad manager and sharing.
#pragma once

namespace lifesim {
void register_ads_classes();
}
