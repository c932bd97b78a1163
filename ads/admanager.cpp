/*
 * Drives three kinds of advertisement through the ad network and logs what the network reports
 * back. Starting publishes the object both as `instance` and as the target of the ads::* requests,
 * initialises the network, then creates and loads each ad. The show methods dereference handles
 * that the request methods fill, so a request has to come first. The identifiers are compiled in,
 * and a build without them stops at the #error.
 */
#include "ads/admanager.h"

#include "engine/log.h"
#include "engine/registry.h"

#if !defined(LIFESIM_AD_APP_ID) || !defined(LIFESIM_AD_INTERSTITIAL_ID) || !defined(LIFESIM_AD_BANNER_ID) || \
    !defined(LIFESIM_AD_VIDEO_ID)
#error "the ad identifiers are build settings: configure with CMake (LIFESIM_AD_* cache variables)"
#endif

namespace lifesim {

admanager::admanager()
    : App_ID(LIFESIM_AD_APP_ID),
      Interstitial_ID(LIFESIM_AD_INTERSTITIAL_ID),
      Banner_ID(LIFESIM_AD_BANNER_ID),
      Video_AD_ID(LIFESIM_AD_VIDEO_ID) {}

// The ad objects may live on (a pending answer holds them), but requests must no longer reach a
// destroyed manager.
admanager::~admanager() {
    // The comparison keeps a manager that is being destroyed from unregistering another one that
    // has registered since.
    if (ads::started() == this) ads::set_started(nullptr);
}

void admanager::start() {
    instance = this;
    ads::set_started(this);
    initialize_ad_network(App_ID);
    RequestBAnner();
    // Has to follow RequestBAnner, which creates the view that this call loads.
    Showbanerad();
    RequestInterstitial();
    Requestrevardvideo();
    showinterstialad();
}

// Called before load_ad for the banner and the interstitial, so the handlers are in place when the
// answer arrives.
void admanager::attach_handlers(AdObject& ad) {
    ad.on_loaded.add(this, &admanager::HandleOnAdLoaded);
    ad.on_failed_to_load.add(this, &admanager::HandleOnAdFailedToLoad);
    ad.on_opening.add(this, &admanager::HandleOnAdOpened);
    ad.on_closed.add(this, &admanager::HandleOnAdClosed);
    ad.on_leaving_application.add(this, &admanager::HandleOnAdLeavingApplication);
}

void admanager::RequestBAnner() {
    bannerView = BannerView::create(Banner_ID, AdSize::SmartBanner, AdPosition::Top);
    attach_handlers(*bannerView);
}

// Starts a load on the existing view; there is no separate show step or loaded check as with the
// other two ads.
void admanager::Showbanerad() { bannerView->load_ad(AdRequest::default_request()); }

// Each call replaces the handle with a new ad, which must finish loading before showinterstialad
// has an effect.
void admanager::RequestInterstitial() {
    interstitial = InterstitialAd::create(Interstitial_ID);
    attach_handlers(*interstitial);
    interstitial->load_ad(AdRequest::default_request());
}

void admanager::Requestrevardvideo() {
    // Uses the shared instance, so the identifier goes in with the load and not at creation.
    rewardBasedVideo = RewardBasedVideoAd::instance();
    rewardBasedVideo->load_ad(AdRequest::default_request(), Video_AD_ID);
}

void admanager::showinterstialad() {
    // An ad that is not loaded yet is skipped: the request is neither queued nor repeated.
    if (interstitial->is_loaded()) interstitial->show();
}

void admanager::ShowVideoRewardAd() {
    if (rewardBasedVideo->is_loaded()) rewardBasedVideo->show();
}

void admanager::HandleOnAdLoaded(AdObject&, const AdEventArgs&) { log::info("HandleAdLoaded event received"); }

void admanager::HandleOnAdFailedToLoad(AdObject&, const AdEventArgs& args) {
    log::info("HandleFailedToReceiveAd event received with message: " + args.message);
}

void admanager::HandleOnAdOpened(AdObject&, const AdEventArgs&) { log::info("HandleAdOpened event received"); }

void admanager::HandleOnAdClosed(AdObject&, const AdEventArgs&) { log::info("HandleAdClosed event received"); }

void admanager::HandleOnAdLeavingApplication(AdObject&, const AdEventArgs&) {
    log::info("HandleAdLeavingApplication event received");
}

// Being a member, this can register the private identifiers too.
void admanager::describe(ClassBuilder<admanager>& c) {
    c.state("App_ID", &admanager::App_ID)
        .state("Interstitial_ID", &admanager::Interstitial_ID)
        .state("Banner_ID", &admanager::Banner_ID)
        .state("Video_AD_ID", &admanager::Video_AD_ID)
        .state("bannerView", &admanager::bannerView)
        .state("interstitial", &admanager::interstitial)
        .state("rewardBasedVideo", &admanager::rewardBasedVideo)
        .op("RequestBAnner", &admanager::RequestBAnner)
        .op("Showbanerad", &admanager::Showbanerad)
        .op("RequestInterstitial", &admanager::RequestInterstitial)
        .op("Requestrevardvideo", &admanager::Requestrevardvideo)
        .op("showinterstialad", &admanager::showinterstialad)
        .op("ShowVideoRewardAd", &admanager::ShowVideoRewardAd);
}

}  // namespace lifesim
