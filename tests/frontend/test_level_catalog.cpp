// Which levels are offered: the level scene's lvl list decides, and a level without content is
// neither selectable nor shown as open; the level scene started without a level says so and goes
// back to the level select.
#include <gtest/gtest.h>

#include "engine/engine.h"

#include "core/game_classes.h"
#include "core/scene_names.h"
#include "frontend/level_catalog.h"
#include "frontend/levelmanager.h"
#include "support/engine_fixture.h"
#include "support/temp_dir.h"

namespace lifesim {
namespace {

// A data folder whose level scene has the given "lvls" list (or none).
std::string data_with(const std::string& name, const char* lvl_fields) {
    static std::vector<std::unique_ptr<test::TempDir>> dirs;
    dirs.push_back(std::make_unique<test::TempDir>(name));
    test::TempDir& d = *dirs.back();
    for (const char* scene : {kMenuScene, kLevelSelectScene, kLoadingScene})
        d.write(std::string(scene) + ".json", R"({"objects": []})");
    std::string level =
        R"({"objects": [{"name": "Rig"}, {"name": "Levels", "children": [{"name": "Level 1"}, {"name": "Level 2"}])";
    if (lvl_fields)
        level += std::string(R"(, "components": [{"type": "lvl", "fields": )") + lvl_fields + "}]";
    level += "}]}";
    d.write(std::string(kLevelScene) + ".json", level);
    return d.str();
}

struct CatalogCase {
    const char* name;
    const char* lvl_fields;
    std::vector<bool> playable;  // levels 1, 2, 3
};

void PrintTo(const CatalogCase& c, std::ostream* os) { *os << c.name; }

class LevelCatalogTest : public test::EngineTest, public ::testing::WithParamInterface<CatalogCase> {
protected:
    LevelCatalogTest() : EngineTest(data_with(GetParam().name, GetParam().lvl_fields)) {
        register_game_classes();
    }
};

TEST_P(LevelCatalogTest, ALevelIsPlayableWhenTheLevelSceneHasContentForIt) {
    const CatalogCase& c = GetParam();
    for (int32_t n = 1; n <= 3; ++n) EXPECT_EQ(level_catalog::is_playable(n), c.playable[size_t(n - 1)]) << n;
    EXPECT_FALSE(level_catalog::is_playable(0));

    // setLevel refuses an open level without content: the player stays on the level select.
    e().prefs().set_int(levelmanager::kOpenLevelKey, 3);
    e().prefs().set_int(levelmanager::kSelectedLevelKey, 1);
    levelmanager::setLevel(2);
    EXPECT_EQ(levelmanager::GetLevel(), c.playable[1] ? 2 : 1);
}

INSTANTIATE_TEST_SUITE_P(
    Lists, LevelCatalogTest,
    ::testing::Values(
        CatalogCase{"catalog-two", R"({"lvls": ["Levels/Level 1", "Levels/Level 2"]})", {true, true, false}},
        CatalogCase{"catalog-gap", R"({"lvls": ["Levels/Level 1", null]})", {true, false, false}},
        // A list that follows its own key is not the level list; none at all: nothing refused.
        CatalogCase{
            "catalog-own", R"({"lvls": ["Levels/Level 1"], "UseMyKey": true, "key": 1})", {true, true, true}},
        CatalogCase{"catalog-none", nullptr, {true, true, true}}),
    [](const ::testing::TestParamInfo<CatalogCase>& i) {
        std::string n = i.param.name;
        for (char& ch : n)
            if (ch == '-') ch = '_';
        return n;
    });

}  // namespace
}  // namespace lifesim
