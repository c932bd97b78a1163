// The ad manager: owns the banner, the interstitial and the rewarded video, requests them when it
// starts and shows them when the game asks. Its object is persistent (the scene that holds it marks
// it so), so later scenes reach it through `instance` and the ads::* requests.
#pragma once

#include <string>

#include "ads/ad_requests.h"
#include "engine/ad_network.h"
#include "engine/behaviour.h"

namespace lifesim {

class admanager : public Behaviour, public ads::AdRequests {
public:
    static inline Ref<admanager> instance{"admanager.instance"};

    admanager();
    ~admanager() override;

    void RequestBAnner();
    void Showbanerad() override;
    void RequestInterstitial();
    void Requestrevardvideo();
    void showinterstialad() override;
    void ShowVideoRewardAd() override;

    void HandleOnAdLoaded(AdObject& sender, const AdEventArgs& args);
    void HandleOnAdFailedToLoad(AdObject& sender, const AdEventArgs& args);
    void HandleOnAdOpened(AdObject& sender, const AdEventArgs& args);
    void HandleOnAdClosed(AdObject& sender, const AdEventArgs& args);
    void HandleOnAdLeavingApplication(AdObject& sender, const AdEventArgs& args);

    void start() override;
    static void describe(ClassBuilder<admanager>& c);

private:
    // The publisher's identifiers, settings of the build (set by the constructor).
    std::string App_ID;
    std::string Interstitial_ID;
    std::string Banner_ID;
    std::string Video_AD_ID;

public:
    AdHandle<BannerView> bannerView;
    AdHandle<InterstitialAd> interstitial;
    AdHandle<RewardBasedVideoAd> rewardBasedVideo;

private:
    void attach_handlers(AdObject& ad);
};

}  // namespace lifesim
