#include "core/level_manager.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "checkpoints/presentation.h"
#include "core/audio_manager.h"
#include "core/game_manager.h"
#include "core/hud_popup_manager.h"
#include "core/level_start_cutscene.h"
#include "core/objective_manager.h"
#include "core/scene_names.h"
#include "engine/camera.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "engine/nav_hud.h"
#include "engine/physics.h"
#include "engine/registry.h"
#include "engine/scene_check.h"
#include "frontend/levelmanager.h"

namespace lifesim {

LevelManager* find_running_level_manager() {
    if (GameObject* gm = world().find_with_tag("GameManager").try_get()) {
        if (LevelManager* lm = gm->get_component<LevelManager>().try_get()) return lm;
        if (GameManager* g = gm->get_component<GameManager>().try_get())
            if (LevelManager* lm = g->levelManager.try_get()) return lm;
    }
    if (GameObject* o = world().find_with_tag("LevelManager").try_get())
        return o->get_component<LevelManager>().try_get();
    return nullptr;
}

namespace {

constexpr float kBrakedDrag = 10;   // the player hardly moves until play begins
constexpr float kTypingStep = 0.05f;  // seconds per character of the level description
constexpr float kQuickUncover = 0.5f;  // a retry's fade before the start button

// Truncation toward zero, saturating instead of overflowing on absurd timer values.
int32_t truncate(float v) {
    if (!(v > -2147483648.0f)) return std::numeric_limits<int32_t>::min();  // NaN lands here too
    if (v >= 2147483648.0f) return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(v);
}

void append_int(std::string& out, int32_t v) {
    char digits[12];
    auto end = std::to_chars(digits, digits + sizeof digits, v).ptr;
    out.append(digits, end);
}

bool is_continuation_byte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

size_t code_points(const std::string& s) {
    size_t n = 0;
    for (char c : s) n += !is_continuation_byte(c);
    return n;
}

// Byte length of the first `count` code points of `s`.
size_t prefix_bytes(const std::string& s, size_t count) {
    size_t i = 0;
    for (size_t seen = 0; i < s.size(); ++i) {
        if (!is_continuation_byte(s[i])) {
            if (seen == count) break;
            ++seen;
        }
    }
    return i;
}

}  // namespace

// --- Start ----------------------------------------------------------------------------------------

namespace {
// The request names its engine and frame: the scene it asks for starts in the next frame, so a
// request whose load never happened (or one from another engine) is not taken by a later start.
const Engine* g_quick_engine = nullptr;
uint64_t g_quick_frame = 0;
}  // namespace

void LevelManager::request_quick_restart() {
    g_quick_engine = &engine();
    g_quick_frame = game_time().frame;
}

bool LevelManager::take_quick_restart() {
    const bool quick = g_quick_engine == &engine() && game_time().frame == g_quick_frame + 1;
    g_quick_engine = nullptr;
    return quick;
}

void LevelManager::start() {
    instance = this;
    Instance = this;
    if (!Player->active_self()) Player->set_active(true);
    set_player_drag(kBrakedDrag);
    LevelName = engine().scenes().active_scene();
    LevelNumber = levelmanager::GetLevel();
    gameManager->levelManager = this;
    CurrentObjectiveCount = 0;
    ObjectiveCompleted = 0;
    ObjectiveCount = objectiveManager->getObjectivesCount();
    SetObjectiveList();
    SetPlayerStartState();
    GetObjective();
    if (take_quick_restart())
        start_sequence(QuickStart());
    else if (UseLevelStartCutscene)
        crtn = start_sequence(StartCutscene(LevelStartCutSceneTime));
    else
        start_sequence(StartLevel());
    ResetTimer();
}

void LevelManager::set_player_drag(float drag) {
    Ref<Rigidbody> body{"Rigidbody on LevelManager.Player"};
    body = Player->get_component<Rigidbody>();
    body->drag = drag;
}

// Each description is read twice (for AllDescriptions and for the HUD's list), so a missing one is
// logged twice.
void LevelManager::SetObjectiveList() {
    ObjectiveManager& table = objectiveManager.get();
    AllDescriptions.assign(static_cast<size_t>(ObjectiveCount > 0 ? ObjectiveCount : 0), std::string());
    for (int32_t i = 0; i < ObjectiveCount; ++i) {
        AllDescriptions[static_cast<size_t>(i)] = table.getObjectiveDescription(i);
        des.push_back(table.getObjectiveDescription(i));
    }
    hudPopupManager->setObjectiveList(des, 0);
}

void LevelManager::SetPlayerStartState() {
    if (PlayerStartState == PlayerState::onFoot) {
        if (MovePlayerToTransform) {
            Player->set_position(PlayerInitialPosition->position());
            Player->set_rotation(PlayerInitialPosition->rotation());
        }
        if (MoveVehicleToTransform) {
            Playervehicle->set_position(VehicleInitialPosition->position());
            Playervehicle->set_rotation(VehicleInitialPosition->rotation());
        }
        PlayerCurrentState = PlayerStartState;
        Ref<NavigationHud> nav{"NavigationHud on HUD_PopupManager.Minimap"};
        nav = hudPopupManager->Minimap->get_component<NavigationHud>();
        GameObject& rig = PlayerCamera.get();
        Camera* camera = rig.get_component_in_children<Camera>().try_get();
        nav->set_player_camera(camera ? Ref<GameObject>(&camera->game_object()) : Ref<GameObject>());
        nav->set_player_transform(rig);
    } else if (MovePlayerToTransform) {
        // Starting on ride only places the vehicle; the mode and the navigation HUD stay as they are.
        Playervehicle->set_position(PlayerInitialPosition->position());
        Playervehicle->set_rotation(PlayerInitialPosition->rotation());
    }
}

// The countdown, if it runs, goes on from the new objective's time.
void LevelManager::GetObjective() {
    ObjectiveManager& table = objectiveManager.get();
    ObjectiveName = table.getObjectiveName(CurrentObjectiveCount);
    ObjectiveTimer = table.getObjectiveTime(CurrentObjectiveCount);
    CurrentObjectiveCount += 1;
}

// --- Intro ----------------------------------------------------------------------------------------

Sequence LevelManager::StartCutscene(float time) {
    HUD_PopupManager& hud = hudPopupManager.get();
    Ref<LevelStartCutscene> cutscene{"LevelStartCutscene on LevelManager.LevelStartCutsceneCamera"};
    cutscene = LevelStartCutsceneCamera->get_component<LevelStartCutscene>();
    if (cutscene->IsSkipAble) {
        hud.CutSceneSkip->game_object().set_active(true);
        hud.CutSceneSkip->onClick.add_listener(this, [this] { EndCutscene(); });
    }
    log::info("inCutscene");
    hud.onHideHUD();
    hud.StartOKButton->game_object().set_active(false);
    LevelStartCutsceneCamera->set_active(true);
    PlayerCamera->set_active(false);
    co_await seconds(time);
    hudPopupManager->fader->fade_in(1);
    co_await seconds(0.5f);
    PlayerCamera->set_active(true);
    EndCutscene();  // stops this sequence, which simply ends here
}

void LevelManager::EndCutscene() {
    AudioManager->PlaySound(AudioManager->Click);
    stop_sequence(crtn);
    LevelStartCutsceneCamera->set_active(false);
    PlayerCamera->set_active(true);
    hudPopupManager->fader->fade_in(1);
    start_sequence(StartLevel());
    hudPopupManager->CutSceneSkip->game_object().set_active(false);
}

// The intro counts frame time, not scaled time: a level behaviour that stops the clock while the
// level sets itself up (a pursuer waiting for the start press) must not hold back the start button.
// The pause popup still holds the intro where it is.
bool LevelManager::intro_held() const {
    GameObject* pause = hudPopupManager->PausePopup.try_get();
    return pause && pause->active_in_hierarchy();
}

// One frame of an intro wait that ends at `due` (frame time); a held frame moves the end on.
bool LevelManager::intro_wait_over(double& due) const {
    if (intro_held()) due += game_time().unscaled_delta;
    return game_time().unscaled_time >= due;
}

Sequence LevelManager::StartLevel() {
    for (double due = game_time().unscaled_time + 1.0;;) {
        co_await next_frame();
        if (intro_wait_over(due)) break;
    }
    hudPopupManager->fader->fade_out(1);
    co_await next_frame();
    start_sequence(ShowText());
    HUD_PopupManager& hud = hudPopupManager.get();
    hud.LD->set_active(true);
    hud.LevelDescptionT->game_object().set_active(true);
    hud.PopCanvas->set_enabled(true);
    for (double due = game_time().unscaled_time + double(static_cast<float>(LDTime));;) {
        co_await next_frame();
        if (intro_wait_over(due)) break;
    }
    // The level now waits for the start press (GameManager::StartOK). The mission stays on screen
    // with the start button until the press, so the player can read it to the end.
    hudPopupManager->StartOKButton->game_object().set_active(true);
}

// A retry: the player has seen the intro, so the mission appears whole with the start button after
// a short uncover.
Sequence LevelManager::QuickStart() {
    HUD_PopupManager& hud = hudPopupManager.get();
    hud.onHideHUD();
    // Frame time, like the first intro: a level that stops the clock still reaches its start button.
    for (double due = game_time().unscaled_time + double(kQuickUncover);;) {
        co_await next_frame();
        if (intro_wait_over(due)) break;
    }
    currentText = LevelDescription;
    HUD_PopupManager& h = hudPopupManager.get();
    h.LevelDescptionT->text = currentText;
    h.LD->set_active(true);
    h.LevelDescptionT->game_object().set_active(true);
    h.PopCanvas->set_enabled(true);
    h.StartOKButton->game_object().set_active(true);
}

// Types the description out one character (UTF-8 code point) at a time, from none to all of it. It is
// not stopped when the panel is hidden.
Sequence LevelManager::ShowText() {
    const size_t n = code_points(LevelDescription);
    for (size_t i = 0; i <= n; ++i) {
        currentText.assign(LevelDescription, 0, prefix_bytes(LevelDescription, i));
        hudPopupManager->LevelDescptionT->text = currentText;
        for (double due = game_time().unscaled_time + double(kTypingStep);;) {
            co_await next_frame();
            if (intro_wait_over(due)) break;
        }
    }
}

// --- Play -----------------------------------------------------------------------------------------

void LevelManager::set_timer_label(bool playing_form) {
    minute = truncate(ObjectiveTimer / 60) % 60;
    Seconds = truncate(ObjectiveTimer) % 60;
    label_.clear();
    if (playing_form) label_.append(" 0");
    append_int(label_, minute);
    label_.append(playing_form && Seconds < 10 ? " : 0" : " : ");
    append_int(label_, Seconds);
    hudPopupManager->TimeText->text = label_;
}

void LevelManager::update() {
    if (!UseTimer || PlayerAnimator) return;
    ObjectiveTimer -= game_time().delta;
    set_timer_label(true);
    if (ObjectiveTimer <= 0) {
        UseTimer = false;
        TaskFailed(ObjectiveCompleted);  // no sound on a time-out
    }
}

void LevelManager::ResetTimer() { set_timer_label(false); }

void LevelManager::TaskCompleted(const std::string& TaskName) {
    if (TaskName != ObjectiveName) return;
    ObjectiveCompleted += 1;
    if (ObjectiveCompleted == ObjectiveCount) {
        UseTimer = false;
        EventCamera->set_active(true);
        gameManager->onSuccess();
        AudioManager->PlaySound(AudioManager->Win);
    } else {
        GetObjective();
        Dropdown& list = hudPopupManager->ObjectiveList.get();
        list.set_value(list.value() + 1);
        AudioManager->PlaySound(AudioManager->TaskSound);
    }
}

void LevelManager::Failed() {
    UseTimer = false;
    TaskFailed(ObjectiveCompleted);
    AudioManager->PlaySound(AudioManager->Lose);
}

void LevelManager::TaskFailed(int32_t FailedTaskNumber) {
    CurrentObjectiveCount = FailedTaskNumber;
    gameManager->onFail();
}

void LevelManager::SetPlayerState(PlayerState ps) { PlayerCurrentState = ps; }

void LevelManager::describe(ClassBuilder<LevelManager>& c) {
    using Self = LevelManager;
    c.state("LevelName", &Self::LevelName)
        .state("LevelNumber", &Self::LevelNumber)
        .field("LevelDescription", &Self::LevelDescription)
        .field("LDTime", &Self::LDTime)
        .field("gameManager", &Self::gameManager)
        .field("objectiveManager", &Self::objectiveManager)
        .field("hudPopupManager", &Self::hudPopupManager)
        .field("cutsceneManager", &Self::cutsceneManager)
        .field("dialogueManager", &Self::dialogueManager)
        .field("AudioManager", &Self::AudioManager)
        .field("Player", &Self::Player)
        .field("Playervehicle", &Self::Playervehicle)
        .field("PlayerStartState", &Self::PlayerStartState)
        .state("PlayerCurrentState", &Self::PlayerCurrentState)
        .field("MovePlayerToTransform", &Self::MovePlayerToTransform)
        .field("PlayerInitialPosition", &Self::PlayerInitialPosition)
        .field("MoveVehicleToTransform", &Self::MoveVehicleToTransform)
        .field("VehicleInitialPosition", &Self::VehicleInitialPosition)
        .field("PlayerAnimator", &Self::PlayerAnimator)
        .field("PlayerCamera", &Self::PlayerCamera)
        .field("VehiclesCamera", &Self::VehiclesCamera)
        .field("EventCamera", &Self::EventCamera)
        .field("LevelStartCutsceneCamera", &Self::LevelStartCutsceneCamera)
        .field("MotionCapturingCamera", &Self::MotionCapturingCamera)
        .field("LevelStartCutSceneTime", &Self::LevelStartCutSceneTime)
        .field("UseLevelStartCutscene", &Self::UseLevelStartCutscene)
        .state("UseTimer", &Self::UseTimer)
        .field("isTimeTrial", &Self::isTimeTrial)
        .state("minute", &Self::minute)
        .state("Seconds", &Self::Seconds)
        .state("ObjectiveCount", &Self::ObjectiveCount)
        .state("CurrentObjectiveCount", &Self::CurrentObjectiveCount)
        .state("ObjectiveCompleted", &Self::ObjectiveCompleted)
        .state("ObjectiveTimer", &Self::ObjectiveTimer)
        .state("ObjectiveName", &Self::ObjectiveName)
        .state("AllDescriptions", &Self::AllDescriptions)
        .state("des", &Self::des)
        .state("currentText", &Self::currentText)
        .op("TaskCompleted", &Self::TaskCompleted)
        .op("Failed", &Self::Failed)
        .op("SetPlayerState", &Self::SetPlayerState)
        .op("EndCutscene", &Self::EndCutscene)
        .op("GetObjective", &Self::GetObjective)
        .op("SetPlayerStartState", &Self::SetPlayerStartState)
        .op("SetObjectiveList", &Self::SetObjectiveList)
        .op("ResetTimer", &Self::ResetTimer)
        .op("ResumeCheckPoint", &Self::ResumeCheckPoint)
        // start() finds the game manager by tag and uses these three at once.
        .needs_tag("GameManager")
        .required("Player")
        .required("gameManager")
        .required("objectiveManager");
}

// --- Level1 ---------------------------------------------------------------------------------------

void Level1::start() {
    Ref<GameObject> holder{"object tagged \"GameManager\""};
    holder = world().find_with_tag(kGameManagerTag);
    GM = holder->get_component<GameManager>();
    LM = holder->get_component<levelmanager>();
    hudM = holder->get_component<HUD_PopupManager>();
}

void Level1::describe(ClassBuilder<Level1>& c) {
    c.state("GM", &Level1::GM).state("LM", &Level1::LM).state("hudM", &Level1::hudM);
}

}  // namespace lifesim
