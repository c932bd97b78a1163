// The driving levels' small behaviours on a whole level rig. Contacts are handed to the behaviours
// directly (the physics that delivers them has its own tests), frames run for real.
#include <gtest/gtest.h>

#include "activities/vehicle_tasks.h"
#include "activities/world_reactions.h"
#include "core/level_fixture.h"
#include "engine/render_components.h"

namespace lifesim {
namespace {

class VehicleTasksTest : public test::LevelTest {
protected:
    // A body part that touches trigger volumes, tagged as the rule needs.
    Collider& toucher(const char* tag) {
        GameObject& o = w().create(std::string("Toucher ") + tag);
        o.set_tag(tag);
        o.set_position({0, -500, 0});  // far from everything: only the calls below reach the zones
        return o.add_component<BoxCollider>();
    }
    Image& bar(const char* name) { return w().create(name).add_component<Image>(); }
    GameObject& zone(const char* name) { return w().create(name); }
};

TEST_F(VehicleTasksTest, ParkingFillsTheBarOnlyInsideBothZonesAndWinsFromTheFrameAfterItIsFull) {
    Collider& player_part = toucher("Player");
    Collider& crate = toucher("crate");
    auto& outer = zone("Outer").add_component<parkhere>();
    outer.greenimage = &hidden("Green", nullptr);
    auto& spot = zone("Spot").add_component<parkhere1>();
    spot.mask = &bar("Bar");
    spot.slider = &hidden("Slider", nullptr);
    spot.grenimage = &hidden("Gren", nullptr);
    begin();
    EXPECT_EQ(parkhere::instance.try_get(), &outer);
    EXPECT_EQ(parkhere1::instance.try_get(), &spot);
    EXPECT_EQ(spot.mask->fillAmount, 0.0f);

    // Another tag staying changes nothing; the player in the spot without the outer zone only shows
    // the spot's indicator.
    spot.on_trigger_stay(crate);
    EXPECT_FALSE(spot.grenimage->active_self());
    for (int i = 0; i < 30; ++i) spot.on_trigger_stay(player_part), frames(1);
    EXPECT_TRUE(spot.grenimage->active_self());
    EXPECT_FALSE(spot.isparked);
    EXPECT_EQ(spot.mask->fillAmount, 0.0f);

    // In both: the bar fills by 0.01 a frame. Any collider leaving for one frame starts it over.
    auto park_frames = [&](int n) {
        for (int i = 0; i < n; ++i) {
            outer.on_trigger_stay(player_part);
            spot.on_trigger_stay(player_part);
            frames(1);
        }
    };
    park_frames(50);
    EXPECT_TRUE(outer.greenimage->active_self());
    EXPECT_TRUE(spot.slider->active_self());
    EXPECT_NEAR(spot.mask->fillAmount, 0.5f, 1e-4f);
    outer.on_trigger_exit(crate);  // clears the outer flag until the next stay
    EXPECT_FALSE(outer.a);
    spot.on_trigger_exit(crate);
    frames(1);
    EXPECT_EQ(spot.mask->fillAmount, 0.0f);

    park_frames(100);
    EXPECT_LT(spot.mask->fillAmount, 1.0f);  // 100 × 0.01 in 32 bits stays just under 1
    EXPECT_EQ(body->drag, 10.0f);            // still the intro's brake, not the parking's
    body->drag = 0.01f;
    park_frames(1);
    EXPECT_GE(spot.mask->fillAmount, 1.0f);
    EXPECT_TRUE(spot.slider->active_self());
    park_frames(1);  // the frame after: success, the car halts, the bar's container hides
    EXPECT_EQ(body->drag, 10.0f);
    run_for(2.1);
    EXPECT_TRUE(hud->LevelUpPopup->active_self());

    // Frozen time: the bar does not move.
    spot.mask->set_fill_amount(0.3f);
    e().time().time_scale = 0;
    park_frames(10);
    EXPECT_NEAR(spot.mask->fillAmount, 0.3f, 1e-6f);
}

TEST_F(VehicleTasksTest, BrakesSetTheDragsAndOnlySomeReleaseThem) {
    Collider& player_part = toucher("Player");
    Collider& vehicle_part = toucher("PlayerVehicle");
    GameObject& parked = zone("ParkedCar");
    Rigidbody& parked_body = parked.add_component<Rigidbody>();
    parked_body.useGravity = false;
    auto& halt = parked.add_component<carstop>();
    GameObject& other_car = zone("OtherCar");
    Rigidbody& other_body = other_car.add_component<Rigidbody>();
    other_body.useGravity = false;
    auto& halter = zone("HaltZone").add_component<cardrag>();
    halter.car = &other_car;
    auto& brake = zone("BrakeZone").add_component<rigi>();
    brake.rb = body;
    auto& release = zone("Release").add_component<drag0>();
    begin();

    // carstop: halts while the player enters, drives on when anything leaves.
    halt.on_trigger_enter(vehicle_part);
    EXPECT_EQ(parked_body.drag, 0.0f);
    halt.on_trigger_enter(player_part);
    EXPECT_EQ(parked_body.drag, 10.0f);
    halt.on_trigger_exit(vehicle_part);
    EXPECT_EQ(parked_body.drag, 0.0f);

    // cardrag: the player's vehicle halts the car for good; the player on foot does not.
    halter.on_trigger_enter(player_part);
    EXPECT_EQ(other_body.drag, 0.0f);
    halter.on_trigger_enter(vehicle_part);
    run_for(5);
    EXPECT_EQ(other_body.drag, 10.0f);

    // rigi: 20 for one second per entry; a second entry half a second later is cut short by the
    // first release, then released again a second after it.
    release.dragzero();
    EXPECT_EQ(body->drag, 0.01f);
    brake.on_trigger_enter(vehicle_part);
    EXPECT_EQ(body->drag, 0.01f);
    brake.on_trigger_enter(player_part);
    EXPECT_EQ(body->drag, 20.0f);
    EXPECT_EQ(logged("jhsgdjh"), 1u);
    run_for(0.5);
    brake.on_trigger_enter(player_part);
    run_for(0.55);
    EXPECT_EQ(body->drag, 0.0f);  // the first entry's release
    brake.stop();
    EXPECT_EQ(body->drag, 20.0f);
    run_for(0.5);
    EXPECT_EQ(body->drag, 0.0f);  // the second entry's release
}

TEST_F(VehicleTasksTest, TheChaseCountsDownInTwentiesAndOnlyTheStepToZeroWins) {
    Collider& criminal = toucher("criminal");
    Collider& player_part = toucher("Player");
    GameObject& bumper = zone("Bumper");
    auto& chase = bumper.add_component<collisionchase>();
    chase.health = 55;  // start() puts it back to 100
    GameObject& bar_object = w().create("HealthSlider");
    Slider& slid = bar_object.add_component<Slider>();
    slid.maxValue = 100;
    chase.slid = &slid;
    chase.levelupp = &gm->game_object();
    e().time().time_scale = 0.5f;
    begin();
    EXPECT_EQ(chase.health, 100);
    EXPECT_EQ(e().time().time_scale, 1.0f);

    chase.on_trigger_enter(player_part);
    EXPECT_EQ(chase.health, 100);
    const int expected[] = {80, 60, 40, 20, 0, -20};
    for (int h : expected) {
        chase.on_trigger_enter(criminal);
        EXPECT_EQ(chase.health, h);
        EXPECT_EQ(logged(std::to_string(h)), 1u) << h;
        EXPECT_EQ(logged("levelup"), h <= 0 ? 1u : 0u) << h;
    }
    EXPECT_EQ(slid.value(), 0.0f);  // the slider's range keeps it at its minimum
    run_for(2.1);
    EXPECT_TRUE(hud->LevelUpPopup->active_self());
}

TEST_F(VehicleTasksTest, TwoObstacleHitsWreckTheTruckAndFailTheLevelEveryFrame) {
    Collider& player_part = toucher("Player");
    Collider& vehicle_part = toucher("PlayerVehicle");
    auto& truck = zone("Truck").add_component<truckhealth>();
    truck.mask = &bar("Health");
    truck.mask->set_fill_amount(0.2f);  // start() fills it
    auto& spot = zone("Spot").add_component<parkhere1>();
    spot.mask = &bar("ParkBar");
    spot.slider = &hidden("Slider", nullptr);
    spot.grenimage = &hidden("Gren", nullptr);
    GameObject& cone = zone("Cone");
    MeshRenderer& look = cone.add_component<MeshRenderer>();
    auto& obstacle = cone.add_component<playerdetection>();
    obstacle.mat = Color{1, 0.5f, 0, 1};
    begin();
    EXPECT_EQ(truck.mask->fillAmount, 1.0f);

    obstacle.on_trigger_enter(vehicle_part);  // the shell tagged "PlayerVehicle" does no damage
    EXPECT_EQ(truck.mask->fillAmount, 1.0f);
    obstacle.on_trigger_enter(player_part);
    EXPECT_EQ(truck.mask->fillAmount, 0.5f);
    EXPECT_EQ(look.effective_color(), (Color{1, 0.5f, 0, 1}));
    frames(10);
    EXPECT_EQ(ads.shown, 0);  // no failure yet
    obstacle.on_trigger_enter(player_part);
    EXPECT_EQ(truck.mask->fillAmount, 0.0f);
    spot.mask->set_fill_amount(0.7f);
    frames(3);
    EXPECT_EQ(spot.mask->fillAmount, 0.0f);
    // truckhealth reports onFail in every frame; the game manager ends the level (and asks for its
    // interstitial) once.
    EXPECT_EQ(ads.shown, 1);
    run_for(2.1);
    EXPECT_TRUE(hud->LevelFailPopup->active_self());
}

TEST_F(VehicleTasksTest, AFallenCrateShowsTheFailurePopupAtOnce) {
    Collider& crate = toucher("crate");
    Collider& player_part = toucher("Player");
    GameObject& truck = zone("Truck");
    Rigidbody& truck_body = truck.add_component<Rigidbody>();
    truck_body.useGravity = false;
    auto& load = zone("LoadZone").add_component<truckload>();
    load.car = &truck;
    begin();
    hud->PopCanvas->set_enabled(false);
    load.on_trigger_enter(player_part);
    EXPECT_FALSE(hud->LevelFailPopup->active_self());
    load.on_trigger_enter(crate);
    EXPECT_TRUE(hud->LevelFailPopup->active_self());
    EXPECT_TRUE(hud->PopCanvas->enabled());
    EXPECT_FALSE(hud->HUD->enabled());
    EXPECT_EQ(truck_body.drag, 10.0f);
    EXPECT_EQ(ads.shown, 0);  // the game manager is not involved
}

TEST_F(VehicleTasksTest, TheRivalAtTheFinishFailsTheLevelAndThePlayerOnlyLogsItsName) {
    Collider& rival = toucher("Rival");
    Collider& player_part = toucher("PlayerVehicle");
    auto& finish = zone("Finish").add_component<RaceDestination>();
    begin();
    EXPECT_EQ(finish.LM.try_get(), lm);
    lm->UseTimer = true;
    finish.on_trigger_enter(player_part);
    EXPECT_EQ(logged("Toucher PlayerVehicle"), 1u);
    EXPECT_TRUE(lm->UseTimer);
    finish.on_trigger_enter(rival);
    EXPECT_EQ(logged("Toucher Rival"), 1u);
    EXPECT_FALSE(lm->UseTimer);
    EXPECT_EQ(plays("Lose"), 1u);
    finish.on_trigger_enter(rival);  // each entry fails again
    EXPECT_EQ(plays("Lose"), 2u);
    run_for(2.1);
    EXPECT_TRUE(hud->LevelFailPopup->active_self());
}

TEST_F(VehicleTasksTest, TheFuelGaugeDrainsWithDistanceAndAnEmptyTankFailsOnce) {
    GameObject& truck = zone("Truck");
    GameObject& gauge_object = w().create("Gauge");
    Slider& gauge = gauge_object.add_component<Slider>();
    auto& tank = gauge_object.add_component<fuel>();
    tank.healthbar = &gauge;
    tank.vehicle = &truck;
    tank.capacity = 3;
    tank.metresPerUnit = 10;
    tank.failWhenEmpty = true;
    begin();
    EXPECT_EQ(gauge.maxValue, 3.0f);
    EXPECT_EQ(gauge.value(), 3.0f);
    truck.set_position({6, 5, 8});  // 10 m over the ground; height does not count
    frames(1);
    EXPECT_EQ(gauge.value(), 2.0f);
    truck.set_position({6, 5, 33});  // 25 m: two units, 5 m carried over
    frames(1);
    EXPECT_EQ(gauge.value(), 0.0f);
    frames(5);
    EXPECT_EQ(ads.shown, 1);
    run_for(2.1);
    EXPECT_TRUE(hud->LevelFailPopup->active_self());

    tank.SetMaxHealth(50);
    tank.sethealth(20);
    EXPECT_EQ(gauge.maxValue, 50.0f);
    EXPECT_EQ(gauge.value(), 20.0f);
}

TEST_F(VehicleTasksTest, TheFuelBarEmptiesInFiveFramesAndThenLogsEveryFrame) {
    auto& gauge = zone("Bar").add_component<fuelbar>();
    gauge.health_bar = &bar("Fill");
    frames(4);
    EXPECT_NEAR(gauge.health_bar->fillAmount, 0.2f, 1e-5f);
    EXPECT_EQ(logged("ghf"), 0u);
    frames(1);
    EXPECT_NEAR(gauge.health_bar->fillAmount, 0.0f, 1e-6f);  // five 32-bit steps of 0.2 leave a trace
    frames(2);
    EXPECT_EQ(logged("ghf"), 3u);
}

TEST_F(VehicleTasksTest, PropsTiltRiseSinkAndVanish) {
    GameObject& tyre = zone("Tyre");
    tyre.add_component<tyrebrust>();
    GameObject& platform = zone("Platform");
    platform.set_position({-12, 0, 8});
    auto& lift = platform.add_component<elevator>();
    lift.uppos = &zone("Up");
    GameObject& shot = zone("Shot");
    shot.add_component<Bullet>().lifeTime = 0.5f;
    const Ref<GameObject> shot_ref = &shot;
    GameObject& balloon = zone("Balloon");
    balloon.set_euler_angles({0, 0, 90});  // lying on its side: up points along -X
    Rigidbody& lift_body = balloon.add_component<Rigidbody>();
    lift_body.useGravity = false;
    balloon.add_component<balon>().thrust = 2;
    begin();
    const Vec3 tilt = tyre.euler_angles();
    EXPECT_NEAR(tilt.x, 1.791f, 1e-3f);
    EXPECT_NEAR(tilt.y, 179.191f, 1e-3f);
    EXPECT_NEAR(tilt.z, 360 - 5.095f, 1e-3f);
    EXPECT_EQ(lift.uppos->position(), (Vec3{-12, -12.28f, 8}));

    run_for(1);
    EXPECT_NEAR(platform.position().y, -2.0f, 0.05f);  // 2 m/s
    EXPECT_FALSE(shot_ref);                            // gone after its life time
    EXPECT_LT(lift_body.velocity().x, -1.5f);          // 2 N on 1 kg for about a second
    EXPECT_NEAR(lift_body.velocity().y, 0.0f, 1e-3f);
    run_for(6);
    EXPECT_EQ(platform.position(), (Vec3{-12, -12.28f, 8}));  // stops exactly on the target
}

// Solid contacts end to end: a falling projectile vanishes on the frame after it lands.
TEST_F(VehicleTasksTest, AProjectileThatHitsASolidIsRemovedAtOnce) {
    GameObject& ground = zone("Ground");
    ground.set_position({0, -600.5f, 0});
    ground.add_component<BoxCollider>().size = {10, 1, 10};
    GameObject& shot = zone("Shot");
    shot.set_position({0, -599.0f, 0});
    shot.add_component<SphereCollider>().radius = 0.2f;
    shot.add_component<Rigidbody>();
    shot.add_component<Bullet>().lifeTime = 30;
    const Ref<GameObject> shot_ref = &shot;
    begin();
    for (int i = 0; i < 60 && shot_ref; ++i) frames(1);
    EXPECT_FALSE(shot_ref);
    EXPECT_LT(e().time().time, 1.0);  // well before its life time
}

}  // namespace
}  // namespace lifesim
