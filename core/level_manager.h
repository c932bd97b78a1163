// Runs one level from its first frame to its end: places the player, fills the HUD objective list,
// plays the intro (start cutscene, typed description, start button), loads each objective with its
// time, counts the time down and ends the level through the game manager.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/player_state.h"
#include "engine/animator.h"
#include "engine/behaviour.h"
#include "engine/game_object.h"

namespace lifesim {

class AudioManager;
class CutSceneManager;
class DialogueManager;
class GameManager;
class HUD_PopupManager;
class ObjectiveManager;
class levelmanager;

class LevelManager : public Behaviour {
public:
    static inline Ref<LevelManager> instance{"LevelManager.instance"};
    std::string LevelName;  // run time: the active scene's name
    std::string LevelDescription;
    int32_t LDTime = 0;
    Ref<GameManager> gameManager;
    Ref<ObjectiveManager> objectiveManager;
    Ref<HUD_PopupManager> hudPopupManager;
    Ref<CutSceneManager> cutsceneManager;  // nothing uses it
    Ref<DialogueManager> dialogueManager;  // nothing uses it
    Ref<::lifesim::AudioManager> AudioManager;
    Ref<GameObject> Player;
    Ref<GameObject> Playervehicle;
    PlayerState PlayerStartState = PlayerState::onFoot;  // scene data; other code reads the mode through getPlayerState()
    bool MovePlayerToTransform = false;
    Ref<GameObject> PlayerInitialPosition;
    bool MoveVehicleToTransform = false;
    Ref<GameObject> VehicleInitialPosition;
    Ref<Animator> PlayerAnimator;  // hidden: no operation sets it
    Ref<GameObject> PlayerCamera;
    Ref<GameObject> VehiclesCamera;  // nothing uses it
    Ref<GameObject> EventCamera;
    Ref<GameObject> LevelStartCutsceneCamera;
    std::vector<Ref<GameObject>> MotionCapturingCamera;  // nothing uses it
    float LevelStartCutSceneTime = 0;
    bool UseLevelStartCutscene = false;
    bool UseTimer = false;  // hidden
    bool isTimeTrial = true;
    int32_t ObjectiveCount = 0;          // hidden
    int32_t CurrentObjectiveCount = -1;  // hidden
    int32_t ObjectiveCompleted = 0;      // hidden
    float ObjectiveTimer = 0;            // hidden
    std::string ObjectiveName;           // hidden
    std::vector<std::string> AllDescriptions;  // hidden
    static inline Ref<LevelManager> Instance{"LevelManager.Instance"};
    // Restart and Retry: the level scene that this request loads skips the start cutscene and the
    // wait of the description, showing the whole mission with the start button at once.
    static void request_quick_restart();

    void TaskCompleted(const std::string& TaskName);
    void Failed();
    void SetPlayerState(PlayerState ps);
    PlayerState getPlayerState() const { return PlayerCurrentState; }
    int32_t getLevelNumber() const { return LevelNumber; }
    void EndCutscene();
    void GetObjective();
    void SetPlayerStartState();
    void SetObjectiveList();
    void ResetTimer();
    void ResumeCheckPoint() {}

    void start() override;
    void update() override;
    static void describe(ClassBuilder<LevelManager>& c);

private:
    void TaskFailed(int32_t FailedTaskNumber);
    // Works out minute and Seconds from ObjectiveTimer and writes TimeText: the playing form
    // (" 0" minute " : 0"/" : " Seconds) or the plain start form (minute " : " Seconds).
    void set_timer_label(bool playing_form);
    void set_player_drag(float drag);
    Sequence StartCutscene(float time);
    Sequence StartLevel();
    Sequence QuickStart();
    bool intro_held() const;
    bool intro_wait_over(double& due) const;
    Sequence ShowText();

    // Whether this start follows a quick-restart request of the same engine in the frame before.
    static bool take_quick_restart();

    int32_t LevelNumber = 0;
    PlayerState PlayerCurrentState = PlayerState::onFoot;
    int32_t minute = 0, Seconds = 0;
    std::vector<std::string> des;
    SequenceHandle crtn;
    std::string currentText;
    std::string label_;  // reused for the timer label every frame
};

// The level manager of the running level, for behaviours that are not wired to it: the one on the
// object tagged "GameManager" when a scene puts it there, else the one that game manager names, else
// the one on the object tagged "LevelManager" (where the level rig keeps it). Null when none is found.
LevelManager* find_running_level_manager();

// On start, keeps the game manager, the level select behaviour and the HUD found on the object
// tagged "GameManager"; nothing else.
class Level1 : public Behaviour {
public:
    void start() override;
    static void describe(ClassBuilder<Level1>& c);

private:
    Ref<GameManager> GM;
    Ref<levelmanager> LM;
    Ref<HUD_PopupManager> hudM;
};

}  // namespace lifesim
