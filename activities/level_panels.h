// On-screen panels of the levels: the dance game (`Lvl7scr`), the goggles button (`gogles`), the
// colour choices for the clothes and the sofa (`texturechange`), the shop panel (`charactercanvon`),
// the objective list kept open (`ControlObjectives`), the sit-in button (`ControlsShift`) and the
// developer texture pick (`textureforplayer`). Their operations are bound to buttons by the scene.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/animator.h"
#include "engine/assets.h"
#include "engine/behaviour.h"
#include "engine/game_object.h"
#include "engine/ui.h"
#include "engine/ui_layout.h"
#include "engine/ui_widgets.h"

namespace lifesim {

class AudioManager;

// The dance game. From 3 s after start and then every 4 s a pick (`chooserand`) lights one of the
// four buttons at random; a pick left unanswered costs a life. The first tap per pick counts: the
// lit button scores, another costs a life; every tap dims the buttons. Each frame the lives and the
// score are shown, the ordinary HUD is kept hidden, and, once only, no lives left reports failure
// and then (in the same frame) 10 points report success. The picks go on after the end.
// The character dances the state "dan" on animator layer 5 from the start.
class Lvl7scr : public Behaviour {
public:
    static constexpr uint8_t kDimAlpha = 120;  // of 255: a dim button; lit is opaque

    Ref<GameObject> gamemanager;  // carries GameManager and HUD_PopupManager
    Ref<::lifesim::AudioManager> AM;
    std::vector<Ref<Button>> buttons;  // four
    int32_t lives = 0;
    int32_t score = 0;
    int32_t currentval = 0;
    bool canpress = false;
    bool runonce = false;
    std::vector<Ref<Text>> livesnscore;  // 0: lives, 1: score
    Ref<Animator> playeranimator;

    void dance0() { dance(0); }
    void dance1() { dance(1); }
    void dance2() { dance(2); }
    void dance3() { dance(3); }
    void chooserand();
    void start() override;
    void update() override;
    static void describe(ClassBuilder<Lvl7scr>& c);

private:
    void dance(int k);
    void dim_all();
    void show(size_t index, int32_t value);
};

// The goggles: the button is usable for about 3 s at a time, then not for about 15 s, over and over
// (every frame it is usable starts one more availability sequence: usable, 3 s, not usable, 15 s,
// usable). Pressing it (`gogle`) shows the effect for 3 s and makes the button unusable until the
// next usable spell.
class gogles : public Behaviour {
public:
    static constexpr float kUsable = 3, kRecharge = 15, kEffect = 3;

    Ref<Button> goglebtn;
    Ref<GameObject> myparticle;
    Ref<GameObject> canv;

    void gogle();
    void start() override;
    void update() override;
    static void describe(ClassBuilder<gogles>& c);

private:
    Sequence availability();
    Sequence effect();
};

// Two small colour dialogues: a question panel (repaint? yes / no), then a colour panel whose
// buttons give every renderer of the clothes (`PlayerMaterial`) or of the sofa (`sofamaterial`) one
// material, and a done button. Yes takes the controls away; no and done give them back.
class texturechange : public Behaviour {
public:
    MaterialRef ChanegMaterial;  // the white one
    MaterialRef blue;
    MaterialRef Purple;
    std::vector<Ref<GameObject>> PlayerMaterial;
    Ref<GameObject> colorpanel;
    Ref<GameObject> mainpanel;
    Ref<GameObject> hudmanager;  // nothing uses it
    MaterialRef sofa1, sofa2, sofa3;
    std::vector<Ref<GameObject>> sofamaterial;
    Ref<GameObject> mainsofapanel;
    Ref<GameObject> sofacolorpanel;

    void white();
    void purple();
    void Bluee();
    void Sofa1();
    void Sofa2();
    void Sofa3();
    void donebtn();
    void sofadonebtn();
    void yesbtn();
    void nobtn();
    void sofayes();
    void sofano();
    static void describe(ClassBuilder<texturechange>& c);
};

// The shop panel: `shopbtn` hides the HUD's coin, shop, time, task and pause items and the controls,
// opens the panel, hides the popup canvas and pauses the game (time scale 0); `slectbtnfn` undoes
// that, except that the time item stays hidden, and sets the time scale back to 1.
class charactercanvon : public Behaviour {
public:
    Ref<GameObject> panel, popoupcanv, timee, pausebtn, taskk, myshopbtn, coinimage;
    int32_t s1 = 0;  // nothing uses it

    void shopbtn();
    void slectbtnfn();
    static void describe(ClassBuilder<charactercanvon>& c);
};

// Keeps the objective list open: on start gives the row background (the image on the first child of
// the item label's parent) the sprite `sp` and opens the list; every frame opens it again.
// `closeObjectivePopUp` switches this behaviour's object off.
class ControlObjectives : public Behaviour {
public:
    Ref<Dropdown> ObjectiveList;
    std::vector<std::string> objectivesList;  // nothing uses it
    std::string objectives;                   // nothing uses it
    SpriteRef sp;

    void closeObjectivePopUp();
    void start() override;
    void update() override;
    static void describe(ClassBuilder<ControlObjectives>& c);
};

// Shows and hides the sit-in button.
class ControlsShift : public Behaviour {
public:
    Ref<Button> SitIn;
    Ref<Canvas> PersonControl;    // nothing uses it
    Ref<Canvas> VehicleControls;  // nothing uses it

    void ShowButton();
    void HideButton();
    static void describe(ClassBuilder<ControlsShift>& c);
};

// Developer keys: T steps `currentTexture` through the textures (with none it stays put), V stores
// it under the preference "newTop". Nothing applies the stored value.
class textureforplayer : public Behaviour {
public:
    static constexpr const char* kPrefKey = "newTop";

    std::vector<SpriteRef> textures;
    int32_t currentTexture = 0;
    std::string thisOne;  // nothing uses it

    void update() override;
    static void describe(ClassBuilder<textureforplayer>& c);
};

}  // namespace lifesim
