/*
 * Enters the checkpoint enumerations, records and component classes in the shared Registry under
 * text names. The one function the header declares runs the enumerations first, then the two
 * records, then the classes, so a type is known before a class whose fields use it. Each record
 * and class hands over its own describe function, which lists its fields; the enumerations have
 * their names and numbers spelled out here.
 */
#include "checkpoints/checkpoint_classes.h"

#include "engine/registry.h"

#include "checkpoints/checkpoint_system.h"
#include "checkpoints/checkpoint_types.h"
#include "checkpoints/dialogue_skip.h"
#include "checkpoints/presentation.h"
#include "checkpoints/simple_checkpoints.h"

namespace lifesim {

// The numbers must agree with the enumerators, because the code branches on the enumerators while
// the registry knows only these pairs. The texts count to the letter, including the lower-case
// ones.
void register_checkpoint_enumerations() {
    Registry& r = Registry::get();
    // For example, 6 is fader, for which CheckPointSystem::PerformAction starts the fade sequence.
    r.enumeration<CheckPoint>("CheckPoint", {{"Simple", 0},
                                             {"ObjectiveTask", 1},
                                             {"Cutscene", 2},
                                             {"Dialogue", 3},
                                             {"SetActive", 4},
                                             {"animation", 5},
                                             {"fader", 6},
                                             {"waiting", 7}});
    r.enumeration<ObjectiveTaskType>(
        "ObjectiveTaskType", {{"None", 0}, {"PickORPlace", 1}, {"OnlyAnimation", 2}, {"CallAFunction", 3}});
    // The value selects which trigger callback counts: 0 fires on entering and 2 on leaving, while
    // 1 only records the staying body.
    r.enumeration<TriggerType>("TriggerType", {{"Enter", 0}, {"Stay", 1}, {"Exit", 2}});
    r.enumeration<Trigger>("Trigger", {{"Player", 0}, {"Vehicle", 1}});
}

void register_checkpoint_classes() {
    register_checkpoint_enumerations();
    Registry& r = Registry::get();
    // Records first: the checkpoint's fields name their types.
    r.record<SetActiveObjects>("SetActiveObjects", &SetActiveObjects::describe);
    // Registered under its bare name, without the enclosing class.
    r.record<CheckPointSystem::Dilouges>("Dilouges", &CheckPointSystem::Dilouges::describe);
    r.add<CheckPointSystem>("CheckPointSystem", &CheckPointSystem::describe);
    r.add<dilouguebol>("dilouguebol", &dilouguebol::describe);

    r.add<EventCamera>("EventCamera", &EventCamera::describe);
    r.add<LookAtCamera>("LookAtCamera", &LookAtCamera::describe);
    r.add<Lookat>("Lookat", &Lookat::describe);
    r.add<PlayerController>("PlayerController", &PlayerController::describe);
    r.add<CutSceneManager>("CutSceneManager", &CutSceneManager::describe);
    r.add<DialogueManager>("DialogueManager", &DialogueManager::describe);
    r.add<SettingManager>("SettingManager", &SettingManager::describe);

    r.add<SimpleCheckpoint>("SimpleCheckpoint", &SimpleCheckpoint::describe);
    r.add<ObjectiveComplete>("ObjectiveComplete", &ObjectiveComplete::describe);
    r.add<GarageDoorController>("GarageDoorController", &GarageDoorController::describe);
    r.add<doorclose>("doorclose", &doorclose::describe);
    r.add<lockeddoor>("lockeddoor", &lockeddoor::describe);
    r.add<keypick>("keypick", &keypick::describe);
    r.add<MainDoor>("MainDoor", &MainDoor::describe);
    r.add<morduedoor>("morduedoor", &morduedoor::describe);
    r.add<ArrowPointer>("ArrowPointer", &ArrowPointer::describe);
}

}  // namespace lifesim
