// The park, gym and party reactions and the house, sky and clothes switches.
#include <gtest/gtest.h>

#include "engine/physics.h"
#include "engine/render_components.h"
#include "engine/scene_wiring.h"
#include "engine/ui.h"
#include "engine/ui_layout.h"

#include "activities/activity_fixture.h"
#include "activities/world_reactions.h"
#include "frontend/levelmanager.h"

namespace lifesim {
namespace {

// Calls the trigger handlers of small scene behaviours directly with tagged colliders, then reads
// the effects from the rig: active objects, animator parameters and the number of level reports.
class ReactionTest : public test::ActivityTest {
protected:
    // A body with that tag, to hand to a trigger reaction.
    Collider& body(const char* tag) {
        // Each call makes a new object, so a test that needs the same collider to enter twice or
        // to leave again keeps the returned reference.
        GameObject& o = w().create(std::string("Body ") + tag);
        o.set_tag(tag);
        return o.add_component<BoxCollider>();
    }
};

TEST_F(ReactionTest, BananaHitsWinOnceOnBannafallAndEveryTimeOnBallcol) {
    Animator& kid = character("Kid", {"bana"});
    auto& once = w().create("Ball").add_component<bannafall>();
    once.myPlayer = &kid.game_object();
    once.evcam = &hidden("EvCam", nullptr);
    once.sucesssound = &hidden("Yay", nullptr);
    auto& every = once.game_object().add_component<ballcol>();
    every.ped = &kid.game_object();
    begin();
    // Switched on after the level has begun, so the false checked at the end must come from the
    // banana hits.
    lm->UseTimer = true;
    Collider& banana = body("banana");
    // The wrong tag goes first: had it counted, the report total would already be above zero.
    once.on_trigger_enter(body("Player"));
    every.on_trigger_enter(body("Player"));
    EXPECT_EQ(reports(), 0);
    for (int hit = 0; hit < 2; ++hit) {
        once.on_trigger_enter(banana);
        every.on_trigger_enter(banana);
    }
    EXPECT_EQ(reports(), 3) << "bannafall once, ballcol twice";
    EXPECT_TRUE(once.evcam->active_self());
    EXPECT_TRUE(once.sucesssound->active_self());
    EXPECT_TRUE(kid.get_trigger("bana"));
    EXPECT_FALSE(lm->UseTimer);
}

TEST_F(ReactionTest, BallrollLaughsAndBallmovePushesWhileThePlayerIsIn) {
    Animator& me = character("Me", {"bana"}, {"pushball"});
    auto& roll = w().create("Ball").add_component<ballroll>();
    roll.ped = &me.game_object();
    roll.laugh = &hidden("Laugh", nullptr);
    auto& push = roll.game_object().add_component<ballmove>();
    push.myplayer = &me.game_object();
    begin();
    Collider& player = body("Player");
    push.on_trigger_enter(player);
    EXPECT_TRUE(me.get_bool("pushball"));
    // A collider with another tag leaves while the player is still inside, and the push has to go
    // on. The player's own exit ends it.
    push.on_trigger_exit(body("b"));
    EXPECT_TRUE(me.get_bool("pushball"));
    push.on_trigger_exit(player);
    EXPECT_FALSE(me.get_bool("pushball"));
    roll.on_trigger_enter(body("banana"));
    EXPECT_TRUE(roll.laugh->active_self());
    EXPECT_EQ(reports(), 1);
}

TEST_F(ReactionTest, SlipSetoffAndThePathChoice) {
    auto& s = w().create("Puddle").add_component<slip>();
    s.walkingplayer = &w().create("Walking");
    s.sliperplayer = &hidden("Slipping", nullptr);
    // The puddle reacts to the tag "b" and swaps the two figures; "g" leaves the walking one in
    // place.
    s.on_trigger_enter(body("g"));
    EXPECT_TRUE(s.walkingplayer->active_self());
    s.on_trigger_enter(body("b"));
    EXPECT_FALSE(s.walkingplayer->active_self());
    EXPECT_TRUE(s.sliperplayer->active_self());

    auto& off = w().create("Home").add_component<setoff>();
    off.boy = &w().create("Boy");
    off.girl = &w().create("Girl");
    // Each tag hides a different object: "g" the girl, "b" the boy, and "boxx" the object that
    // carries the behaviour. These calls come before begin(), so they need no started level.
    off.on_trigger_enter(body("g"));
    EXPECT_TRUE(off.boy->active_self());
    EXPECT_FALSE(off.girl->active_self());
    off.on_trigger_enter(body("b"));
    EXPECT_FALSE(off.boy->active_self());
    off.on_trigger_enter(body("boxx"));
    EXPECT_FALSE(off.game_object().active_self());

    begin();
    auto& wrong = w().create("WrongPath").add_component<Lvl6scr>();
    wrong.gamemanager = &gm->game_object();
    auto& right = w().create("RightPath").add_component<Lvl6scr>();
    right.gamemanager = &gm->game_object();
    // This flag alone separates the two paths: set, the player's entry wins the level; left at its
    // default, the same entry fails it.
    right.go = true;
    wrong.on_trigger_enter(body("b"));
    EXPECT_EQ(reports(), 0);
    right.on_trigger_enter(body("Player"));
    run_for(2.1);
    EXPECT_TRUE(won());
    EXPECT_FALSE(lost());
    // The level is already won here, and the wrong path still brings up the failure, so an earlier
    // win does not block it. The 2.1 s give the result time to show.
    wrong.on_trigger_enter(body("Player"));
    run_for(2.1);
    EXPECT_TRUE(lost());
}

TEST_F(ReactionTest, TheHouseOfTheSelectedLevel) {
    // Levels 1 to 4 show the first house, 5 to 8 the second and 9 to 12 the third. The cases take
    // the edges of these ranges and the values just outside them, 0 and 13.
    const struct {
        int key;
        int shown;  // -1: nothing changes
    } cases[] = {{1, 0}, {4, 0}, {5, 1}, {8, 1}, {9, 2}, {11, 2}, {12, 2}, {0, -1}, {13, -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        e().prefs().set_int(levelmanager::kSelectedLevelKey, c.key);
        // The plot stays inactive while its list is filled, because the behaviour chooses the
        // house once the plot is switched on. The selected level is stored before that for the
        // same reason.
        GameObject& holder = hidden("Plot", nullptr);
        auto& houses = holder.add_component<changehouse>();
        for (int i = 0; i < 3; ++i)
            houses.houses.push_back(&w().create("House" + std::to_string(i), &holder));
        // Starts with the first and third house on and the second off. No valid level gives this
        // pattern, so a key that changes nothing can be told from one that picks a house.
        houses.houses[1]->set_active(false);
        holder.set_active(true);
        frames(1);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(houses.houses[size_t(i)]->active_self(), c.shown < 0 ? i != 1 : i == c.shown) << i;
        // Removes the whole plot, so the next case starts from new houses in the same starting
        // pattern.
        w().destroy(&holder);
        frames(1);
    }
}

// A level whose content is not in the scene has an empty entry: selecting it switches nothing on.
TEST_F(ReactionTest, TheLevelSwitchSkipsAnEmptyEntry) {
    e().prefs().set_int(levelmanager::kSelectedLevelKey, 2);
    GameObject& holder = hidden("Levels", nullptr);
    auto& content = holder.add_component<lvl>();
    GameObject& first = hidden("Level 1", &holder);
    // Level 2 selects the second entry, the empty one. The first level must stay off, which rules
    // out falling back to it, and no missing reference may be logged.
    content.lvls = {&first, nullptr};
    holder.set_active(true);
    frames(1);
    EXPECT_FALSE(first.active_self());
    EXPECT_EQ(logged_containing("MissingReference"), 0u);
}

TEST_F(ReactionTest, ClothesTexturesSkyAndCamera) {
    Material red = material("ShirtA");
    red.color = {1, 0, 0, 1};
    define_material(red);
    define_material(material("ShirtB"));
    Material dark = material("NightSky");
    dark.gradient = true;
    dark.topColor = {0, 0, 0.1f, 1};
    dark.bottomColor = {0.1f, 0.1f, 0.3f, 1};
    define_material(dark);
    auto& clothes = w().create("Clothes").add_component<lvl1scr>();
    // Materials and textures are paired by index. With two materials and one texture, ShirtA gets
    // "stripes" and ShirtB keeps its empty texture name.
    clothes.chmats.resize(2);
    clothes.chmats[0].name = "ShirtA";
    clothes.chmats[1].name = "ShirtB";
    clothes.chtexts.resize(1);
    clothes.chtexts[0].name = "stripes";
    auto& night = w().create("Night").add_component<changeskybox>();
    // The sky is given by name, so the material has to be defined before begin(). The colours
    // expected below are the top and bottom of its gradient.
    night.secondskybox.name = "NightSky";
    auto& cut = w().create("CamFx").add_component<cameraefectlvl1>();
    cut.cam = &w().create("WakeCam");
    begin();
    EXPECT_EQ(find_material("ShirtA")->mainTexture.name, "stripes");
    EXPECT_EQ(find_material("ShirtA")->color, (Color{1, 0, 0, 1})) << "only the texture changes";
    EXPECT_EQ(find_material("ShirtB")->mainTexture.name, "") << "no texture paired with it";
    EXPECT_EQ(sky(), Sky::vertical_gradient({0, 0, 0.1f, 1}, {0.1f, 0.1f, 0.3f, 1}));
    EXPECT_FALSE(cut.cam->active_self());
}

TEST_F(ReactionTest, TurnersAndTheFollowingCamera) {
    GameObject& fan = w().create("Fan");
    fan.add_component<rotate>().speed = 90;
    GameObject& wheel = w().create("Wheel");
    // Starts tilted about X and Z to show that the turn changes the Y angle and leaves the other
    // two alone.
    wheel.set_euler_angles({10, 0, 20});
    wheel.add_component<Rotate>();
    GameObject& target = w().create("Target");
    target.set_position({10, 0, 20});
    GameObject& cam = w().create("Cam");
    cam.set_position({0, 5, 0});
    auto& follow = cam.add_component<CameraFollow>();
    follow.target = &target;
    // The camera's goal is the target's x and its z plus the offset: 10 and 20 - 6 = 14. Its
    // height stays at its own 5, not the target's 0.
    follow.ZOffset = -6;
    begin();
    run_for(0.5);
    // The extra 1/60 s is the frame already run by begin(): 90 degrees a second for 0.5167 s gives
    // 46.5 degrees.
    EXPECT_NEAR(fan.euler_angles().y, 90 * (0.5 + 1.0 / 60), 0.01);
    const Vec3 turned = wheel.euler_angles();
    EXPECT_NEAR(turned.y, 100 * (0.5 + 1.0 / 60), 0.01);
    EXPECT_NEAR(turned.x, 10, 0.01);
    EXPECT_NEAR(turned.z, 20, 0.01);
    // 25 physics steps of a tenth each: 1 - 0.9^25 of the way, at the same height.
    const double part = 1 - std::pow(0.9, 25);
    EXPECT_NEAR(cam.position().x, 10 * part, 0.3);
    EXPECT_NEAR(cam.position().z, 14 * part, 0.3);
    EXPECT_FLOAT_EQ(cam.position().y, 5);
    // Another 250 steps shrink the remaining distance to practically nothing, so the tolerance can
    // be much tighter.
    run_for(5);
    EXPECT_NEAR(cam.position().z, 14, 0.01);
}

TEST_F(ReactionTest, RevolvingBadgeTurnsAboutItsZAxis) {
    GameObject& canvas = w().create("Canvas");
    canvas.add_component<Canvas>();
    GameObject& badge = w().create("Badge", &canvas);
    badge.add_component<RectTransform>().sizeDelta = {100, 40};
    Image& face = badge.add_component<Image>();
    badge.add_component<revolveingg>();
    begin();
    // Kept as a value, since the mesh is read again after the turn. The badge has already turned
    // for one frame here, so the two readings lie about 200 degrees apart.
    const Vec3 corner = face.mesh().vertex(0).position;
    run_for(1);
    EXPECT_NEAR(badge.local_euler_angles().z, 200 * (1 + 1.0 / 60), 0.01);
    // The drawn quad turns with it, about the pivot.
    const Vec3 turned = face.mesh().vertex(0).position;
    // An equal distance from the origin shows a pure rotation. That alone would also hold for a
    // quad that never moved, hence the second check that the corner has shifted by more than 10.
    EXPECT_NEAR(std::hypot(turned.x, turned.y), std::hypot(corner.x, corner.y), 1e-3);
    EXPECT_GT(std::abs(turned.x - corner.x) + std::abs(turned.y - corner.y), 10);
}

// ---------------------------------------------------------------------------------------------
// Scene wiring: hold button and object switch
// ---------------------------------------------------------------------------------------------

TEST_F(ReactionTest, AHoldButtonReportsPressAndReleaseInTurnFromPointerOrKey) {
    GameObject& o = w().create("Hold");
    auto& hold = o.add_component<HoldButton>();
    hold.key = "H";
    std::vector<std::string> heard;
    hold.onPress.add_listener(&hold, [&] { heard.push_back("press"); });
    hold.onRelease.add_listener(&hold, [&] { heard.push_back("release"); });
    begin();
    // Repeated downs and ups count once each: the second down finds the button already held, and
    // the second up finds it already released.
    hold.on_pointer_down({});
    hold.on_pointer_down({});
    hold.on_pointer_up();
    hold.on_pointer_up();
    // The key is read while a frame runs, so each change of the key needs a frame before its
    // effect can be checked.
    e().input().press(Key::H);
    frames(1);
    EXPECT_TRUE(hold.held());
    e().input().release(Key::H);
    frames(1);
    // While the button is not interactable, press() returns false and no listener hears it, so
    // this attempt adds nothing to the list.
    hold.interactable = false;
    EXPECT_FALSE(hold.press());
    hold.interactable = true;
    hold.press();
    o.set_active(false);  // hiding the button drops the hold silently
    // One pair comes from the pointer and one from the key. The fifth entry is the direct press(),
    // which has no matching release because the object was hidden.
    EXPECT_EQ(heard, (std::vector<std::string>{"press", "release", "press", "release", "press"}));
    EXPECT_FALSE(hold.held());

    // The switch sits on an inactive object and must still be able to turn that object on.
    auto& sw = hidden("Stage", nullptr).add_component<ObjectSwitch>();
    sw.Activate();
    EXPECT_TRUE(sw.game_object().active_self());
    sw.SetActive(false);
    EXPECT_FALSE(sw.game_object().active_self());
}

}  // namespace
}  // namespace lifesim
