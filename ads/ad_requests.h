// How level code asks for advertisements without knowing the ad manager: the ad manager registers
// itself when it starts, and requests made while none has started are skipped.
#pragma once

namespace lifesim::ads {

class AdRequests {
public:
    virtual ~AdRequests() = default;
    virtual void showinterstialad() = 0;
};

// The started ad manager (or nullptr when it goes away). It must outlive its registration.
void set_started(AdRequests* manager);
AdRequests* started();

// Shows an interstitial through the started ad manager; nothing while none has started.
void showinterstialad();

}  // namespace lifesim::ads
