// The dance game, the goggles, the colour and shop panels and the developer texture keys.
#include <gtest/gtest.h>

#include "engine/input.h"
#include "engine/render_components.h"

#include "activities/activity_fixture.h"
#include "activities/level_panels.h"

namespace lifesim {
namespace {

using PanelsTest = test::ActivityTest;

// ---------------------------------------------------------------------------------------------
// Lvl7scr
// ---------------------------------------------------------------------------------------------

class DanceTest : public test::ActivityTest {
protected:
    // The holder stays inactive until the buttons, texts and animator are wired, so the game's
    // start-up finds them ready. The clip names set here are what the tests later look up with
    // plays().
    DanceTest() {
        audio->correct.name = "correct";
        audio->wrong.name = "wrong";
        GameObject& holder = w().create("Dance");
        holder.set_active(false);  // so that the dancer's animator is ready before the game starts
        dance = &holder.add_component<Lvl7scr>();
        dance->gamemanager = &gm->game_object();
        dance->AM = audio;
        for (int i = 0; i < 4; ++i) {
            GameObject& b = w().create("D" + std::to_string(i));
            b.add_component<Image>();
            dance->buttons.push_back(&b.add_component<Button>());
        }
        dance->livesnscore = {&w().create("Lives").add_component<Text>(),
                              &w().create("Score").add_component<Text>()};
        GameObject& dancer = w().create("Dancer");
        dancer.set_active(false);
        Animator& an = dancer.add_component<Animator>();
        // Five filler layers, 0 to 4, push the layer that has "dan" to index 5, where the first
        // test expects the dance to play.
        for (int l = 0; l < 5; ++l) an.controller.layers.push_back(layer("L" + std::to_string(l), {"Still"}));
        an.controller.layers.push_back(layer("L5", {"Still", "dan"}));
        dancer.set_active(true);
        dance->playeranimator = &an;
        holder.set_active(true);
    }
    float alpha(int i) { return dance->buttons[size_t(i)]->game_object().get_component<Image>()->color.a; }
    // The default branch takes 3, so each currentval from 0 to 3 reaches its own handler and a
    // test can tap whichever button was picked.
    void tap(int k) {
        switch (k) {
            case 0:
                dance->dance0();
                break;
            case 1:
                dance->dance1();
                break;
            case 2:
                dance->dance2();
                break;
            default:
                dance->dance3();
                break;
        }
    }
    // Picks the button after the lit one, wrapping at four: currentval 1 gives 2 and 3 gives 0.
    // For currentval 0 to 3 the result therefore differs from the right answer.
    int wrong() const { return (dance->currentval + 1) % 4; }
    Lvl7scr* dance = nullptr;
};

TEST_F(DanceTest, StartsDancingWithDimButtonsAndTapsBeforeTheFirstPickCountNothing) {
    begin();
    EXPECT_EQ(dance->playeranimator->current_state(5), "dan");
    EXPECT_EQ(dance->lives, 3);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(alpha(i), 120 / 255.0f, 1e-6);
    tap(0);
    tap(2);
    frames(1);
    EXPECT_EQ(dance->lives, 3);
    EXPECT_EQ(dance->score, 0);
    EXPECT_FALSE(hud->HUD->game_object().active_self()) << "the dance keeps the HUD hidden";
    EXPECT_EQ(dance->livesnscore[0]->text, "3");
}

// Picks fall at 3 s and then every 4 s, so the loop's run_for(4) lands on the next one: pick 2 at
// 7 s, pick 10 at 39 s. Each pick accepts one answer.
TEST_F(DanceTest, OneAnswerCountsPerPickAndTenRightTapsWin) {
    begin();
    run_for(3);
    ASSERT_TRUE(dance->canpress);
    EXPECT_FLOAT_EQ(alpha(dance->currentval), 1);
    tap(dance->currentval);
    // The repeat on the same pick must be swallowed: the score stays 1 and the sound is heard
    // once, not twice.
    tap(dance->currentval);
    EXPECT_EQ(dance->score, 1);
    EXPECT_EQ(plays("correct"), 1u);
    for (int i = 0; i < 4; ++i) EXPECT_LT(alpha(i), 1) << "a tap dims the buttons";
    for (int pick = 2; pick <= 10; ++pick) {
        run_for(4);
        tap(dance->currentval);
    }
    EXPECT_EQ(dance->score, 10);
    frames(1);
    EXPECT_EQ(dance->livesnscore[1]->text, "10");
    EXPECT_TRUE(dance->runonce);
    EXPECT_EQ(reports(), 1);
    // About 39 s have passed, so 4.5 s more takes the game over the pick at 43 s. It also leaves
    // time for the ending that won() looks for.
    run_for(4.5);
    EXPECT_EQ(reports(), 1) << "reported once; the picks go on";
    EXPECT_TRUE(won());
}

// Follows the lives down through both causes of loss: 3 to 2 by a wrong tap at 3 s, then 2 to 1 at
// 11 s and 1 to 0 at 15 s because picks were left unanswered.
TEST_F(DanceTest, UnansweredPicksAndWrongTapsCostLivesUntilTheGameIsLost) {
    begin();
    run_for(3);
    tap(wrong());
    EXPECT_EQ(dance->lives, 2);
    EXPECT_EQ(plays("wrong"), 1u);
    // Picks at 7 and 11 s: the one at 7 s was answered (wrongly) at 3 s's pick, the one at 7 s
    // is left unanswered and costs a life at 11 s.
    run_for(4);
    EXPECT_EQ(dance->lives, 2);
    run_for(4);
    EXPECT_EQ(dance->lives, 1);
    EXPECT_EQ(reports(), 0);
    run_for(4);
    EXPECT_EQ(dance->lives, 0);
    frames(1);
    EXPECT_EQ(reports(), 1);
    run_for(2.1);
    EXPECT_TRUE(lost());
}

// Sets both end conditions by hand to show that neither blocks the other: one frame gives two
// reports and, after the delay, both a loss and a win hold.
TEST_F(DanceTest, NoLivesAndTenPointsInOneFrameReportBothInThatOrder) {
    begin();
    dance->lives = 0;
    dance->score = 10;
    frames(1);
    EXPECT_EQ(reports(), 2);
    run_for(2.1);
    EXPECT_TRUE(lost());
    EXPECT_TRUE(won());
}

// ---------------------------------------------------------------------------------------------
// gogles
// ---------------------------------------------------------------------------------------------

TEST_F(PanelsTest, GogglesAreUsableThreeSecondsInEighteenAndShowTheEffectForThree) {
    // The button is usable for 3 s at the start of every 18 s: 0 to 3, 18 to 21, 36 to 39 and 54
    // to 57. The test samples on both sides of the edges.
    auto& g = w().create("Goggles").add_component<gogles>();
    g.goglebtn = &w().create("GoggleButton").add_component<Button>();
    g.goglebtn->interactable = false;
    g.myparticle = &hidden("Sparkles", nullptr);
    g.canv = &hidden("GogglePanel", nullptr);
    begin();
    EXPECT_TRUE(g.canv->active_self());
    const struct {
        double at;
        bool usable;
    } timeline[] = {{1, true},    {2.9, true},  {3.2, false},  {10, false}, {17.9, false},
                    {18.2, true}, {20.9, true}, {21.2, false}, {35, false}, {36.3, true}};
    // Rows hold clock times, not intervals, so each step runs the difference from now(); from 3.2
    // to 10 that is 6.8 s. The rows must stay in rising order.
    for (const auto& t : timeline) {
        run_for(t.at - now());
        EXPECT_EQ(g.goglebtn->interactable, t.usable) << t.at;
    }
    g.gogle();
    EXPECT_FALSE(g.goglebtn->interactable);
    EXPECT_TRUE(g.myparticle->active_self());
    run_for(2.9);
    EXPECT_TRUE(g.myparticle->active_self());
    // 36.3 + 2.9 + 0.2 gives 39.4 s, past both the effect and the usable spell that ended at 39 s,
    // so the button stays off.
    run_for(0.2);
    EXPECT_FALSE(g.myparticle->active_self());
    EXPECT_FALSE(g.goglebtn->interactable) << "back with the next usable spell";
    run_for(54.4 - now());
    EXPECT_TRUE(g.goglebtn->interactable);
}

// ---------------------------------------------------------------------------------------------
// texturechange, charactercanvon, ControlsShift
// ---------------------------------------------------------------------------------------------

class PanelTest : public test::ActivityTest {
protected:
    // Wires two separate repaint targets, the clothes and the sofa. The names given to the
    // component's materials match those defined first; question panels start open, colour panels
    // hidden.
    PanelTest() {
        for (const char* m : {"White", "Blue", "Purple", "SofaRed", "SofaGreen", "SofaGrey"})
            define_material(material(m));
        paint = &w().create("Paint").add_component<texturechange>();
        paint->ChanegMaterial.name = "White";
        paint->blue.name = "Blue";
        paint->Purple.name = "Purple";
        paint->sofa1.name = "SofaRed";
        paint->sofa2.name = "SofaGreen";
        paint->sofa3.name = "SofaGrey";
        for (const char* n : {"Shirt", "Sleeve"}) {
            GameObject& o = w().create(n);
            o.add_component<MeshRenderer>();
            paint->PlayerMaterial.push_back(&o);
        }
        GameObject& sofa = w().create("Sofa");
        sofa.add_component<MeshRenderer>();
        paint->sofamaterial.push_back(&sofa);
        paint->mainpanel = &w().create("Question");
        paint->colorpanel = &hidden("Colours", nullptr);
        paint->mainsofapanel = &w().create("SofaQuestion");
        paint->sofacolorpanel = &hidden("SofaColours", nullptr);
    }
    std::string material_of(const char* name) {
        return w().find(name)->get_component<MeshRenderer>()->material.name;
    }
    texturechange* paint = nullptr;
};

TEST_F(PanelTest, YesOpensTheColoursWhichRepaintAndDoneGivesTheControlsBack) {
    begin();
    // Shows the controls first; otherwise the check that yesbtn() hides them could pass with
    // nothing done.
    hud->onshowcontrol();
    paint->yesbtn();
    EXPECT_FALSE(controls_shown());
    EXPECT_FALSE(paint->mainpanel->active_self());
    EXPECT_TRUE(paint->colorpanel->active_self());
    // Lambdas without captures convert to plain function pointers, which lets the table pair each
    // handler with the material it should leave.
    const struct {
        void (*op)(texturechange&);
        const char* clothes;
    } colours[] = {{[](texturechange& t) { t.purple(); }, "Purple"},
                   {[](texturechange& t) { t.Bluee(); }, "Blue"},
                   {[](texturechange& t) { t.white(); }, "White"}};
    for (const auto& c : colours) {
        c.op(*paint);
        EXPECT_EQ(material_of("Shirt"), c.clothes);
        EXPECT_EQ(material_of("Sleeve"), c.clothes);
    }
    EXPECT_EQ(material_of("Sofa"), "") << "the clothes leave the sofa alone";
    paint->donebtn();
    EXPECT_FALSE(paint->colorpanel->active_self());
    EXPECT_FALSE(paint->mainpanel->active_self());
    EXPECT_TRUE(controls_shown());
}

TEST_F(PanelTest, TheSofaDialogueAndBothNoButtons) {
    begin();
    paint->sofayes();
    EXPECT_FALSE(controls_shown());
    EXPECT_TRUE(paint->sofacolorpanel->active_self());
    paint->Sofa2();
    EXPECT_EQ(material_of("Sofa"), "SofaGreen");
    paint->Sofa3();
    EXPECT_EQ(material_of("Sofa"), "SofaGrey");
    paint->sofadonebtn();
    EXPECT_FALSE(paint->sofacolorpanel->active_self());
    EXPECT_TRUE(controls_shown());

    hud->onhideControl();
    paint->nobtn();
    EXPECT_TRUE(controls_shown());
    EXPECT_FALSE(paint->mainpanel->active_self());
    hud->onhideControl();
    // Opened explicitly, so sofano() has a panel to close whatever the earlier steps left behind.
    paint->mainsofapanel->set_active(true);
    paint->sofano();
    EXPECT_TRUE(controls_shown());
    EXPECT_FALSE(paint->mainsofapanel->active_self());
}

// Opening sets the time scale to 0 and hides six objects; closing sets it back to 1 and brings
// back five, leaving out timee.
TEST_F(PanelsTest, TheShopPausesTheGameAndClosingItLeavesTheTimeHidden) {
    auto& shop = w().create("Shop").add_component<charactercanvon>();
    shop.panel = &hidden("ShopPanel", nullptr);
    shop.popoupcanv = &w().create("Popups");
    shop.timee = &w().create("Time");
    shop.pausebtn = &w().create("Pause");
    shop.taskk = &w().create("Task");
    shop.myshopbtn = &w().create("ShopButton");
    shop.coinimage = &w().create("Coins");
    begin();
    shop.shopbtn();
    EXPECT_EQ(e().time().time_scale, 0);
    EXPECT_TRUE(shop.panel->active_self());
    EXPECT_FALSE(controls_shown());
    for (GameObject* o : {shop.popoupcanv.try_get(), shop.timee.try_get(), shop.pausebtn.try_get(),
                          shop.taskk.try_get(), shop.myshopbtn.try_get(), shop.coinimage.try_get()})
        EXPECT_FALSE(o->active_self()) << o->name();
    shop.slectbtnfn();
    EXPECT_EQ(e().time().time_scale, 1);
    EXPECT_FALSE(shop.panel->active_self());
    EXPECT_TRUE(controls_shown());
    EXPECT_FALSE(shop.timee->active_self());
    for (GameObject* o : {shop.popoupcanv.try_get(), shop.pausebtn.try_get(), shop.taskk.try_get(),
                          shop.myshopbtn.try_get(), shop.coinimage.try_get()})
        EXPECT_TRUE(o->active_self()) << o->name();
}

TEST_F(PanelsTest, SitInButtonIsShownAndHidden) {
    auto& shift = w().create("Shift").add_component<ControlsShift>();
    shift.SitIn = &hidden("SitIn", nullptr).add_component<Button>();
    shift.ShowButton();
    EXPECT_TRUE(shift.SitIn->game_object().active_self());
    shift.HideButton();
    EXPECT_FALSE(shift.SitIn->game_object().active_self());
}

// ---------------------------------------------------------------------------------------------
// textureforplayer
// ---------------------------------------------------------------------------------------------

TEST_F(PanelsTest, TStepsThroughTheTexturesAndVStoresThePick) {
    auto& pick = w().create("Pick").add_component<textureforplayer>();
    pick.textures.resize(5);
    begin();
    // One frame with the key down and one with it up make each call a fresh press, so four calls
    // count as four steps.
    auto tap = [&](Key k) {
        e().input().press(k);
        frames(1);
        e().input().release(k);
        frames(1);
    };
    // Five textures have indices 0 to 4; four presses reach the last one, and the fifth press
    // further down wraps from 4 to 0.
    for (int i = 1; i <= 4; ++i) tap(Key::T);
    EXPECT_EQ(pick.currentTexture, 4);
    // T only moves currentTexture; V is what writes it to "newTop". The final check still reads 4
    // there although the index has since gone back to 0.
    tap(Key::V);
    EXPECT_EQ(e().prefs().get_int("newTop"), 4);
    tap(Key::T);
    EXPECT_EQ(pick.currentTexture, 0) << "five presses come back to the first";
    // Emptying the list checks the step with a count of zero, where wrapping has no index to land
    // on and currentTexture must stay put.
    pick.textures.clear();
    tap(Key::T);
    EXPECT_EQ(pick.currentTexture, 0) << "with no textures nothing changes";
    EXPECT_EQ(e().prefs().get_int("newTop"), 4);
}

}  // namespace
}  // namespace lifesim
