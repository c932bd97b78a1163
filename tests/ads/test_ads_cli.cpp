// The ad networks and the share button through the command line, scene data and scenarios.
#include <gtest/gtest.h>

#include <string>

#include "app/cli.h"
#include "engine/ad_network.h"
#include "engine/log.h"
#include "support/cli_run.h"
#include "support/temp_dir.h"

namespace lifesim {
namespace {

// A first scene holding the ad manager on a persistent object, and a second scene with a share
// button (a gradient on its label) that the scenario moves to. `scenario` runs with `network`
// ("" = the build's) in a folder of its own.
test::CliRun play(const std::string& network, const std::string& scenario) {
    const test::TempDir dir("ads-scenes");
    // The ad manager sits in the first scene on a persistent object, so "Ads" can still be called
    // by name after a scenario has loaded Menu.
    dir.write("data/Splash.json", R"({"objects": [
      {"name": "Ads", "persistent": true, "components": [{"type": "admanager"}]}]})");
    // EndColor is written as four numbers but the scenario reads it back as a hex string: [0, 0,
    // 255, 128] must equal "#0000FF80", since 128 is 0x80.
    dir.write("data/Menu.json", R"({"objects": [
      {"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
        {"name": "Share", "components": [
          {"type": "RectTransform", "fields": {"sizeDelta": [200, 60]}},
          {"type": "Image"}, {"type": "share"},
          {"type": "Button", "fields": {"onClick": [
            {"target": "Canvas/Share", "behaviour": "share", "operation": "shareus"}]}}],
         "children": [{"name": "Label", "components": [
           {"type": "Text", "fields": {"text": "Share"}},
           {"type": "CsGradient", "fields": {"GradientType": "Horizontal", "Offset": 0.25,
             "StartColor": "#FF0000", "EndColor": [0, 0, 255, 128]}}]}]}]}]})");
    const std::string script = dir.write("scenario.json", scenario);
    std::vector<std::string> args = {"--headless", "--quiet", "--prefs", "memory", "--data", dir.file("data"),
                                     "--scene", "Splash", "--script", script};
    // An empty name leaves the flag out altogether, so the run falls back to the build's own
    // network.
    if (!network.empty()) args.insert(args.end(), {"--ads", network});
    test::CliRun r = test::run(args);
    // The network is a setting of the whole process; putting the default back keeps a "--ads test"
    // run from changing the tests that follow it.
    set_ad_network(default_ad_network());
    return r;
}

TEST(AdsCli, TestNetworkFlagShowsTheInterstitialOnceAcrossScenes) {
    // Two loaded lines are awaited because the banner and the interstitial each log one. The
    // single frames after a call or click let the network deliver its event. The second
    // showinterstialad finds the one interstitial already used, so no placeholder may exist.
    const test::CliRun r = play("test", R"({"steps": [
      {"until": {"log": "HandleAdLoaded event received", "count": 2}, "timeout": 1.2},
      {"load": "Menu"},
      {"call": "Ads", "behaviour": "admanager", "operation": "showinterstialad"},
      {"frames": 1},
      {"expect": {"active": "AdNetwork/Interstitial"}},
      {"expect": {"log": "HandleAdOpened event received", "count": 1}},
      {"click": "AdNetwork/Interstitial/Close"},
      {"frames": 1},
      {"expect": {"log": "HandleAdClosed event received", "count": 1}},
      {"call": "Ads", "behaviour": "admanager", "operation": "showinterstialad"},
      {"frames": 1},
      {"expect": {"exists": "AdNetwork/Interstitial", "is": false}},
      {"expect": {"field": "Canvas/Share/Label", "behaviour": "CsGradient", "name": "EndColor", "equals": "#0000FF80"}},
      {"click": "Canvas/Share"},
      {"frames": 1},
      {"expect": {"text": "PlatformNotice/Notice/Label", "equals": "link copied"}}
    ]})");
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    // The scenario checked this count before its second request; counting again after the run
    // shows that the later request opened nothing.
    EXPECT_EQ(log::count("HandleAdOpened event received"), 1u);
}

TEST(AdsCli, OfflineIsTheDefaultAndLogsTheTwoFailures) {
    // play("") passes no --ads flag, so with the test network as default the ads would load and
    // the expected failures would not come.
    if (default_ad_network() != AdNetworkKind::offline) GTEST_SKIP() << "this build answers with the test network";
    // The exact message and the wider "event received" both count 2, which rules out event lines
    // of another kind.
    const test::CliRun r = play("", R"({"steps": [
      {"seconds": 2},
      {"expect": {"log": "HandleFailedToReceiveAd event received with message: no network", "count": 2}},
      {"expect": {"log_containing": "event received", "count": 2}},
      {"call": "Ads", "behaviour": "admanager", "operation": "ShowVideoRewardAd"},
      {"call": "Ads", "behaviour": "admanager", "operation": "showinterstialad"},
      {"frames": 1},
      {"expect": {"exists": "AdNetwork/Interstitial", "is": false}},
      {"expect": {"exists": "AdNetwork/Rewarded video", "is": false}}
    ]})");
    EXPECT_EQ(r.code, 0) << r.out << r.err;
}

TEST(AdsCli, AdsFlagTakesOnlyTheTwoNetworks) {
    for (const char* good : {"offline", "test"}) {
        app::ParseResult p = app::parse_command_line(std::vector<std::string>{"--ads", good});
        EXPECT_TRUE(p.ok()) << p.error;
        EXPECT_EQ(p.options.ads, good);
    }
    // The parser's own error has no "lifesim: " prefix, unlike the lines a full run prints on
    // stderr.
    app::ParseResult bad = app::parse_command_line(std::vector<std::string>{"--ads=online"});
    EXPECT_EQ(bad.error, R"(--ads expects offline or test, got "online")");
    EXPECT_NE(app::usage_text().find("--ads NETWORK"), std::string::npos);
}

}  // namespace
}  // namespace lifesim
