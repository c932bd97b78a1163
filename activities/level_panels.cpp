/*
 * Runs seven small behaviours that react to button operations and per-frame updates and act mostly
 * by switching panels, images and materials on and off. The dance game and the goggles keep time
 * with repeating calls and sequences, and their updates read the flags those leave behind. The
 * colour dialogues and the shop panel are pairs of open and close operations that share the HUD's
 * control switch through `hud()`, so each way in needs its way out to give the controls back. Each
 * `describe` registers the fields and operations under string names, which have to match the names
 * used elsewhere.
 */
#include "activities/level_panels.h"

#include <cstdio>

#include "engine/engine.h"
#include "engine/input.h"
#include "engine/log.h"
#include "engine/registry.h"
#include "engine/render_components.h"

#include "activities/activity_refs.h"
#include "core/audio_manager.h"
#include "core/game_manager.h"
#include "core/hud_popup_manager.h"

namespace lifesim {

// =============================================================================================
// Lvl7scr: the dance game
// =============================================================================================

namespace {
constexpr int kDanceButtons = 4;
constexpr int32_t kDanceLives = 3;
constexpr int32_t kDanceWin = 10;
// Picks fall at 3, 7, 11, 15 s and so on. With no taps, the pick at 3 s costs nothing and those at
// 7, 11 and 15 s take the three lives, so the game is lost at 15 s; ten right answers take until
// the pick at 39 s at the earliest.
constexpr float kFirstPick = 3, kPickPeriod = 4;
constexpr int kDanceLayer = 5;
constexpr float kDanceFade = 0.1f;
}  // namespace

// Overwrites whatever `lives` held before. The repeating call is given the operation's name as a
// string, the same one `describe` registers, so the two have to be renamed together.
void Lvl7scr::start() {
    invoke_repeating("chooserand", kFirstPick, kPickPeriod);
    lives = kDanceLives;
    dim_all();
    playeranimator->cross_fade("dan", kDanceFade, kDanceLayer);
    playeranimator->play("dan", kDanceLayer);
}

// Needs four entries in `buttons`, each with an Image on the button's own object. The dim alpha is
// 120 / 255, about 0.47.
void Lvl7scr::dim_all() {
    for (int i = 0; i < kDanceButtons; ++i) {
        Image& face = component_on<Image>(&entry(buttons, size_t(i), "Lvl7scr.buttons").game_object(), "Image on Lvl7scr.buttons");
        face.color = Color{1, 1, 1, kDimAlpha / 255.0f};
    }
}

void Lvl7scr::chooserand() {
    // `canpress` still being true means nobody tapped since the previous pick. It starts false, so
    // the first pick takes no life.
    if (canpress) {
        lives -= 1;
        AM->PlaySound(AM->wrong);
    }
    // The previous button has to be dimmed before the next is lit, or two would show as lit. The
    // upper bound of the draw is exclusive, giving 0 to 3, and the same button may come up twice
    // running.
    dim_all();
    currentval = engine().random().range_int(0, kDanceButtons);
    Image& lit =
        component_on<Image>(&entry(buttons, size_t(currentval), "Lvl7scr.buttons").game_object(), "Image on Lvl7scr.buttons");
    lit.color = Color{1, 1, 1, 1};
    canpress = true;
}

void Lvl7scr::dance(int k) {
    if (canpress) {
        // Cleared before the comparison so that a second tap on the same pick neither scores nor
        // costs a life. With button 2 lit, a tap on 2 gives a point and a following tap on 1 just
        // dims the buttons again, as does a tap before the first pick.
        canpress = false;
        if (currentval == k) {
            score += 1;
            AM->PlaySound(AM->correct);
        } else {
            lives -= 1;
            AM->PlaySound(AM->wrong);
        }
    }
    dim_all();
}

void Lvl7scr::show(size_t index, int32_t value) {
    // Sixteen bytes hold any 32-bit number: the longest has ten digits, a sign and the terminator.
    // The label is written only when the digits differ, although this runs every frame.
    char digits[16];
    std::snprintf(digits, sizeof digits, "%d", static_cast<int>(value));
    Text& label = entry(livesnscore, index, "Lvl7scr.livesnscore");
    if (label.text != digits) label.text.assign(digits);
}

void Lvl7scr::update() {
    show(0, lives);
    show(1, score);
    component_on<HUD_PopupManager>(gamemanager, "HUD_PopupManager on Lvl7scr.gamemanager")
        .HUD->game_object()
        .set_active(false);
    // The labels and the hidden HUD above are kept up after the end; this stops just the result.
    // Without the latch the result would be reported again on every later frame, because `lives`
    // or `score` stays past its limit.
    if (runonce) return;
    GameManager& gm = component_on<GameManager>(gamemanager, "GameManager on Lvl7scr.gamemanager");
    if (lives < 1) {
        gm.onFail();
        runonce = true;
    }
    if (score >= kDanceWin) {
        gm.onSuccess();
        runonce = true;
    }
}

void Lvl7scr::describe(ClassBuilder<Lvl7scr>& c) {
    c.field("gamemanager", &Lvl7scr::gamemanager)
        .field("AM", &Lvl7scr::AM)
        .field("buttons", &Lvl7scr::buttons)
        .field("lives", &Lvl7scr::lives)
        .field("score", &Lvl7scr::score)
        .field("currentval", &Lvl7scr::currentval)
        .field("canpress", &Lvl7scr::canpress)
        .field("runonce", &Lvl7scr::runonce)
        .field("livesnscore", &Lvl7scr::livesnscore)
        .field("playeranimator", &Lvl7scr::playeranimator)
        .op("dance0", &Lvl7scr::dance0)
        .op("dance1", &Lvl7scr::dance1)
        .op("dance2", &Lvl7scr::dance2)
        .op("dance3", &Lvl7scr::dance3)
        .op("chooserand", &Lvl7scr::chooserand);
}

// =============================================================================================
// gogles
// =============================================================================================

void gogles::start() {
    // The button is made usable here because `update` adds sequences only while it is; one left
    // unusable would have nothing to bring it back.
    canv->set_active(true);
    goglebtn->interactable = true;
    start_sequence(availability());
}

// Each usable frame adds one sequence; they overlap, and together they give the usable and the
// recharge spells. Only the usable frames start one, so at most one spell's worth are alive.
void gogles::update() {
    if (goglebtn->interactable) start_sequence(availability());
}

// Counted from the frame that starts it, a sequence switches the button off at 3 s and on again at
// 18 s. In the first spell the sequence from 0 s ends the spell at 3 s, which also stops `update`
// from adding more, and the same sequence opens the next spell at 18 s.
Sequence gogles::availability() {
    goglebtn->interactable = true;
    co_await seconds(kUsable);
    goglebtn->interactable = false;
    co_await seconds(kRecharge);
    goglebtn->interactable = true;
}

Sequence gogles::effect() {
    myparticle->set_active(true);
    co_await seconds(kEffect);
    myparticle->set_active(false);
}

// Making the button unusable prevents a second press from overlapping the running effect, and also
// stops `update` from starting sequences. Its return is left to the sequences already waiting:
// after a press 1 s into the first spell, the one started at 0 s brings it back at 18 s.
void gogles::gogle() {
    start_sequence(effect());
    goglebtn->interactable = false;
}

void gogles::describe(ClassBuilder<gogles>& c) {
    c.field("goglebtn", &gogles::goglebtn)
        .field("myparticle", &gogles::myparticle)
        .field("canv", &gogles::canv)
        .op("gogle", &gogles::gogle);
}

// =============================================================================================
// texturechange
// =============================================================================================

namespace {

// Reaches the renderers on each listed object itself, not those on its children, so a child with
// its own renderer needs its own entry. An empty list changes nothing.
void paint(const std::vector<Ref<GameObject>>& parts, const MaterialRef& material) {
    const std::string& name = material.get();
    std::vector<MeshRenderer*> renderers;
    for (const Ref<GameObject>& part : parts) {
        // One vector serves all parts; clearing it keeps the previous part's renderers out of this
        // round without giving up its storage.
        renderers.clear();
        part->get_components(renderers);
        for (MeshRenderer* r : renderers) r->set_material(std::string_view(name));
    }
}

HUD_PopupManager& hud() { return HUD_PopupManager::Instance.get(); }

}  // namespace

// The six colour operations paint at once and leave the panel open, so several can be tried in
// turn. The last one pressed stays; the done buttons just close the panel, and nothing here stores
// the choice or restores the earlier material.
void texturechange::white() { paint(PlayerMaterial, ChanegMaterial); }
void texturechange::purple() { paint(PlayerMaterial, Purple); }
void texturechange::Bluee() { paint(PlayerMaterial, blue); }
void texturechange::Sofa1() { paint(sofamaterial, sofa1); }
void texturechange::Sofa2() { paint(sofamaterial, sofa2); }
void texturechange::Sofa3() { paint(sofamaterial, sofa3); }

void texturechange::donebtn() {
    colorpanel->set_active(false);
    hud().onshowcontrol();
}

void texturechange::sofadonebtn() {
    sofacolorpanel->set_active(false);
    hud().onshowcontrol();
}

// Leaves the controls hidden while the colour panel is open. `donebtn` is what gives them back, so
// the panel should not be closed in another way.
void texturechange::yesbtn() {
    hud().onhideControl();
    mainpanel->set_active(false);
    colorpanel->set_active(true);
}

void texturechange::nobtn() {
    mainpanel->set_active(false);
    hud().onshowcontrol();
}

// The same steps as `yesbtn` on the sofa's own two panels, with `sofadonebtn` as the way out.
void texturechange::sofayes() {
    hud().onhideControl();
    mainsofapanel->set_active(false);
    sofacolorpanel->set_active(true);
}

void texturechange::sofano() {
    hud().onshowcontrol();
    mainsofapanel->set_active(false);
}

void texturechange::describe(ClassBuilder<texturechange>& c) {
    c.field("ChanegMaterial", &texturechange::ChanegMaterial)
        .field("blue", &texturechange::blue)
        .field("Purple", &texturechange::Purple)
        .field("PlayerMaterial", &texturechange::PlayerMaterial)
        .field("colorpanel", &texturechange::colorpanel)
        .field("mainpanel", &texturechange::mainpanel)
        .field("hudmanager", &texturechange::hudmanager)
        .field("sofa1", &texturechange::sofa1)
        .field("sofa2", &texturechange::sofa2)
        .field("sofa3", &texturechange::sofa3)
        .field("sofamaterial", &texturechange::sofamaterial)
        .field("mainsofapanel", &texturechange::mainsofapanel)
        .field("sofacolorpanel", &texturechange::sofacolorpanel)
        .op("white", &texturechange::white)
        .op("purple", &texturechange::purple)
        .op("Bluee", &texturechange::Bluee)
        .op("Sofa1", &texturechange::Sofa1)
        .op("Sofa2", &texturechange::Sofa2)
        .op("Sofa3", &texturechange::Sofa3)
        .op("donebtn", &texturechange::donebtn)
        .op("sofadonebtn", &texturechange::sofadonebtn)
        .op("yesbtn", &texturechange::yesbtn)
        .op("nobtn", &texturechange::nobtn)
        .op("sofayes", &texturechange::sofayes)
        .op("sofano", &texturechange::sofano);
}

// =============================================================================================
// charactercanvon
// =============================================================================================

void charactercanvon::shopbtn() {
    coinimage->set_active(false);
    myshopbtn->set_active(false);
    timee->set_active(false);
    taskk->set_active(false);
    pausebtn->set_active(false);
    hud().onhideControl();
    panel->set_active(true);
    popoupcanv->set_active(false);
    // Waits and movement that follow game time stand still from here on. `slectbtnfn` is the
    // operation of this class that starts them again.
    game_time().time_scale = 0;
}

void charactercanvon::slectbtnfn() {
    coinimage->set_active(true);
    myshopbtn->set_active(true);
    taskk->set_active(true);
    pausebtn->set_active(true);
    hud().onshowcontrol();
    panel->set_active(false);
    popoupcanv->set_active(true);
    // Sets the scale to exactly 1, not to the value it had before the shop was opened.
    game_time().time_scale = 1;
}

void charactercanvon::describe(ClassBuilder<charactercanvon>& c) {
    c.field("panel", &charactercanvon::panel)
        .field("popoupcanv", &charactercanvon::popoupcanv)
        .field("timee", &charactercanvon::timee)
        .field("pausebtn", &charactercanvon::pausebtn)
        .field("taskk", &charactercanvon::taskk)
        .field("myshopbtn", &charactercanvon::myshopbtn)
        .field("coinimage", &charactercanvon::coinimage)
        .field("s1", &charactercanvon::s1)
        .op("shopbtn", &charactercanvon::shopbtn)
        .op("slectbtnfn", &charactercanvon::slectbtnfn);
}

// =============================================================================================
// ControlObjectives
// =============================================================================================

void ControlObjectives::start() {
    Dropdown& list = ObjectiveList.get();
    GameObject* template_root = list.item_template();
    Ref<Text> label{"item label of ControlObjectives.ObjectiveList"};
    // The label the dropdown names itself is preferred; failing that, the first Text called "Item
    // Label" under the item template is taken, with inactive objects included in the search. One
    // of the two has to yield a label, since the row is found from it.
    label = list.itemText.try_get();
    if (!label && template_root) {
        std::vector<Text*> texts;
        template_root->get_components_in_children(texts, true);
        for (Text* t : texts)
            if (t->game_object().name() == "Item Label") {
                label = t;
                break;
            }
    }
    Ref<GameObject> row{"first child of the item label's parent (ControlObjectives)"};
    GameObject* parent = label->game_object().parent();
    // The choice goes by child order, not by name: reordering the children of the list item
    // changes which image receives the sprite.
    row = parent && parent->child_count() > 0 ? parent->child(0) : nullptr;
    component_on<Image>(row, "Image on the objective list's row (ControlObjectives)").set_sprite(sp.get());
    // Opened after the sprite is set, so the first opening already finds the row styled.
    list.show();
}

void ControlObjectives::update() { ObjectiveList->show(); }

// Switching the whole object off also stops `update`, which would otherwise open the list again in
// the next frame.
void ControlObjectives::closeObjectivePopUp() { game_object().set_active(false); }

void ControlObjectives::describe(ClassBuilder<ControlObjectives>& c) {
    c.field("ObjectiveList", &ControlObjectives::ObjectiveList)
        .field("objectivesList", &ControlObjectives::objectivesList)
        .field("objectives", &ControlObjectives::objectives)
        .field("sp", &ControlObjectives::sp)
        .op("closeObjectivePopUp", &ControlObjectives::closeObjectivePopUp);
}

// =============================================================================================
// ControlsShift
// =============================================================================================

void ControlsShift::ShowButton() { SitIn->game_object().set_active(true); }
// Switches off the button's whole object, so it disappears instead of merely refusing presses.
void ControlsShift::HideButton() { SitIn->game_object().set_active(false); }

void ControlsShift::describe(ClassBuilder<ControlsShift>& c) {
    c.field("SitIn", &ControlsShift::SitIn)
        .field("PersonControl", &ControlsShift::PersonControl)
        .field("VehicleControls", &ControlsShift::VehicleControls)
        .op("ShowButton", &ControlsShift::ShowButton)
        .op("HideButton", &ControlsShift::HideButton);
}

// =============================================================================================
// textureforplayer
// =============================================================================================

void textureforplayer::update() {
    // With no textures there is nothing to step through (and no modulo by zero).
    if (input().get_key_down(Key::T) && !textures.empty())
        currentTexture = (currentTexture + 1) % static_cast<int32_t>(textures.size());
    // Read after the step above, so pressing T and V in one frame stores the new index. With three
    // textures and `currentTexture` at 2, T gives 3 % 3 = 0 and V stores 0.
    if (input().get_key_down(Key::V)) prefs().set_int(kPrefKey, currentTexture);
}

void textureforplayer::describe(ClassBuilder<textureforplayer>& c) {
    c.field("textures", &textureforplayer::textures)
        .field("currentTexture", &textureforplayer::currentTexture)
        .field("thisOne", &textureforplayer::thisOne);
}

}  // namespace lifesim
