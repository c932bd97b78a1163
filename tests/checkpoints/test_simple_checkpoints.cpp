// Plain chain links, the garage door, the contact and hand-button doors, the key zone and the arrow.
#include <string>

#include <gtest/gtest.h>

#include "activities/inventory.h"
#include "checkpoint_fixture.h"
#include "checkpoints/simple_checkpoints.h"

namespace lifesim {
namespace {

class SimpleCheckpointTest : public test::CheckpointTest {
protected:
    // A door object whose animator has the door parameters ("door", "MainDoor" integers and the
    // trigger "close").
    Animator& door_animator(GameObject& door) {
        door.set_active(false);
        auto& a = door.add_component<Animator>();
        a.controller.parameters = {{"door", AnimatorParameterType::Int, false, 0, 0},
                                   {"MainDoor", AnimatorParameterType::Int, false, 0, 0},
                                   {"close", AnimatorParameterType::Trigger, false, 0, 0}};
        AnimatorLayer l;
        l.name = "Base";
        l.states = {{"Shut", 1, true, 1, {}}};
        a.controller.layers.push_back(l);
        door.set_active(true);
        return a;
    }
    GameObject& ui_button(const char* name, bool active) {
        GameObject& o = w().create(name);
        o.add_component<Button>();
        o.set_active(active);
        return o;
    }
};

// ActivateNext hands over to the parent's child at index 1 and removes its own link; on the last
// link (no second child) it does nothing. Contacts do nothing.
TEST_F(SimpleCheckpointTest, ChainLinksHandOverOnlyWhenToldAndNotFromTheLastLink) {
    GameObject& links = w().create("Links");
    GameObject& first = w().create("First", &links);
    GameObject& second = w().create("Second", &links);
    second.set_active(false);
    auto& a = first.add_component<SimpleCheckpoint>();
    auto& b = second.add_component<ObjectiveComplete>();
    b.ObjectiveName = "first";
    frames(1);
    EXPECT_EQ(a.LM.try_get(), lm);  // found through the level manager's tag
    a.on_trigger_enter(collider(player));
    EXPECT_FALSE(second.active_self());

    a.ActivateNext();
    EXPECT_TRUE(second.active_self());
    EXPECT_TRUE(first.destroy_pending());
    frames(1);
    ASSERT_EQ(links.child_count(), 1u);
    b.ActivateNext();  // now the last link
    frames(1);
    EXPECT_EQ(links.child_count(), 1u);
    EXPECT_FALSE(second.destroy_pending());
    EXPECT_EQ(lm->ObjectiveCompleted, 0);  // ObjectiveComplete reports nothing
}

// The garage door opens for the body of the player's mode only, logs "enter" only on a change,
// "stay" every step, and "exit" on leaving; it finds a lost level manager again.
TEST_F(SimpleCheckpointTest, GarageDoorOpensForTheRightBodyInTheRightMode) {
    GameObject& door = w().create("GarageDoor");
    Animator& anim = door_animator(door);
    GameObject& zone = w().create("GarageZone");
    auto& g = zone.add_component<GarageDoorController>();
    g.GarageDoor = &door;
    frames(1);
    ASSERT_EQ(g.anim.try_get(), &anim);

    struct Case {
        PlayerState mode;
        GameObject* body;
        bool opens;
    };
    const Case cases[] = {{PlayerState::onFoot, player, true},
                          {PlayerState::onFoot, vehicle, false},
                          {PlayerState::onRide, vehicle, true},
                          {PlayerState::onRide, player, false},
                          {PlayerState::onFoot, stray, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body->name() + " while " + std::to_string(int(c.mode)));
        log::clear_capture();
        anim.set_integer("door", 0);
        lm->SetPlayerState(c.mode);
        g.on_trigger_enter(collider(c.body));
        EXPECT_EQ(anim.get_integer("door"), c.opens ? 1 : 0);
        EXPECT_EQ(logged("enter"), c.opens ? 1u : 0u);
        g.on_trigger_enter(collider(c.body));  // already open: no second line
        EXPECT_EQ(logged("enter"), c.opens ? 1u : 0u);
        g.on_trigger_stay(collider(c.body));
        g.on_trigger_stay(collider(c.body));
        EXPECT_EQ(logged("stay"), c.opens ? 2u : 0u);
        g.on_trigger_exit(collider(c.body));
        EXPECT_EQ(anim.get_integer("door"), 0);
        EXPECT_EQ(logged("exit"), c.opens ? 1u : 0u);
    }

    g.LM = nullptr;  // lost: renewed on the next contact
    lm->SetPlayerState(PlayerState::onFoot);
    g.on_trigger_enter(collider(player));
    EXPECT_EQ(g.LM.try_get(), lm);
    EXPECT_EQ(anim.get_integer("door"), 1);
}

// Without the key the locked door shows nothing; with it the hand button stays until pressed. The
// press opens the door, reveals the spear, uses the key up, reports the objective and keeps the
// door sound on for 5 s.
TEST_F(SimpleCheckpointTest, LockedDoorOpensWithTheKeyAndReportsItsObjective) {
    GameObject& door = w().create("Door");
    Animator& anim = door_animator(door);
    GameObject& inv_object = w().create("Inventory");
    auto& inv = inv_object.add_component<inventory>();
    inventory::instamce = &inv;
    GameObject& spear = w().create("Spear");
    spear.set_active(false);
    inv.spear = &spear;
    GameObject& hand = ui_button("Hand", false);
    GameObject& slot = ui_button("KeySlot", true);
    GameObject& key = w().create("KeyInHand");
    key.set_active(false);
    GameObject& sound = w().create("DoorSound");
    sound.set_active(false);
    GameObject& zone = w().create("DoorZone");
    auto& d = zone.add_component<lockeddoor>();
    d.doorToOpen = &door;
    d.hand = &hand.get_component<Button>().get();
    d.keypanelbtn = &slot.get_component<Button>().get();
    d.dooropensound = &sound;
    d.key1 = &key;
    d.ObjectiveName = "first";

    d.on_trigger_enter(collider(player));
    EXPECT_FALSE(hand.active_self());  // no key
    key.set_active(true);
    d.on_trigger_enter(collider(stray));
    EXPECT_FALSE(hand.active_self());  // not the player
    d.on_trigger_enter(collider(player));
    EXPECT_TRUE(hand.active_self());
    frames(10);
    EXPECT_TRUE(hand.active_self());  // stays until pressed

    d.actionbtndoor();
    EXPECT_TRUE(spear.active_self());
    EXPECT_TRUE(anim.get_trigger("close"));
    EXPECT_FALSE(hand.active_self());
    EXPECT_FALSE(slot.get_component<Button>()->interactable);
    EXPECT_FALSE(key.active_self());
    EXPECT_EQ(lm->ObjectiveCompleted, 1);
    EXPECT_TRUE(sound.active_self());
    frames(60 * 5 - 2);
    EXPECT_TRUE(sound.active_self());
    frames(3);
    EXPECT_FALSE(sound.active_self());
}

// Any body opens a main door; every leave closes it 3 s later even if a body entered meanwhile,
// and a later entry opens it again.
TEST_F(SimpleCheckpointTest, MainDoorClosesThreeSecondsAfterEveryLeave) {
    GameObject& door = w().create("Door");
    Animator& anim = door_animator(door);
    GameObject& zone = w().create("Zone", &door);
    auto& m = zone.add_component<MainDoor>();
    m.value = 2;
    frames(1);
    ASSERT_EQ(m.MainDoorAnim.try_get(), &anim);  // found on an ancestor

    m.on_trigger_enter(collider(stray));
    EXPECT_EQ(anim.get_integer("MainDoor"), 2);
    m.on_trigger_exit(collider(stray));
    frames(60);
    m.on_trigger_enter(collider(player));  // entering again does not cancel that closing
    frames(60 * 2 - 5);
    EXPECT_EQ(anim.get_integer("MainDoor"), 2);
    frames(10);
    EXPECT_EQ(anim.get_integer("MainDoor"), 0);
    m.on_trigger_enter(collider(vehicle));
    EXPECT_EQ(anim.get_integer("MainDoor"), 2);
}

// The morgue door: the player shows the hand button and any other body hides it; the press opens
// the door and, after the 5 s of door sound, fires the bed's "close".
TEST_F(SimpleCheckpointTest, MorgueDoorOpensThenMovesTheBedAfterTheSound) {
    GameObject& door = w().create("Door");
    Animator& door_anim = door_animator(door);
    GameObject& bed = w().create("Bed");
    Animator& bed_anim = door_animator(bed);
    GameObject& hand = ui_button("Hand", false);
    GameObject& sound = w().create("Sound");
    sound.set_active(false);
    GameObject& zone = w().create("Zone");
    auto& m = zone.add_component<morduedoor>();
    m.doorToOpen = &door;
    m.morguebed = &bed;
    m.hand = &hand.get_component<Button>().get();
    m.dooropensound = &sound;

    m.on_trigger_enter(collider(player));
    EXPECT_TRUE(hand.active_self());
    m.on_trigger_enter(collider(stray));
    EXPECT_FALSE(hand.active_self());  // even with the player still there
    m.on_trigger_enter(collider(player));
    m.actionbtndoor();
    EXPECT_FALSE(hand.active_self());
    EXPECT_TRUE(door_anim.get_trigger("close"));
    EXPECT_TRUE(sound.active_self());
    EXPECT_FALSE(bed_anim.get_trigger("close"));
    frames(60 * 5 + 2);
    EXPECT_FALSE(sound.active_self());
    EXPECT_TRUE(bed_anim.get_trigger("close"));
}

// The arrow faces the object tagged "CP" and keeps its last direction when there is none.
TEST_F(SimpleCheckpointTest, ArrowFacesTheCurrentCheckpointAndKeepsItsDirectionWithoutOne) {
    for (auto* c : cps) c->game_object().set_active(false);  // no "CP" yet
    GameObject& arrow = w().create("Arrow");
    arrow.set_position({0, 2, 0});
    arrow.add_component<ArrowPointer>();
    GameObject& target = w().create("Target");
    target.set_position({10, 2, 0});
    target.set_tag("CP");
    frames(1);
    EXPECT_NEAR(arrow.forward().x, 1, 1e-4);
    target.set_position({0, 2, -10});
    frames(1);
    EXPECT_NEAR(arrow.forward().z, -1, 1e-4);
    target.set_tag("");
    target.set_position({10, 2, 0});
    frames(1);
    EXPECT_NEAR(arrow.forward().z, -1, 1e-4);
    EXPECT_NEAR(arrow.up().y, 1, 1e-4);
}

// A door from scene data: shut, its panel stops the walker; once "close" fires the panel slides up
// out of the way and the walker goes through.
class DoorWalkTest : public test::EngineTest {};

TEST_F(DoorWalkTest, AShutDoorStopsThePlayerAndAnOpenedOneLetsThemThrough) {
    register_game_classes();
    ASSERT_TRUE(e().scenes().load_now("door_walk"));
    GameObject& player = w().find_with_tag("Player").get();
    GameObject& panel = w().roots()[2]->find("Panel").get();
    e().input().set_axis("Verticall", 1);
    frames(180);
    EXPECT_LT(player.position().z, 3.8f);
    EXPECT_GT(player.position().z, 2.5f);
    EXPECT_NEAR(panel.position().y, 1.5f, 1e-4);

    panel.parent()->get_component<Animator>()->set_trigger("close");
    frames(60);
    EXPECT_NEAR(panel.position().y, 5.1f, 1e-3);
    frames(120);
    EXPECT_GT(player.position().z, 6.0f);
}

}  // namespace
}  // namespace lifesim
