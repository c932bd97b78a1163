// `lifesim --check` on a small broken level: each wiring fault that is known before the level runs is
// reported with the scene, the object and the class, as an error or a warning.
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/cli_run.h"
#include "support/temp_dir.h"

namespace lifesim {
namespace {

using test::CliRun;
using test::run;
using test::TempDir;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Not;

TEST(CheckWiring, EveryFaultOfABrokenLevelIsReported) {
    TempDir dir("check-wiring");
    dir.write("Broken.json", R"({"objects": [
      {"name": "Levels", "components": [{"type": "lvl", "fields": {"lvls": ["Levels/Level 1", "Levels/Empty"]}}],
       "children": [
        {"name": "Level 1", "children": [
          {"name": "LevelManager", "components": [{"type": "LevelManager",
            "fields": {"objectiveManager": "Levels/Level 1/Objectives"}}]},
          {"name": "Objectives", "components": [{"type": "ObjectiveManager",
            "fields": {"objectives": [{"ObjectiveName": "Kitchen"}]}}]},
          {"name": "Chain", "children": [
            {"name": "Good", "components": [{"type": "BoxCollider", "fields": {"isTrigger": true}},
              {"type": "CheckPointSystem", "fields": {"checkPointType": "ObjectiveTask", "ObjectiveName": "Kitchen"}}]},
            {"name": "NoTrigger", "components": [{"type": "BoxCollider"},
              {"type": "CheckPointSystem", "fields": {"checkPointType": "ObjectiveTask", "ObjectiveName": "Kichen"}}]}]}]},
        {"name": "Empty"}]}]})");
    dir.write("BadButton.json", R"({"objects": [
      {"name": "Manager", "components": [{"type": "ObjectiveManager"}]},
      {"name": "Go", "components": [{"type": "Button", "fields": {"onClick": [
        {"target": "Manager", "behaviour": "LevelManager", "operation": "GetObjective"}]}}]}]})");
    CliRun r = run({"--check", "--quiet", "--data", dir.path().string()});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, "");
    const std::string f = "/Broken.json: ";
    for (const std::string& line : {
             // a button wired to an operation of a behaviour its target lacks
             std::string("/BadButton.json:/objects/1/components/0/fields/onClick/0/target (Button.onClick): "
                         "object \"Manager\" has no LevelManager component"),
             // a behaviour whose start needs an object by tag the scene lacks
             f + "warning: \"Levels/Level 1/LevelManager\" (LevelManager): looks up an object tagged "
                 "\"GameManager\" when it starts, and the scene has none",
             f + "warning: \"Levels/Level 1/Chain/Good\" (CheckPointSystem): looks up an object tagged "
                 "\"LevelManager\" when it starts, and the scene has none",
             // required references left empty
             f + "error: \"Levels/Level 1/LevelManager\" (LevelManager): the reference \"Player\" is empty; "
                 "the "
                 "class cannot work without it",
             f + "error: \"Levels/Level 1/LevelManager\" (LevelManager): the reference \"gameManager\" is "
                 "empty",
             // a checkpoint without a trigger volume
             f + "warning: \"Levels/Level 1/Chain/NoTrigger\" (CheckPointSystem): the checkpoint has no "
                 "trigger "
                 "volume",
             // an objective name the level's table lacks
             f + "warning: \"Levels/Level 1/Chain/NoTrigger\" (CheckPointSystem): objective \"Kichen\" is "
                 "not in "
                 "the objective table of \"Levels/Level 1/LevelManager\" (it has \"Kitchen\")",
             // a level entry without a level manager
             f + "warning: \"Levels\" (lvl): level entry 2 (\"Levels/Empty\") has no LevelManager under it",
         })
        EXPECT_THAT(r.err, HasSubstr(line));
    EXPECT_THAT(r.err, Not(HasSubstr("\"Levels/Level 1/Chain/Good\" (CheckPointSystem): objective")));
    EXPECT_THAT(r.err, Not(HasSubstr("\"Levels/Level 1/Chain/Good\" (CheckPointSystem): the checkpoint")));
    EXPECT_THAT(r.err, Not(HasSubstr("\"objectiveManager\" is empty")));
    EXPECT_THAT(r.err, EndsWith("\n3 errors, 6 warnings\n"));
}

TEST(CheckWiring, WarningsAloneLeaveTheCheckPassing) {
    TempDir dir("check-warnings");
    dir.write("Lone.json", R"({"objects": [{"name": "Cp", "components": [
      {"type": "SphereCollider", "fields": {"isTrigger": true}}, {"type": "CheckPointSystem"}]}]})");
    CliRun r = run({"--check", "--quiet", "--data", dir.path().string()});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "all scenes valid\n");
    EXPECT_THAT(r.err,
                EndsWith("tagged \"LevelManager\" when it starts, and the scene has none\n1 warning\n"));
}

// A scenes folder of one's own without templates uses the shipped ones, and messages name the folder.
TEST(CheckWiring, AFolderWithoutTemplatesUsesTheShippedOnes) {
    TempDir dir("check-own");
    dir.write("mylevels/Street.json", R"({"objects": [{"template": "Palette"}, {"template": "Tree"}]})");
    CliRun r = run({"--check", "--quiet", "--data", dir.file("mylevels")});
    EXPECT_EQ(r.code, 0) << r.err;
    dir.write("mylevels/Street.json", R"({"objects": [{"template": "Palette"}, {"template": "Tre"}]})");
    r = run({"--check", "--quiet", "--data", dir.file("mylevels")});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err,
              "mylevels/Street.json:/objects/1/template: unknown template \"Tre\"; did you mean \"Tree\"?\n"
              "1 error\n");
}

}  // namespace
}  // namespace lifesim
