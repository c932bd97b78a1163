// How level code asks for advertisements without knowing the ad manager: the ad manager registers
// itself when it starts, and requests made while none has started are skipped.
#pragma once

namespace lifesim::ads {

class AdRequests {
public:
    virtual ~AdRequests() = default;
    virtual void showinterstialad() = 0;
    virtual void Showbanerad() {}
    virtual void ShowVideoRewardAd() {}
};

// The started ad manager (or nullptr when it goes away). It must outlive its registration.
void set_started(AdRequests* manager);
AdRequests* started();

// Shows an interstitial through the started ad manager; nothing while none has started.
void showinterstialad();
// Loads the banner through the started ad manager; nothing while none has started.
void Showbanerad();
// Shows the rewarded video through the started ad manager; nothing while none has started.
void ShowVideoRewardAd();

}  // namespace lifesim::ads
