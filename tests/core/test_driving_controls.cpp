// The driving controls on screen by control mode, their hold buttons, and GET IN / GET OUT by the
// player's mode.
#include <gtest/gtest.h>

#include "engine/axis_button.h"
#include "engine/controls.h"

#include "core/driving_controls.h"
#include "core/level_fixture.h"
#include "core/vehicle_buttons.h"

namespace lifesim {
namespace {

using test::LevelTest;

// The four cases run in order on one component, so each Refresh must also hide what the mode
// before it showed. Going from the wheel to the stick, for example, has to switch off both the
// pedals and the wheel.
TEST_F(LevelTest, DrivingControlsShowTheWidgetsOfTheControlMode) {
    DrivingControls& dc = w().create("Driving").add_component<DrivingControls>();
    GameObject* groups[4];
    const char* names[4] = {"arrows", "pedals", "wheel", "stick"};
    // The names, the references and the shown flags share one index order; a change to one must be
    // made in all of them.
    Ref<GameObject>* refs[4] = {&dc.arrows, &dc.pedals, &dc.wheel, &dc.stick};
    for (int i = 0; i < 4; ++i) {
        groups[i] = &w().create(names[i], &dc.game_object());
        *refs[i] = groups[i];
    }
    struct Case {
        int mode;
        bool shown[4];  // arrows, pedals, wheel, stick
    };
    const Case cases[] = {{controls::TouchButtons, {true, true, false, false}},
                          {controls::Tilt, {false, true, false, false}},
                          {controls::SteeringWheel, {false, true, true, false}},
                          {controls::Joystick, {false, false, false, true}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        controls::set_mobile_control_mode(c.mode);
        dc.Refresh();
        for (int i = 0; i < 4; ++i) EXPECT_EQ(groups[i]->active_self(), c.shown[i]) << names[i];
    }
}

// The axis is read straight after each pointer call, with no frame between, so press and release
// must take effect at once.
TEST_F(LevelTest, AxisButtonsHoldTheirAxisUntilReleasedOrHidden) {
    GameObject& o = w().create("Drive");
    AxisButton& drive = o.add_component<AxisButton>();
    drive.axis = "Vertical";
    drive.value = 1;
    frames(1);
    drive.on_pointer_down({});
    EXPECT_EQ(e().input().axis("Vertical"), 1);
    drive.on_pointer_up();
    EXPECT_EQ(e().input().axis("Vertical"), 0);
    drive.on_pointer_down({});
    // No pointer release follows here: deactivating the object alone has to return the axis to 0,
    // or the vehicle would keep driving.
    o.set_active(false);  // the driving controls hidden while held
    EXPECT_EQ(e().input().axis("Vertical"), 0);
}

TEST_F(LevelTest, GetInAndGetOutFollowThePlayersModeAndHideWithTheControls) {
    VehicleButtons& vb = w().create("VehicleButtons").add_component<VehicleButtons>();
    vb.hud = hud;
    GameObject& in = w().create("GetIn");
    GameObject& out = w().create("GetOut");
    vb.SitInCar = &in.add_component<Button>();
    vb.GetOutOfCar = &out.add_component<Button>();
    // Both start hidden, so the first check shows that bringing up the controls does not offer the
    // vehicle by itself.
    in.set_active(false);
    out.set_active(false);
    begin();
    hud->onShowHUD();
    hud->onshowcontrol();
    frames(1);
    EXPECT_FALSE(in.active_self()) << "not offered yet";
    in.set_active(true);  // the level offers the vehicle (both, as level 1 does)
    out.set_active(true);
    frames(1);
    EXPECT_TRUE(in.active_self());
    EXPECT_FALSE(out.active_self());
    // The mode must change before onshowcontrol, which picks the controls by it. GetOut was hidden
    // a frame earlier and now returns without being activated again, so the offer outlives the
    // hiding.
    lm->SetPlayerState(PlayerState::onRide);
    hud->onshowcontrol();
    frames(1);
    EXPECT_FALSE(in.active_self());
    EXPECT_TRUE(out.active_self());
    hud->onhideControl();  // a cutscene
    frames(1);
    EXPECT_FALSE(in.active_self());
    EXPECT_FALSE(out.active_self());
}

}  // namespace
}  // namespace lifesim
