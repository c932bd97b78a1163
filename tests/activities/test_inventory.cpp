// The torch and its battery, the bag's slots and hand-overs, the item-use places, the final patient,
// the delayed item, and the night level's world reactions.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "activities/inventory.h"
#include "activities/world_reactions.h"
#include "checkpoints/checkpoint_fixture.h"
#include "frontend/levelmanager.h"

namespace lifesim {
namespace {

class InventoryTest : public test::CheckpointTest {
protected:
    InventoryTest() {
        // The item chain's objective table: "1" to "13" in order.
        objectives->objectives.clear();
        for (int i = 1; i <= 13; ++i)
            objectives->objectives.push_back({std::to_string(i), "step", 60, false});
        lm->ObjectiveCount = 13;
        lm->CurrentObjectiveCount = 0;
        lm->GetObjective();

        GameObject& o = w().create("Inventory");
        inv = &o.add_component<inventory>();
        for (Ref<GameObject>* f : objects()) *f = &w().create("obj");
        for (Ref<Button>* f : slots()) {
            GameObject& b = w().create("slot");
            *f = &b.add_component<Button>();
            (*f)->interactable = false;
        }
        GameObject& mask = w().create("Mask");
        inv->Mask = &mask.add_component<Image>();
        inv->radio->add_component<AudioSource>();
        GameManager::Instance = gm;
        frames(1);  // start: hides the chain's later items
    }

    std::vector<Ref<GameObject>*> objects() {
        inventory& i = *inv;
        return {&i.tourchon,
                &i.tourchoff,
                &i.tourch,
                &i.batry,
                &i.maintorch,
                &i.inventrypanel,
                &i.key1,
                &i.keyinhand,
                &i.pickkey1btn,
                &i.spear,
                &i.spearpickbtn,
                &i.spearinhand,
                &i.axe,
                &i.axepickbutn,
                &i.axeinhand,
                &i.firsaidbox,
                &i.firstaidpickbtnn,
                &i.firstaidinhandd,
                &i.fuse,
                &i.fusepickbtn,
                &i.fuseinhand,
                &i.bloodbowl,
                &i.bloodbowlpikbtn,
                &i.bloodbowlinhand,
                &i.blodbownatdropplace,
                &i.arow,
                &i.blooddropbtn,
                &i.batrypickbtn,
                &i.hintpanel,
                &i.hint1,
                &i.hint3,
                &i.hint4,
                &i.hint6,
                &i.hint7,
                &i.grandmother,
                &i.lady,
                &i.radio,
                &i.bro,
                &i.ingamecutscene};
    }
    std::vector<Ref<Button>*> slots() {
        inventory& i = *inv;
        return {&i.Key1btn,          &i.spearpanelbtn, &i.axepanelbtn,
                &i.firstaidpanelbtn, &i.fusepanelbtn,  &i.bloodbowlpanelinhand};
    }
    static bool shown(const Ref<GameObject>& o) { return o->active_self(); }
    float charge() const { return inv->Mask->fill_amount(); }

    inventory* inv = nullptr;
};

TEST_F(InventoryTest, StartHidesEveryItemButTheKey) {
    for (auto* f : {&inv->firsaidbox, &inv->spear, &inv->axe, &inv->arow, &inv->blodbownatdropplace,
                    &inv->bloodbowl, &inv->fuse})
        EXPECT_FALSE(shown(*f)) << (*f)->name();
    EXPECT_TRUE(shown(inv->key1));
    EXPECT_FALSE(inv->lighton);
    EXPECT_EQ(inventory::instamce.try_get(), inv);
}

// The battery drains only while lit, by delta / 100 + 0.000005 a frame; empty, it hides the torch in
// hand and shows the switch-on control every frame, leaving the light as it was; a recharge fills it.
TEST_F(InventoryTest, BatteryDrainsWhileLitAndRunsOut) {
    inv->torchon();
    EXPECT_TRUE(inv->lighton);
    EXPECT_TRUE(shown(inv->tourch));
    EXPECT_TRUE(shown(inv->batry));
    EXPECT_FALSE(shown(inv->tourchon));
    frames(60);
    EXPECT_NEAR(charge(), 1 - 60 * (1.0f / 60 / 100 + 0.000005f), 1e-5);

    inv->torchoff();
    const float off_at = charge();
    frames(60);
    EXPECT_FLOAT_EQ(charge(), off_at);
    EXPECT_FALSE(shown(inv->tourch));

    inv->torchon();
    inv->Mask->set_fill_amount(0.0001f);  // less than one frame of drain
    frames(1);
    EXPECT_FALSE(shown(inv->maintorch));
    EXPECT_TRUE(shown(inv->tourchon));
    EXPECT_FALSE(shown(inv->tourchoff));
    EXPECT_TRUE(shown(inv->tourch));  // the light object is not touched
    inv->maintorch->set_active(true);
    frames(1);
    EXPECT_FALSE(shown(inv->maintorch));  // repeated while empty and lit

    inv->batryrecharge();
    EXPECT_FLOAT_EQ(charge(), 1);
    EXPECT_FALSE(shown(inv->batrypickbtn));
}

// Each slot works only once its item is picked up; then it resumes the game, shows the item in hand
// and the chain's next item, and hides exactly the objects of its row.
TEST_F(InventoryTest, SlotsWorkOnlyAfterThePickUpAndHandOverTheirRow) {
    using Op = void (*)(inventory&);
    struct Case {
        const char* name;
        Op pick, slot;
        Ref<GameObject> inventory::*in_hand;
        Ref<GameObject> inventory::*reveals;  // nullptr: none
        std::vector<Ref<GameObject> inventory::*> hides, keeps;
    };
    using I = inventory;
    const std::vector<Case> cases = {
        {"key",
         [](I& i) { i.key1pick(); },
         [](I& i) { i.keybtn1(); },
         &I::keyinhand,
         nullptr,
         {&I::maintorch, &I::inventrypanel},
         {&I::spearinhand, &I::axeinhand}},
        {"spear",
         [](I& i) { i.spearpicking(); },
         [](I& i) { i.speackpickbtn(); },
         &I::spearinhand,
         &I::axe,
         {&I::maintorch, &I::inventrypanel, &I::keyinhand},
         {&I::axeinhand}},
        {"axe",
         [](I& i) { i.axepicking(); },
         [](I& i) { i.axepickbtn(); },
         &I::axeinhand,
         &I::firsaidbox,
         {&I::maintorch, &I::spearinhand, &I::inventrypanel, &I::keyinhand},
         {&I::firstaidinhandd}},
        {"first aid",
         [](I& i) { i.firstaidpicking(); },
         [](I& i) { i.firstaidpickbtn(); },
         &I::firstaidinhandd,
         &I::fuse,
         {&I::axeinhand, &I::maintorch, &I::spearinhand, &I::inventrypanel, &I::keyinhand},
         {&I::fuseinhand}},
        {"fuse",
         [](I& i) { i.fusepicking(); },
         [](I& i) { i.fuseplacebtn(); },
         &I::fuseinhand,
         &I::bloodbowl,
         {&I::firstaidinhandd, &I::axeinhand, &I::maintorch, &I::spearinhand, &I::inventrypanel,
          &I::keyinhand},
         {&I::bloodbowlinhand}},
        {"blood bowl",
         [](I& i) { i.bloodbowlpiicking(); },
         [](I& i) { i.bloodbowlpanelebtn(); },
         &I::bloodbowlinhand,
         nullptr,
         {&I::fuseinhand, &I::firstaidinhandd, &I::axeinhand, &I::maintorch, &I::spearinhand,
          &I::inventrypanel, &I::keyinhand},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (auto* f : objects()) (*f)->set_active(true);
        if (c.reveals) (inv->*c.reveals)->set_active(false);
        (inv->*c.in_hand)->set_active(false);
        inv->inventorybtn();
        EXPECT_EQ(game_time().time_scale, 0);
        c.slot(*inv);  // before the pick-up: nothing changes
        EXPECT_EQ(game_time().time_scale, 0);
        EXPECT_FALSE(shown(inv->*c.in_hand));
        EXPECT_TRUE(shown(inv->inventrypanel));

        c.pick(*inv);
        c.slot(*inv);
        EXPECT_EQ(game_time().time_scale, 1);
        EXPECT_TRUE(shown(inv->*c.in_hand));
        if (c.reveals) {
            EXPECT_TRUE(shown(inv->*c.reveals));
        }
        for (auto h : c.hides) EXPECT_FALSE(shown(inv->*h));
        for (auto k : c.keeps) EXPECT_TRUE(shown(inv->*k));
    }
}

// Each pick-up reports its number in chain order; a number out of order is ignored.
TEST_F(InventoryTest, PickUpsReportTheirObjectivesInOrder) {
    inv->spearpicking();  // "3" while "1" is current
    EXPECT_EQ(lm->ObjectiveCompleted, 0);
    EXPECT_FALSE(shown(inv->spearpickbtn));
    EXPECT_TRUE(inv->spearpanelbtn->interactable);
    inv->key1pick();
    EXPECT_EQ(lm->ObjectiveCompleted, 1);
    EXPECT_FALSE(shown(inv->key1));
    EXPECT_FALSE(shown(inv->pickkey1btn));
    lm->TaskCompleted("2");
    inv->spearpicking();
    EXPECT_EQ(lm->ObjectiveCompleted, 3);
    inv->axepicking();  // "5" while "4" is current
    EXPECT_EQ(lm->ObjectiveCompleted, 3);
    EXPECT_FALSE(shown(inv->grandmother));
}

// The patient's treat button shows only with the box in hand; treating reports "8", swaps the
// patient and leaves the box's slot unpressable until the final patient's zone.
TEST_F(InventoryTest, PatientsAreTreatedWithTheBoxInHand) {
    for (int i = 1; i <= 7; ++i) lm->TaskCompleted(std::to_string(i));
    GameObject& zone = w().create("Patient");
    auto& p = zone.add_component<firstaidgive>();
    p.firdaidinhand = inv->firstaidinhandd;
    p.firstaidaction = &w().create("Treat");
    p.firstaidaction->set_active(false);
    p.patient1 = &w().create("Bleeding");
    p.patient2 = &w().create("Treated");
    p.patient2->set_active(false);
    p.bloodparticle = &w().create("Blood");
    p.firstaidbtninpanel = inv->firstaidpanelbtn;
    inv->firstaidpanelbtn->interactable = true;

    inv->firstaidinhandd->set_active(false);
    p.on_trigger_enter(collider(player));
    EXPECT_FALSE(shown(p.firstaidaction));
    inv->firstaidinhandd->set_active(true);
    p.on_trigger_enter(collider(stray));
    EXPECT_FALSE(shown(p.firstaidaction));
    p.on_trigger_enter(collider(player));
    EXPECT_TRUE(shown(p.firstaidaction));
    p.firstaidactionbtnfun();
    EXPECT_EQ(lm->ObjectiveCompleted, 8);
    EXPECT_FALSE(shown(inv->firstaidinhandd));
    EXPECT_FALSE(inv->firstaidpanelbtn->interactable);
    EXPECT_TRUE(shown(p.patient2));
    EXPECT_FALSE(shown(p.patient1));
    EXPECT_FALSE(shown(p.bloodparticle));
    EXPECT_FALSE(shown(p.firstaidaction));

    // The final patient: entering makes the slot pressable again; the button needs the box in hand.
    GameObject& last_zone = w().create("Brother");
    auto& last = last_zone.add_component<lastmission>();
    last.lastbtn = &w().create("LastTreat");
    last.lastbtn->set_active(false);
    last.bro1 = &w().create("Bro1");
    last.bro2 = &w().create("Bro2");
    last.bro3 = &w().create("Bro3");
    last.ingamecutscene = &w().create("Cutscene");
    last.ingamecutscene->set_active(false);
    last.waittime = 2;
    lm->EventCamera = &w().create("EventCam");
    lm->EventCamera->set_active(false);
    frames(1);
    last.on_trigger_enter(collider(player));
    EXPECT_TRUE(inv->firstaidpanelbtn->interactable);
    EXPECT_FALSE(shown(last.lastbtn));
    inv->firstaidpickbtn();
    last.on_trigger_enter(collider(player));
    EXPECT_TRUE(shown(last.lastbtn));

    // Treating him both wins (onSuccess unlocks the next level) and reports "13": first while "12"
    // is still current, so that only the win can unlock, then with "13" current.
    for (int i = 9; i <= 11; ++i) lm->TaskCompleted(std::to_string(i));
    e().prefs().set_int(levelmanager::kOpenLevelKey, 0);
    last.lastbtnn();
    EXPECT_EQ(e().prefs().get_int(levelmanager::kOpenLevelKey), 1);
    EXPECT_EQ(lm->ObjectiveCompleted, 11);
    EXPECT_FALSE(shown(inv->firstaidinhandd));
    EXPECT_FALSE(shown(last.bro1));
    EXPECT_TRUE(shown(last.bro2));
    EXPECT_TRUE(shown(last.bro3));
    EXPECT_TRUE(shown(last.ingamecutscene));
    EXPECT_FALSE(shown(player_camera));
    EXPECT_TRUE(shown(lm->EventCamera));
    lm->TaskCompleted("12");
    last.lastbtnn();
    EXPECT_EQ(lm->ObjectiveCompleted, 13);
    frames(2 * 60 + 2);
    EXPECT_FALSE(shown(last.ingamecutscene));
    EXPECT_TRUE(shown(player_camera));
}

// The fuse box needs the fuse in hand for its button and its press; the press lights the lamp,
// reports its objective and switches the box's zone off.
TEST_F(InventoryTest, FuseBoxTakesTheFuseInHandOnly) {
    for (int i = 1; i <= 9; ++i) lm->TaskCompleted(std::to_string(i));
    GameObject& box = w().create("FuseBox");
    auto& f = box.add_component<fuseplce>();
    f.btn = &w().create("Fix");
    f.btn->set_active(false);
    f.lightt = &w().create("Lamp");
    f.lightt->set_active(false);
    f.fuse = inv->fuseinhand;
    f.ObjectiveName = "10";
    inv->fuseinhand->set_active(false);
    f.on_trigger_enter(collider(stray));
    EXPECT_FALSE(shown(f.btn));
    f.lightfnn();
    EXPECT_FALSE(shown(f.lightt));
    EXPECT_EQ(lm->ObjectiveCompleted, 9);

    inv->fuseinhand->set_active(true);
    f.on_trigger_enter(collider(stray));  // any body
    EXPECT_TRUE(shown(f.btn));
    f.lightfnn();
    EXPECT_TRUE(shown(f.lightt));
    EXPECT_EQ(lm->ObjectiveCompleted, 10);
    EXPECT_FALSE(shown(f.btn));
    EXPECT_FALSE(box.active_self());
}

// Putting the bowl down needs it in hand; then it reports "12", shows the brother and the bowl at its
// place, runs the in-game cutscene for `waittime` seconds and silences the radio.
TEST_F(InventoryTest, BloodBowlDropNeedsTheBowlInHandAndPlaysTheCutscene) {
    for (int i = 1; i <= 11; ++i) lm->TaskCompleted(std::to_string(i));
    GameObject& place = w().create("Place");
    auto& drop = place.add_component<bloodbowldrop>();
    drop.btn = inv->blooddropbtn;
    inv->blooddropbtn->set_active(false);
    inv->bloodbowlinhand->set_active(false);
    inv->bro->set_active(false);
    inv->ingamecutscene->set_active(false);
    inv->waittime = 3;
    inv->fusepanelbtn->interactable = true;

    drop.on_trigger_enter(collider(player));
    EXPECT_FALSE(shown(inv->blooddropbtn));
    inv->bloodbowldrop();
    EXPECT_EQ(lm->ObjectiveCompleted, 11);

    inv->bloodbowlinhand->set_active(true);
    drop.on_trigger_enter(collider(stray));
    EXPECT_TRUE(shown(inv->blooddropbtn));
    inv->bloodbowldrop();
    EXPECT_EQ(lm->ObjectiveCompleted, 12);
    EXPECT_TRUE(shown(inv->bro));
    EXPECT_TRUE(shown(inv->blodbownatdropplace));
    EXPECT_FALSE(shown(inv->bloodbowlinhand));
    EXPECT_FALSE(inv->fusepanelbtn->interactable);
    EXPECT_FALSE(shown(inv->arow));
    EXPECT_FALSE(shown(inv->blooddropbtn));
    EXPECT_FALSE(inv->radio->get_component<AudioSource>()->enabled());
    EXPECT_TRUE(shown(inv->ingamecutscene));
    EXPECT_FALSE(shown(player_camera));
    EXPECT_TRUE(controls_hidden());
    frames(3 * 60 - 2);
    EXPECT_TRUE(shown(inv->ingamecutscene));
    frames(4);
    EXPECT_FALSE(shown(inv->ingamecutscene));
    EXPECT_TRUE(shown(player_camera));
}

// The panels pause the game; the hints show their pictures.
TEST_F(InventoryTest, PanelsPauseAndHintsShowTheirPictures) {
    inv->hintbtn();
    EXPECT_TRUE(shown(inv->hintpanel));
    EXPECT_EQ(game_time().time_scale, 0);
    inv->maintourch();
    EXPECT_EQ(game_time().time_scale, 1);
    EXPECT_TRUE(shown(inv->maintorch));
    struct Case {
        void (*op)(inventory&);
        Ref<GameObject> inventory::*picture;
    };
    using I = inventory;
    for (Case c :
         {Case{[](I& i) { i.batryhint(); }, &I::hint1}, Case{[](I& i) { i.keyhint(); }, &I::hint1},
          Case{[](I& i) { i.firstaidhint(); }, &I::hint1}, Case{[](I& i) { i.spearhint(); }, &I::hint3},
          Case{[](I& i) { i.axehint(); }, &I::hint4}, Case{[](I& i) { i.fusehint(); }, &I::hint6},
          Case{[](I& i) { i.bloodbowlhint(); }, &I::hint7}}) {
        for (auto* h : {&inv->hint1, &inv->hint3, &inv->hint4, &inv->hint6, &inv->hint7})
            (*h)->set_active(false);
        c.op(*inv);
        EXPECT_TRUE(shown(inv->*c.picture));
    }
}

// The delayed item shows 1.5 s of game time after it starts and again in the next frame whenever
// something hides it.
TEST_F(InventoryTest, DelayedItemShowsAfterOneAndAHalfSecondsAndStaysShown) {
    GameObject& item = w().create("Item");
    item.set_active(false);
    GameObject& o = w().create("Shower");
    o.add_component<itemson>().myitm = &item;
    frames(88);
    EXPECT_FALSE(item.active_self());
    frames(3);
    EXPECT_TRUE(item.active_self());
    item.set_active(false);
    frames(1);
    EXPECT_TRUE(item.active_self());
}

// The night level's reactions: the switch at the start, the delayed switch-off for the player's
// bodies, and the fail zone that logs every body and reacts to items only.
TEST_F(InventoryTest, NightReactions) {
    GameObject& night = w().create("Night");
    night.set_active(false);
    GameObject& day = w().create("Day");
    auto& env = w().create("Switch").add_component<envchange>();
    env.env = &night;
    env.preenv = &day;
    frames(1);
    EXPECT_TRUE(night.active_self());
    EXPECT_FALSE(day.active_self());

    GameObject& lamp = w().create("Lamp");
    auto& ce = w().create("Door").add_component<changeenv>();
    ce.env1 = &lamp;
    ce.on_trigger_enter(collider(stray));
    frames(60);
    EXPECT_TRUE(lamp.active_self());
    ce.on_trigger_enter(collider(vehicle));
    frames(29);
    EXPECT_TRUE(lamp.active_self());
    frames(2);
    EXPECT_FALSE(lamp.active_self());

    GameObject& popup = w().create("LevelFail");
    popup.set_active(false);
    GameObject& controls = w().create("Controls");
    auto& f = w().create("Pit").add_component<fail>();
    f.levelfail = &popup;
    f.controls = &controls;
    log::clear_capture();
    f.on_trigger_enter(collider(player));
    EXPECT_EQ(logged("sdasd"), 1u);
    EXPECT_FALSE(popup.active_self());
    stray->set_tag("Item");
    f.on_trigger_enter(collider(stray));
    EXPECT_EQ(logged("sdasd"), 2u);
    EXPECT_TRUE(popup.active_self());
    EXPECT_FALSE(controls.active_self());
}

}  // namespace
}  // namespace lifesim
