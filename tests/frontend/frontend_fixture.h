// A headless engine for the front end's screens: the game's classes, empty scenes for every stop of
// the road ("Menu", "levelselecion", "Loading", "Scene-Mobile 1") and a fake started ad manager that
// counts the requests.
#pragma once

#include <string>

#include <gtest/gtest.h>

#include "ads/ad_requests.h"
#include "core/game_classes.h"
#include "core/scene_names.h"
#include "support/engine_fixture.h"
#include "support/temp_dir.h"

namespace lifesim::test {

struct AdRequestCounter : ads::AdRequests {
    int interstitials = 0, banners = 0, videos = 0;
    void showinterstialad() override { ++interstitials; }
    void Showbanerad() override { ++banners; }
    void ShowVideoRewardAd() override { ++videos; }
};

inline const std::string& front_end_data_dir() {
    static const TempDir dir("frontend-scenes");
    static const bool written = [] {
        for (const char* name : {kMenuScene, kLevelSelectScene, kLoadingScene, kLevelScene})
            dir.write(std::string(name) + ".json", R"({"objects": [{"name": "Marker"}]})");
        return true;
    }();
    (void)written;
    static const std::string path = dir.str();
    return path;
}

class FrontEndTest : public EngineTest {
protected:
    explicit FrontEndTest(std::string data_dir = front_end_data_dir()) : EngineTest(std::move(data_dir)) {
        register_game_classes();
        ads::set_started(&ads);
    }
    ~FrontEndTest() override { ads::set_started(nullptr); }

    // Runs one frame and says which scene is active after it.
    const std::string& frame_then_scene() {
        frames(1);
        return e().scenes().active_scene();
    }

    AdRequestCounter ads;
};

}  // namespace lifesim::test
