// Everything around the objectives of a level: the start press and its countdown, pause and resume,
// the end in success (with the star rating) or failure, the music switch and the buttons that leave
// the level. Sits with the HUD on the object tagged "GameManager".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/assets.h"
#include "engine/behaviour.h"
#include "engine/game_object.h"
#include "engine/ui.h"
#include "engine/ui_layout.h"

namespace lifesim {

class AudioManager;
class HUD_PopupManager;
class LevelManager;

class GameManager : public Behaviour {
public:
    Ref<HUD_PopupManager> hudPopupManager;
    Ref<::lifesim::AudioManager> AudioManager;
    Ref<LevelManager> levelManager;
    static inline Ref<GameManager> Instance{"GameManager.Instance"};
    Ref<GameObject> carss;  // nothing uses it
    Ref<GameObject> star1, star2, star3;
    Ref<Canvas> newcont;
    float timeRemaining = 4;
    bool timerIsRunning = false;  // run time
    Ref<Text> countdowntext;
    Ref<GameObject> timerrset;
    bool gamestart = false;  // run time
    Ref<GameObject> musicc;
    Ref<Button> muscbutn;
    SpriteRef mon, moff;
    bool musicon = false;  // run time: the music switch, kept in the preferences ("music")
    std::vector<Ref<GameObject>> starSlots;  // the empty star frames; an untimed level's popup hides them
    Ref<Text> successTitle;                  // the success popup's title
    std::string untimedTitle = "Level complete!";  // that title in an untimed level
    Ref<Text> pauseObjective;                // the pause popup's line for the current objective
    Ref<Text> pauseMission;                  // the pause popup's copy of the level description
    std::string noLevelText = "This level is not ready yet.\nBack to the level select...";

    void onSuccess();
    void onFail();
    void StartOK();
    void OnPause();
    void OnResume();
    void musiconoff();
    void onReload();
    void onHome();
    void onHomeSuccess();
    void onNextLevel();
    void ggggg();
    void onRateUs();
    void OnRateUsLater();
    void onVideoSkip();
    void onHideObjective();

    void start() override;
    void update() override;
    static void describe(ClassBuilder<GameManager>& c);

private:
    Sequence timerstart();
    Sequence Success();
    Sequence failed();
    Sequence waittt();
    // Returns to the level select when no level's content started with the scene.
    Sequence checklevel();
    void show_pause_texts();
    void set_player_drag(float drag);
    SequenceHandle failing_;  // the failure ending under way
};

}  // namespace lifesim
