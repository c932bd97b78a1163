// The ad manager on both ad networks: what it logs, what it shows and when, and its life across scenes.
#include <gtest/gtest.h>

#include <cmath>

#include "ads/ad_requests.h"
#include "ads/admanager.h"
#include "core/game_classes.h"
#include "core/game_manager.h"
#include "engine/ad_network.h"
#include "engine/ui.h"
#include "engine/ui_layout.h"
#include "support/engine_fixture.h"

namespace lifesim {
namespace {

constexpr const char* kLoaded = "HandleAdLoaded event received";
constexpr const char* kNoNetwork = "HandleFailedToReceiveAd event received with message: no network";
constexpr const char* kOpened = "HandleAdOpened event received";
constexpr const char* kClosed = "HandleAdClosed event received";
constexpr const char* kLeaving = "HandleAdLeavingApplication event received";

class AdManagerTest : public test::EngineTest {
protected:
    AdManagerTest() { register_game_classes(); }
    ~AdManagerTest() override { set_ad_network(default_ad_network()); }

    // An ad manager on a persistent object, started.
    admanager& start_manager(AdNetworkKind network, const char* name = "Ads") {
        set_ad_network(network);
        GameObject& o = w().create(name);
        o.set_persistent(true);
        admanager& m = o.add_component<admanager>();
        frames(1);
        return m;
    }
    void run_seconds(float s) { frames(int(std::ceil(s * 60))); }
    static size_t ad_lines() { return log::count_containing("event received"); }
    static const char* open_kind() {
        auto open = ad_screen().open;
        if (open.empty()) return "none";
        return open.back()->kind() == AdObject::Kind::interstitial ? "interstitial" : "video";
    }
    Button& close_button() { return w().find("AdNetwork/Interstitial/Close")->get_component<Button>().get(); }
};

// Without a network the banner and the interstitial each fail once, a second after their loads and
// while the game is paused too; the rewarded video fails without a word; nothing is ever shown.
TEST_F(AdManagerTest, OfflineNetworkLogsOneFailurePerHandledAdAndShowsNothing) {
    admanager& m = start_manager(AdNetworkKind::offline);
    EXPECT_EQ(admanager::instance.try_get(), &m);
    EXPECT_EQ(ad_network_app_id(), LIFESIM_AD_APP_ID);
    EXPECT_EQ(m.bannerView->unit_id(), LIFESIM_AD_BANNER_ID);
    EXPECT_EQ(m.interstitial->unit_id(), LIFESIM_AD_INTERSTITIAL_ID);
    EXPECT_EQ(m.rewardBasedVideo->unit_id(), LIFESIM_AD_VIDEO_ID);
    EXPECT_EQ(m.rewardBasedVideo->on_loaded.handler_count() + m.rewardBasedVideo->on_failed_to_load.handler_count(), 0u);

    e().time().time_scale = 0;
    run_seconds(0.9f);
    EXPECT_EQ(ad_lines(), 0u);
    run_seconds(0.2f);
    EXPECT_EQ(logged(kNoNetwork), 2u);
    EXPECT_EQ(ad_lines(), 2u);
    EXPECT_EQ(m.rewardBasedVideo->state(), AdState::failed);

    ads::showinterstialad();
    ads::ShowVideoRewardAd();
    run_seconds(3);
    EXPECT_EQ(ad_lines(), 2u);  // no retry, no show
    EXPECT_TRUE(ad_screen().open.empty());
    EXPECT_EQ(ad_screen().banners, 0);
}

// The test network: nothing at the manager's own start request, nothing before the load is in,
// one interstitial at the first placement after it, none at the later ones, until a new manager
// starts. Each start adds a banner view at the top.
TEST_F(AdManagerTest, TestNetworkShowsOneInterstitialPerStartAtTheGamePlacements) {
    GameObject& level = w().create("GameManager");
    GameManager& gm = level.add_component<GameManager>();
    start_manager(AdNetworkKind::test, "Ads 1");
    EXPECT_STREQ(open_kind(), "none");  // its own start request found nothing loaded
    ads::showinterstialad();            // play pressed before the ad is in
    frames(1);
    EXPECT_STREQ(open_kind(), "none");

    run_seconds(1.1f);
    EXPECT_EQ(logged(kLoaded), 2u);  // banner and interstitial; the video has no handlers
    EXPECT_EQ(ad_screen().banners, 1);

    gm.onSuccess();
    EXPECT_STREQ(open_kind(), "interstitial");
    EXPECT_EQ(logged(kOpened), 0u);  // events come at the network's next step
    frames(1);
    EXPECT_EQ(logged(kOpened), 1u);

    // The placeholder covers the screen: clicks there go to it, not to the game below.
    GameObject& game_ui = w().create("GameCanvas");
    game_ui.add_component<Canvas>();
    game_ui.add_component<Image>();
    UiLayout layout;
    layout.update(w());
    UiHit hit = layout.hit_test({640, 360});
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit.object->path(), "AdNetwork/Interstitial");

    w().find("AdNetwork/Interstitial/Open")->get_component<Button>()->click();
    frames(1);
    EXPECT_EQ(logged(kLeaving), 1u);
    ASSERT_TRUE(close_button().click());
    frames(1);
    EXPECT_EQ(logged(kClosed), 1u);
    EXPECT_STREQ(open_kind(), "none");

    gm.onFail();
    gm.onSuccess();
    ads::showinterstialad();
    run_seconds(2);
    EXPECT_STREQ(open_kind(), "none");
    EXPECT_EQ(logged(kOpened), 1u);

    w().destroy(w().find("Ads 1").try_get());
    start_manager(AdNetworkKind::test, "Ads 2");
    run_seconds(1.1f);
    EXPECT_EQ(ad_screen().banners, 2);
    gm.onFail();
    EXPECT_STREQ(open_kind(), "interstitial");
    frames(1);
    EXPECT_EQ(logged(kOpened), 2u);
}

// Exit pressed twice shows the rewarded video once; nothing listens to it.
TEST_F(AdManagerTest, RewardedVideoShowsAtMostOnceAndIsNotLogged) {
    admanager& m = start_manager(AdNetworkKind::test);
    run_seconds(1.1f);
    const size_t lines = ad_lines();
    ads::ShowVideoRewardAd();
    ads::ShowVideoRewardAd();
    frames(1);
    ASSERT_EQ(ad_screen().open.size(), 1u);
    EXPECT_STREQ(open_kind(), "video");
    EXPECT_EQ(m.rewardBasedVideo->state(), AdState::shown);
    w().find("AdNetwork/Rewarded video/Close")->get_component<Button>()->click();
    frames(2);
    EXPECT_EQ(ad_lines(), lines);
    EXPECT_TRUE(ad_screen().open.empty());
    EXPECT_TRUE(m.interstitial->is_loaded());  // the interstitial is still there for its placement
}

// The manager outlives its scene; once it is destroyed, requests are skipped and its handlers no
// longer run.
TEST_F(AdManagerTest, ManagerServesLaterScenesAndGoesQuietlyWhenDestroyed) {
    admanager& m = start_manager(AdNetworkKind::test);
    ASSERT_TRUE(e().scenes().load_now("audio_level"));
    run_seconds(1.1f);
    EXPECT_EQ(logged(kLoaded), 2u);
    EXPECT_EQ(ads::started(), &m);
    ads::showinterstialad();
    EXPECT_STREQ(open_kind(), "interstitial");

    w().destroy(&m.game_object());
    frames(1);  // gone at the end of the frame, after the opening event reached it
    EXPECT_EQ(logged(kOpened), 1u);
    ASSERT_TRUE(close_button().click());
    frames(2);
    EXPECT_EQ(logged(kClosed), 0u);
    EXPECT_STREQ(open_kind(), "none");
    EXPECT_EQ(ads::started(), nullptr);
    EXPECT_FALSE(admanager::instance);
    ads::showinterstialad();
    ads::Showbanerad();
    ads::ShowVideoRewardAd();
    EXPECT_EQ(logged_containing("Exception"), 0u);
}

// A manager that never started has no ads: using them is a missing reference, never a crash.
TEST_F(AdManagerTest, RequestsBeforeStartAreMissingReferences) {
    GameObject& o = w().create("Ads");
    o.set_active(false);
    admanager& m = o.add_component<admanager>();
    EXPECT_THROW(m.Showbanerad(), MissingReference);
    EXPECT_THROW(m.showinterstialad(), MissingReference);
    try {
        m.ShowVideoRewardAd();
        FAIL();
    } catch (const MissingReference& x) {
        EXPECT_STREQ(x.field(), "admanager.rewardBasedVideo");
    }
}

}  // namespace
}  // namespace lifesim
