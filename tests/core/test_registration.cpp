// Every class a shipped scene or template names is registered by name, with its own description
// (not the empty stand-in that using a class before its registration leaves), and the registration
// lines themselves are free of mistakes.
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "engine/engine_classes.h"
#include "engine/registry.h"

#include "core/game_classes.h"
#include "support/cli_run.h"

namespace lifesim {
namespace {

// Collects every component class (with the field names written for it) of every "components" list
// in a scene or template file: objects, instances and overrides.
void collect(const nlohmann::json& j, std::map<std::string, std::set<std::string>>& out) {
    if (j.is_object()) {
        for (auto& [k, v] : j.items()) {
            if (k == "components" && v.is_array())
                for (auto& c : v) {
                    if (!c.is_object() || !c.contains("type")) continue;
                    auto& fields = out[c["type"].get<std::string>()];
                    if (c.contains("fields"))
                        for (auto& [f, x] : c["fields"].items()) fields.insert(f);
                }
            collect(v, out);
        }
    } else if (j.is_array()) {
        for (auto& v : j) collect(v, out);
    }
}

TEST(Registration, EveryClassTheShippedScenesNameIsFoundWithItsFields) {
    register_engine_classes();
    register_game_classes();
    EXPECT_EQ(Registry::get().problems(), std::vector<std::string>{});

    std::map<std::string, std::set<std::string>> used;
    for (auto& e : std::filesystem::recursive_directory_iterator(std::string(LIFESIM_SOURCE_DIR) + "/scenes"))
        if (e.path().extension() == ".json") {
            std::ifstream in(e.path());
            collect(nlohmann::json::parse(in), used);
        }
    ASSERT_GT(used.size(), 10u);
    for (auto& [name, fields] : used) {
        const ClassInfo* c = Registry::get().find(name);
        ASSERT_NE(c, nullptr) << name;
        EXPECT_FALSE(c->implicit) << name << " is only known through its use in code";
        for (const std::string& f : fields) EXPECT_NE(c->find_field(f), nullptr) << name << "." << f;
    }
}

struct SecondLevelManager : Behaviour {};

TEST(Registration, AClassNameTakenTwiceStopsTheStart) {
    register_engine_classes();
    register_game_classes();
    Registry::get().add<SecondLevelManager>("LevelManager");
    test::CliRun r = test::run({"--headless", "--quiet", "--frames", "1"});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(
        r.err.find("lifesim: two classes are registered as \"LevelManager\": C++ lifesim::LevelManager and "
                   "lifesim::(anonymous namespace)::SecondLevelManager"),
        std::string::npos)
        << r.err;
    Registry::get().clear_problems();
}

}  // namespace
}  // namespace lifesim
