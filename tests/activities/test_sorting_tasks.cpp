// Sorting and ordering tasks, the bath routine, the stranger lesson, the police call and teleport
// points, inside the level rig.
#include <algorithm>
#include <vector>

#include <gtest/gtest.h>

#include "engine/animator.h"
#include "engine/physics.h"

#include "activities/sorting_tasks.h"
#include "core/level_fixture.h"

namespace lifesim {
namespace {

using test::named_state;

// Runs the interactive lessons by calling their handlers directly and stepping simulated time past
// each delay. The builder classification() and the counter shown() serve the sorting tests; the
// others wire their own objects. Level endings are read from popups a little over two seconds
// after they are asked for. Cases that share a world must remove their objects and let pending
// endings finish, or a popup could leak into the next case.
class SortingTest : public test::LevelTest {
protected:
    SortingTest() {
        audio->correct.name = "correct";
        audio->wrong.name = "wrong";
    }
    ClassificationActivity& classification(int n) {
        GameObject& o = w().create("Sorting");
        auto& c = o.add_component<ClassificationActivity>();
        c.AM = audio;
        c.gm = gm;
        c.RightImage = &hidden("Right", nullptr);
        c.wrongimage = &hidden("Wrong", nullptr);
        c.TaptoStart = &w().create("Tap", &o).add_component<Button>();
        // Items start hidden, so shown() counts just what the activity has revealed, and they are
        // children of the task, so destroying it takes them along.
        for (int i = 0; i < n; ++i) c.Draggables.emplace_back(&hidden("Item", &o));
        return c;
    }
    int shown(const ClassificationActivity& c) {
        return int(std::count_if(c.Draggables.begin(), c.Draggables.end(),
                                 [](const Ref<GameObject>& d) { return d->active_self(); }));
    }
};

TEST_F(SortingTest, ClassificationShowsEveryObjectOnceInARandomOrder) {
    ClassificationActivity& c = classification(8);
    begin();
    // Sorted as a copy, because c.list itself is needed in its drawn order below. Its entries
    // count from 1, hence the - 1 when indexing Draggables.
    std::vector<int32_t> order = c.list;
    std::sort(order.begin(), order.end());
    EXPECT_EQ(order, (std::vector<int32_t>{1, 2, 3, 4, 5, 6, 7, 8}));
    c.TaptooStart();
    EXPECT_FALSE(c.TaptoStart->game_object().active_self());
    run_for(0.55);
    EXPECT_TRUE(c.Draggables[size_t(c.list[0] - 1)]->active_self());
    c.NotSlotted();  // a wrong try: the same object stays
    run_for(1.1);
    EXPECT_EQ(shown(c), 1);
    EXPECT_TRUE(c.Draggables[size_t(c.list[0] - 1)]->active_self());
    c.Slotted();
    run_for(1.1);
    EXPECT_EQ(shown(c), 1);
    EXPECT_TRUE(c.Draggables[size_t(c.list[1] - 1)]->active_self());
}

// With exactly eight objects the eighth right placement both completes and wins.
TEST_F(SortingTest, EighthRightPlacementWinsAndSecondWrongLoses) {
    struct Case {
        int objects, right, wrong;
        bool won, lost;
    };
    const Case cases[] = {
        {8, 8, 0, true, false}, {8, 7, 1, false, false}, {10, 8, 1, true, false},
        {8, 3, 2, false, true}, {8, 8, 3, true, false},  // a third wrong stops the failure reports
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.objects << " " << c.right << " " << c.wrong);
        audio_recording().clear();
        ClassificationActivity& task = classification(c.objects);
        frames(1);
        task.TaptooStart();
        // Wrong tries come first. In the row with three, the second has already asked for the
        // failure, so the Lose sound and fail popup are still expected next to the win; the third
        // must not repeat them.
        for (int i = 0; i < c.wrong; ++i) {
            task.NotSlotted();
            frames(1);
        }
        for (int i = 0; i < c.right; ++i) {
            task.Slotted();
            frames(1);
        }
        run_for(2.5);
        EXPECT_EQ(plays("Win"), c.won ? 1u : 0u);
        EXPECT_EQ(hud->LevelUpPopup->active_self(), c.won);
        EXPECT_EQ(plays("Lose"), c.lost || c.wrong >= 2 ? 1u : 0u);
        EXPECT_EQ(hud->LevelFailPopup->active_self(), c.wrong >= 2);
        // The task switches itself off once every object is placed, which is separate from
        // winning: with 10 objects, the eighth placement wins but leaves it active.
        EXPECT_EQ(task.game_object().active_self(), c.right < c.objects);
        w().destroy(&task.game_object());
        run_for(2.5);  // endings already asked for still show their popups
        hud->LevelUpPopup->set_active(false);
        hud->LevelFailPopup->set_active(false);
    }
}

TEST_F(SortingTest, PlaceInOrderWalksItsStagesAndIgnoresWrongPlacements) {
    GameObject& o = w().create("Order");
    auto& p = o.add_component<PlaceInOrder>();
    p.OrderSlotLength = 3;
    p.TaptoStart = &w().create("Tap", &o).add_component<Button>();
    p.NextObject = &hidden("Next", nullptr);
    for (int i = 0; i < 2; ++i) p.Order.emplace_back(&hidden("Stage", &o));
    begin();
    p.TaptooStart();
    run_for(0.55);
    EXPECT_TRUE(p.Order[0]->active_self());
    for (int i = 0; i < 5; ++i) p.NotSlotted();
    p.Slotted();
    p.Slotted();
    // Two of three placements leave the stage as it is; the third raises OrderIndex to 1 and sets
    // currentIndex back to 0 for the next count. The five wrong ones did not count towards it.
    EXPECT_EQ(p.OrderIndex, 0);
    p.Slotted();
    EXPECT_EQ(p.OrderIndex, 1);
    EXPECT_EQ(p.currentIndex, 0);
    run_for(0.55);
    EXPECT_FALSE(p.Order[0]->active_self());
    EXPECT_TRUE(p.Order[1]->active_self());
    for (int i = 0; i < 3; ++i) p.Slotted();
    // The last stage hands over at once to NextObject, and the order task itself goes off; it ends
    // no level, so no success popup appears.
    EXPECT_TRUE(p.NextObject->active_self());
    EXPECT_FALSE(o.active_self());
    EXPECT_EQ(p.WrongDecision, 5);
    EXPECT_EQ(logged("Order is completed"), 1u);
    EXPECT_FALSE(hud->LevelUpPopup->active_self());
}

TEST_F(SortingTest, BathGoesShampooSoapTowelAndCanAlwaysGoOn) {
    GameObject& o = w().create("Bath");
    auto& bath = o.add_component<OnclickBoutton>();
    bath.Shampo = &hidden("Shampoo", nullptr);
    bath.Soap = &hidden("Soap", nullptr);
    bath.Towel = &hidden("Towel", nullptr);
    bath.BtnMenuPanel = &w().create("Menu");
    Button* buttons[3];
    const char* names[3] = {"ShampooBtn", "SoapBtn", "TowelBtn"};
    for (int i = 0; i < 3; ++i)
        buttons[i] = &w().create(names[i], bath.BtnMenuPanel.try_get()).add_component<Button>();
    buttons[0]->interactable = false;  // however the scene left it, the first step is pressable
    bath.ShampoBtn = &buttons[0]->game_object();
    bath.SoapBtn = &buttons[1]->game_object();
    bath.TowelBtn = &buttons[2]->game_object();
    begin();
    EXPECT_EQ(OnclickBoutton::InstanceClick.try_get(), &bath);
    struct Step {
        bool shampoo, soap, towel;          // shown after the pick
        bool press_sh, press_so, press_to;  // pressable before it
    };
    // One handler serves each step, and the routine's progress decides what it shows. The towel is
    // added while the soap stays, and the fourth pick starts again at the shampoo with the other
    // two still shown.
    const Step steps[] = {{true, false, false, true, false, false},
                          {false, true, false, false, true, false},
                          {false, true, true, false, false, true},
                          {true, true, true, true, false, false}};
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        // The menu closes with each pick, so it is reopened here, and one frame lets the script
        // update which button is pressable.
        bath.BtnMenuPanel->set_active(true);
        frames(1);
        EXPECT_EQ(buttons[0]->interactable, steps[i].press_sh);
        EXPECT_EQ(buttons[1]->interactable, steps[i].press_so);
        EXPECT_EQ(buttons[2]->interactable, steps[i].press_to);
        bath.Onclick1();
        EXPECT_EQ(bath.Shampo->active_self(), steps[i].shampoo);
        EXPECT_EQ(bath.Soap->active_self(), steps[i].soap);
        EXPECT_EQ(bath.Towel->active_self(), steps[i].towel);
        EXPECT_FALSE(bath.BtnMenuPanel->active_self());
    }
    // A step outside the routine must be ignored: checker stays 5 rather than counting on.
    bath.checker = 5;
    bath.Onclick1();
    EXPECT_EQ(bath.checker, 5);
}

TEST_F(SortingTest, StrangerLessonRightChoiceWinsWrongLosesTipShowsTenSeconds) {
    GameObject& o = w().create("Stranger");
    auto& lesson = o.add_component<pedofilesidentify>();
    lesson.btn = &hidden("Choices", nullptr).add_component<Button>();
    lesson.Tip = &hidden("Tip", nullptr);
    lesson.canvass = &hidden("Canvas", nullptr);
    lesson.moralimage = &hidden("Moral", nullptr);
    begin();
    EXPECT_TRUE(lesson.canvass->active_self());
    lesson.Tipp();
    run_for(9.9);
    EXPECT_TRUE(lesson.Tip->active_self());
    run_for(0.2);
    EXPECT_FALSE(lesson.Tip->active_self());
    lesson.rightbtn();
    EXPECT_TRUE(lesson.moralimage->active_self());
    EXPECT_TRUE(event_camera->active_self());
    run_for(2.1);
    EXPECT_TRUE(hud->LevelUpPopup->active_self());
    // Both answers are tried on the same lesson; the earlier win does not keep the wrong answer
    // from reporting a failure.
    lesson.wrongbtn();
    run_for(2.1);
    EXPECT_TRUE(hud->LevelFailPopup->active_self());
}

TEST_F(SortingTest, PoliceCallEndsTheLevelNineSecondsLater) {
    GameObject& o = w().create("Police");
    auto& call = o.add_component<followeroff>();
    call.policebtn = &w().create("CallButton").add_component<Button>();
    call.policesoundobj = &hidden("Siren", nullptr);
    call.gameplaymusic = &w().create("Music2");
    call.pedosit = &w().create("Sitting");
    call.pedorun = &hidden("Running", nullptr);
    call.moral = &hidden("Moral", nullptr);
    call.myplayer = player;
    player->set_active(false);  // the animator compiles its controller when it wakes
    Animator& anim = player->add_component<Animator>();
    anim.controller.layers.push_back({"Base", "", 1, {named_state("Idle"), named_state("SkiDanceLoop")}, {}});
    player->set_active(true);
    begin();
    // Turned on so that the call has a running timer to stop; it is off by the 3 s step.
    lm->UseTimer = true;
    call.policesound();
    EXPECT_FALSE(call.policebtn->game_object().active_self());
    EXPECT_TRUE(call.policesoundobj->active_self());
    EXPECT_FALSE(call.gameplaymusic->active_self());
    // The extra 0.05 s carries through the following 3 s steps, which check at 3.05, 6.05 and 9.05
    // s: the running figure, the dance, then the moral. The win popup follows about two seconds
    // later.
    run_for(3.05);
    EXPECT_TRUE(call.pedorun->active_self());
    EXPECT_FALSE(call.pedosit->active_self());
    EXPECT_FALSE(lm->UseTimer);
    run_for(3);
    EXPECT_TRUE(anim.is_state("SkiDanceLoop"));
    EXPECT_FALSE(call.moral->active_self());
    run_for(3);
    EXPECT_TRUE(call.moral->active_self());
    run_for(2.1);
    EXPECT_TRUE(hud->LevelUpPopup->active_self());
}

// Two teleport points under one parent: the first sends the player on and hands over to the
// second, which stays and teleports every time. The level manager is found in this rig, where it
// is not on the object tagged "GameManager".
TEST_F(SortingTest, TeleportPointsHandOverToTheNextSiblingAndTheLastStays) {
    GameObject& chain = w().create("Teleports");
    GameObject* points[2];
    GameObject* targets[2];
    GameObject& old_env = w().create("Old");
    GameObject& new_env = hidden("New", nullptr);
    for (int i = 0; i < 2; ++i) {
        points[i] = &w().create("Point", &chain);
        targets[i] = &w().create("Target");
        // Targets at x = 10 and x = 20 let the player's position tell which point did the
        // teleporting.
        targets[i]->set_position({10.0f * float(i + 1), 0, 0});
        auto& t = points[i]->add_component<Transponder>();
        t.TargetLocation = targets[i];
        t.OldEnv = &old_env;
        t.NewEnv = &new_env;
    }
    points[1]->set_active(false);
    begin();
    ScreenFader* fader = hud->fader.try_get();
    ASSERT_TRUE(fader);
    run_for(4);  // the intro's fades are over
    EXPECT_EQ(points[0]->get_component<Transponder>()->LM.try_get(), lm);
    auto enter = [&](GameObject& point) {
        // Uses the player's own collider if there is one; a sphere added on the first entry is
        // found again on later ones, so they don't pile up.
        Collider& body = player->get_component<Collider>().try_get()
                             ? *player->get_component<Collider>()
                             : player->add_component<SphereCollider>();
        point.get_component<Transponder>()->on_trigger_enter(body);
    };
    enter(*points[0]);
    // The move happens under the fade: at 0.45 s the screen is darkening and the player is still
    // at x = 0, at 0.55 s it stands at x = 10 with the surroundings swapped.
    run_for(0.45);
    EXPECT_GT(fader->alpha(), 0.3f);
    EXPECT_NEAR(player->position().x, 0, 0.01);
    run_for(0.1);
    EXPECT_NEAR(player->position().x, 10, 0.01);
    EXPECT_TRUE(new_env.active_self());
    EXPECT_FALSE(old_env.active_self());
    run_for(0.6);
    EXPECT_EQ(chain.child_count(), 1u);
    EXPECT_TRUE(points[1]->active_self());
    run_for(2);
    EXPECT_NEAR(fader->alpha(), 0, 0.01);
    // The position alone can't tell the second pass from the first, as both end at x = 20; the
    // surroundings can. The first point left New on, so pass 0 turns it off and pass 1 on again.
    for (int k = 0; k < 2; ++k) {
        enter(*points[1]);
        run_for(1.1);
        EXPECT_NEAR(player->position().x, 20, 0.01);
        EXPECT_EQ(chain.child_count(), 1u);
        EXPECT_EQ(new_env.active_self(), k == 1) << "the surroundings swap back and forth";
    }
}

}  // namespace
}  // namespace lifesim
