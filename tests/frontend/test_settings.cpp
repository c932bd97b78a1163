// The settings panel, the level's application of the settings (also with the shipped traffic and
// detail of the town), the control instructions and the hiding of the controls.
#include <cmath>
#include <filesystem>
#include <vector>

#include <gtest/gtest.h>

#include "engine/controls.h"
#include "engine/text_form.h"
#include "engine/traffic.h"

#include "core/level_fixture.h"
#include "frontend/frontend_fixture.h"
#include "frontend/settings.h"

namespace lifesim {
namespace {

// --- The settings panel ---------------------------------------------------------------------------

class SettingsPanelTest : public test::FrontEndTest {
protected:
    // Builds the panel by hand on the menu scene. No frame runs here, so a test can still store
    // preferences before its first frames(1), when the panel reads them.
    SettingsPanelTest() {
        EXPECT_TRUE(e().scenes().load_now(kMenuScene));
        panel = &w().create("Settings").add_component<trafficonoff>();
        // Pairs the address of each panel field with the name of the object it gets. The names
        // matter as well: the button test finds the objects by them. With o and deton on and the
        // rest off, the starting picture is the one for traffic 0 and detail 0.
        for (auto [ref, name, active] : {std::tuple{&panel->o, "o", true},
                                         {&panel->f, "f", false},
                                         {&panel->t, "t", false},
                                         {&panel->lowhighpopup, "lowhighpopup", false},
                                         {&panel->deton, "deton", true},
                                         {&panel->detoff, "detoff", false}}) {
            GameObject& obj = w().create(name);
            obj.set_active(active);
            *ref = &obj;
        }
    }
    // The fallback of -1 tells a key that was never stored from a stored 0.
    int pref(const char* key) { return e().prefs().get_int(key, -1); }
    trafficonoff* panel = nullptr;
};

// The panel keeps and shows the stored choices: a visit of the menu never resets them.
TEST_F(SettingsPanelTest, StartKeepsAndShowsTheStoredChoices) {
    // The three values differ from the 0 that a missing key stands for, and they must be stored
    // before the first frame.
    e().prefs().set_int(kTrafficKey, 1);
    e().prefs().set_int(kDensityKey, 2);
    e().prefs().set_int(kDetailKey, 1);
    frames(1);
    EXPECT_EQ(trafficonoff::insatnce.try_get(), panel);
    // Read back from the preferences and not from the panel, so a start that overwrote a stored
    // choice would show up here.
    EXPECT_EQ(pref(kTrafficKey), 1);
    EXPECT_EQ(pref(kDetailKey), 1);
    EXPECT_EQ(pref(kDensityKey), 2);
    EXPECT_EQ(panel->trafficonofff, 1);
    EXPECT_EQ(panel->details, 1);
    EXPECT_EQ(panel->lowhigh, 2);
    // o and f are opposites, as are deton and detoff. The fixture made both pairs the other way
    // round, so these four states must come from the panel's start.
    EXPECT_FALSE(panel->o->active_self());
    EXPECT_TRUE(panel->f->active_self());
    EXPECT_FALSE(panel->deton->active_self());
    EXPECT_TRUE(panel->detoff->active_self());
}

TEST_F(SettingsPanelTest, AFreshInstallShowsTrafficAndDetailOffWithoutStoringAnything) {
    frames(1);
    // Still -1 after the start: the panel shows 0 for a missing key but does not write that 0.
    EXPECT_EQ(pref(kTrafficKey), -1);
    EXPECT_EQ(pref(kDetailKey), -1);
    EXPECT_EQ(panel->trafficonofff, 0);
    EXPECT_TRUE(panel->o->active_self());
    EXPECT_TRUE(panel->deton->active_self());
}

// Each button: what it shows and hides, and what it stores.
TEST_F(SettingsPanelTest, ButtonsStoreTheirChoiceAndSwitchThePanels) {
    struct Case {
        const char* what;
        // A plain function pointer is enough because the lambdas in the table capture nothing.
        void (*press)(trafficonoff&);
        // Names only the objects the button is checked on; the state of the others is not looked
        // at.
        std::vector<std::pair<const char*, bool>> shown;
        // Null for a button that stores nothing; the preference checks are then skipped.
        const char* key;
        int value;
    };
    // The rows run in this order on one and the same panel, and the field checks after the loop
    // depend on the last traffic, density and detail row. Reordering the rows changes what those
    // checks must expect.
    const std::vector<Case> cases = {
        {"trafic", [](trafficonoff& p) { p.trafic(); }, {{"t", true}}, nullptr, 0},
        {"traficon",
         [](trafficonoff& p) { p.traficon(); },
         {{"t", false}, {"o", false}, {"lowhighpopup", true}, {"f", true}},
         kTrafficKey,
         1},
        {"traficoff",
         [](trafficonoff& p) { p.traficoff(); },
         {{"t", false}, {"f", false}, {"o", true}},
         kTrafficKey,
         0},
        {"lowtrafic", [](trafficonoff& p) { p.lowtrafic(); }, {{"lowhighpopup", false}}, kDensityKey, 0},
        {"hightrafic", [](trafficonoff& p) { p.hightrafic(); }, {{"lowhighpopup", false}}, kDensityKey, 1},
        {"traficmedium",
         [](trafficonoff& p) { p.traficmedium(); },
         {{"lowhighpopup", false}},
         kDensityKey,
         2},
        {"detailon",
         [](trafficonoff& p) { p.detailon(); },
         {{"detoff", true}, {"deton", false}, {"t", false}},
         kDetailKey,
         1},
        {"detailoff",
         [](trafficonoff& p) { p.detailoff(); },
         {{"detoff", false}, {"deton", true}, {"t", false}},
         kDetailKey,
         0},
    };
    // Lets the panel start first, so that its own switching cannot mix with what the buttons do.
    frames(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every object starts in the state opposite to the one the button leaves it in.
        for (auto [name, active] : c.shown) w().find(name)->set_active(!active);
        // No button stores 7, so the check below fails if the press leaves the key alone, even
        // where the expected value is 0.
        if (c.key) e().prefs().set_int(c.key, 7);
        // No frame runs between the press and the checks: a button has to take effect at once.
        c.press(*panel);
        for (auto [name, active] : c.shown) EXPECT_EQ(w().find(name)->active_self(), active) << name;
        if (c.key) {
            EXPECT_EQ(pref(c.key), c.value);
        }
    }
    // Left by the last row of each kind: traficoff gives 0, traficmedium 2 and detailoff 0.
    EXPECT_EQ(panel->trafficonofff, 0);
    EXPECT_EQ(panel->lowhigh, 2);
    EXPECT_EQ(panel->details, 0);
}

// --- Applying the settings in a level -------------------------------------------------------------

// Counts how often its group was switched off.
struct SwitchCounter : Behaviour {
    int disables = 0;
    void on_disable() override { ++disables; }
};

class LevelSettingsTest : public test::FrontEndTest {
protected:
    LevelSettingsTest() { build(); }
    // A fresh level scene with the groups in their scene states.
    void build() {
        // Loads the scene again and sets every pointer the fixture keeps, so a pointer taken
        // before a call of build() must not be used after it.
        EXPECT_TRUE(e().scenes().load_now(kLevelScene));
        apply = &w().create("Settings").add_component<trafficiniffmain>();
        apply->traffic1 = &group("traffic1", true);
        apply->trafficcont = &group("trafficcont", true);
        counter = &apply->trafficcont->add_component<SwitchCounter>();
        // Mixed on purpose of the checks: detail 0 must switch all four off, detail 1 must turn
        // obj1 on and obj3 off, and an unknown value must leave this very pattern.
        apply->obj1 = &group("obj1", false);
        apply->obj2 = &group("obj2", true);
        apply->obj3 = &group("obj3", true);
        apply->obj4 = &group("obj4", false);
        // Two objects in the first list show that the whole list is switched, not just its first
        // entry.
        apply->halftrafic1 = {&group("half1a", false), &group("half1b", false)};
        apply->halftrafic2 = {&group("half2a", false)};
    }
    GameObject& group(const char* name, bool active) {
        GameObject& g = w().create(name);
        g.set_active(active);
        return g;
    }
    // Looks at the object's own switch, not at its parents'. The found object is used unchecked,
    // so the name must be one that build() created.
    bool on(const char* name) { return w().find(name)->active_self(); }
    trafficiniffmain* apply = nullptr;
    SwitchCounter* counter = nullptr;
};

TEST_F(LevelSettingsTest, TheLevelAppliesTheStoredSettingsOnStart) {
    struct Case {
        const char* what;
        int traffic, density, detail;  // -1: not stored
        // Empties halftrafic1 before the start, to show that medium density also works with
        // nothing to switch on.
        bool empty_half1;
        std::vector<std::pair<const char*, bool>> expected;
        // How often trafficcont is switched off and on again during the start; compared only if
        // the group ends up on.
        int second_group_restarts;
    };
    // With traffic on, density 0 switches trafficcont off, 1 turns on both extra lists, and 2
    // turns on the first list and restarts trafficcont once. With traffic 0 the density switches
    // no extra group on, yet it is still logged.
    const std::vector<Case> cases = {
        {"fresh install",
         -1,
         -1,
         -1,
         false,
         {{"traffic1", false},
          {"trafficcont", false},
          {"obj1", false},
          {"obj2", false},
          {"obj3", false},
          {"obj4", false},
          {"half1a", false},
          {"half2a", false}},
         0},
        {"low",
         1,
         0,
         0,
         false,
         {{"traffic1", true},
          {"trafficcont", false},
          {"half1a", false},
          {"half1b", false},
          {"half2a", false}},
         0},
        {"high, then the detail step",
         1,
         1,
         1,
         false,
         {{"traffic1", true},
          {"trafficcont", true},
          {"half1a", true},
          {"half1b", true},
          {"half2a", true},
          {"obj1", true},
          {"obj2", true},
          {"obj3", false},
          {"obj4", false}},
         0},
        {"medium",
         1,
         2,
         1,
         false,
         {{"trafficcont", true}, {"half1a", true}, {"half1b", true}, {"half2a", false}},
         1},
        {"medium with no extra groups, then the detail step",
         1,
         2,
         0,
         true,
         {{"traffic1", true}, {"trafficcont", true}, {"half2a", false}, {"obj2", false}, {"obj3", false}},
         1},
        {"traffic off leaves the extra groups as they are",
         0,
         1,
         -1,
         false,
         {{"traffic1", false}, {"trafficcont", false}, {"half1a", false}},
         0},
        {"unknown values change nothing",
         5,
         9,
         3,
         false,
         {{"traffic1", true},
          {"trafficcont", true},
          {"obj1", false},
          {"obj2", true},
          {"obj3", true},
          {"obj4", false}},
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The start of the previous row has already changed the groups, so each row needs a new
        // scene.
        build();
        // Preferences outlive a scene load. Without this, a key that a row marks as -1 would keep
        // the value of the row before.
        e().prefs().delete_all();
        for (auto [key, value] :
             {std::pair{kTrafficKey, c.traffic}, {kDensityKey, c.density}, {kDetailKey, c.detail}})
            if (value >= 0) e().prefs().set_int(key, value);
        if (c.empty_half1) apply->halftrafic1.clear();
        // Taken just before the frame, so that only switches made by the start are counted.
        const int disables = counter->disables;
        // The log check below wants exactly one match, so messages from building the scene must be
        // gone.
        log::clear_capture();
        frames(1);
        for (auto [name, active] : c.expected) EXPECT_EQ(on(name), active) << name;
        // A group that ends up off was switched off by the setting itself, as in the row "low",
        // and that would count as a restart.
        if (on("trafficcont")) {
            EXPECT_EQ(counter->disables - disables, c.second_group_restarts);
        }
        // A missing density counts as 0: the fresh install logs "0", the medium rows "2" and the
        // unknown one "9".
        EXPECT_EQ(logged(std::to_string(std::max(c.density, 0))), 1u) << "the density is logged";
    }
}

// --- The shipped traffic and detail in the town -----------------------------------------------------

// The town with the shipped traffic and detail, every car on: they keep driving their loops on the
// right-hand lanes of the roads (3 m from a road's centre line), without getting stuck.
class TownTrafficTest : public test::FrontEndTest {
protected:
    TownTrafficTest() : FrontEndTest(town_dir().str()) {}
    // Static because the constructor calls it for the base class's argument, before the fixture
    // itself exists. The folder is shared by the tests of this process.
    static const test::TempDir& town_dir() {
        static const test::TempDir dir("frontend-town");
        // The initialiser of a local static runs once. A second copy into the same folder would
        // fail on the files already there. It must stay below dir, which it fills.
        static const bool copied = [] {
            std::filesystem::copy(test::source_dir() + "/scenes/templates", dir.path() / "templates");
            dir.write("TrafficTown.json", R"({"objects": [{"template": "Palette"}, {"template": "Town"},
                                                         {"template": "TrafficAndDetail"}]})");
            return true;
        }();
        (void)copied;
        return dir;
    }
};

TEST_F(TownTrafficTest, EveryCarKeepsDrivingItsLoopOnTheRoads) {
    // Stored before the scene loads, as the level applies the settings when it starts.
    e().prefs().set_int(kTrafficKey, 1);
    e().prefs().set_int(kDensityKey, kHighDensity);
    e().prefs().set_int(kDetailKey, 1);
    ASSERT_TRUE(e().scenes().load_now("TrafficTown"));
    frames(1);
    std::vector<TrafficCar*> cars;
    w().find("TrafficAndDetail")->get_components_in_children(cars);
    // A fixed count also keeps the loops below from passing with no cars to check.
    ASSERT_EQ(cars.size(), 11u);
    EXPECT_TRUE(w().find("TrafficAndDetail/Detail/ExtraTrees")->active_in_hierarchy());
    EXPECT_FALSE(w().find("TrafficAndDetail/Detail/Billboards")->active_in_hierarchy());

    // Off a lane means more than 2.5 m (a corner cut) from every line 3 m beside a road's centre (roads at
    // -150, 0, 150).
    auto off_lane = [](Vec3 p) {
        // The lane lines lie at -153, -147, -3, 3, 147 and 153 on both axes, and the nearest one
        // counts. A car at x 148.5 is 1.5 m from 147 and on a lane whatever its z; one at (75, 75)
        // is 72 m from the nearest line and off.
        float best = 1e9f;
        for (float centre : {-150.0f, 0.0f, 150.0f})
            for (float side : {-3.0f, 3.0f})
                best = std::min({best, std::fabs(p.x - centre - side), std::fabs(p.z - centre - side)});
        return best > 2.5f;
    };
    std::vector<int> waypoints_passed(cars.size(), 0);
    std::vector<size_t> target(cars.size());
    // Read after the first frame, so a car's first target is not counted as a waypoint passed.
    for (size_t i = 0; i < cars.size(); ++i) target[i] = cars[i]->target_index();
    // 5400 frames, which is 90 s at 60 frames a second.
    for (int frame = 0; frame < 90 * 60; ++frame) {
        frames(1);
        for (size_t i = 0; i < cars.size(); ++i) {
            // Tests for a change and not for a higher index, so the step from the last waypoint
            // back to the first counts too.
            if (cars[i]->target_index() != target[i]) {
                ++waypoints_passed[i];
                target[i] = cars[i]->target_index();
            }
            const Vec3 at = cars[i]->game_object().position();
            // The position is checked once a second, 90 times per car, while waypoints are watched
            // on every frame so that none is missed.
            if (frame % 60 == 0) {
                EXPECT_FALSE(off_lane(at)) << cars[i]->game_object().name() << " at " << vec3_text(at);
            }
        }
    }
    // 90 s at up to 8 m/s is about nine of the loops's 78 m sides.
    for (size_t i = 0; i < cars.size(); ++i)
        EXPECT_GE(waypoints_passed[i], 7) << cars[i]->game_object().name();
    EXPECT_EQ(logged_containing("MissingReference"), 0u);
}

// --- Control instructions and hidden controls -------------------------------------------------------

TEST_F(SettingsPanelTest, ControlInstructionsShowThePictureOfTheControlMode) {
    // A null name means that none of the three pictures may show, as for the joystick.
    const std::vector<std::pair<int, const char*>> cases = {{controls::TouchButtons, "btncontrol"},
                                                            {controls::Tilt, "tiltcont"},
                                                            {controls::SteeringWheel, "staering"},
                                                            {controls::Joystick, nullptr}};
    for (auto [mode, shown] : cases) {
        SCOPED_TRACE(mode);
        // A new scene for each mode, so the lookup by path below meets this round's Help object
        // and not an earlier one.
        ASSERT_TRUE(e().scenes().load_now(kLevelScene));
        // Set before the frame in which the new component starts and picks its picture.
        controls::set_mobile_control_mode(mode);
        controlinstructions& help = w().create("Help").add_component<controlinstructions>();
        for (auto [ref, name] : {std::pair{&help.btncontrol, "btncontrol"},
                                 {&help.tiltcont, "tiltcont"},
                                 {&help.staering, "staering"}}) {
            // Made a child of Help, which gives the path "Help/<name>" used below, and hidden, so
            // a visible picture must have been switched on by the component.
            GameObject& picture = w().create(name, &help.game_object());
            picture.set_active(false);
            *ref = &picture;
        }
        frames(1);
        // All three are checked, so a second picture left showing fails as well. The null test
        // comes first because a std::string cannot be made from a null pointer.
        for (const char* name : {"btncontrol", "tiltcont", "staering"})
            EXPECT_EQ(w().find(std::string("Help/") + name)->active_self(),
                      shown && std::string(shown) == name)
                << name;
    }
}

// The whole level rig, for the behaviour that hides the HUD's controls.
class HiddenControlsTest : public test::LevelTest {};

TEST_F(HiddenControlsTest, ForbtnslidercheckHidesThePlayersControlsWhenItStarts) {
    begin();
    // Without this the later check for hidden controls would prove nothing.
    ASSERT_TRUE(hud->PlayerControls->enabled());
    GameObject& holder = w().create("SliderPanel");
    // Switched off before the component is added, so the component cannot start in the next frame.
    holder.set_active(false);
    holder.add_component<forbtnslidercheck>();
    frames(1);
    EXPECT_TRUE(hud->PlayerControls->enabled()) << "not before its object starts";
    // The component starts in the frame after its object becomes active, and that start hides the
    // controls.
    holder.set_active(true);
    frames(1);
    EXPECT_FALSE(hud->PlayerControls->enabled());
    // The canvas is disabled as a component, while the pause button has its whole object switched
    // off, hence the different checks.
    EXPECT_FALSE(hud->VehicleCanvas->enabled());
    EXPECT_FALSE(hud->PauseButton->game_object().active_self());
}

}  // namespace
}  // namespace lifesim
