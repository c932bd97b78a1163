#include "core/objective_manager.h"

#include "engine/log.h"
#include "engine/registry.h"

namespace lifesim {

namespace {
constexpr const char* kNoObjective = "No Objective Found";
}

void ObjectiveManager::Objectives::describe(RecordBuilder<Objectives>& r) {
    r.field("ObjectiveName", &Objectives::ObjectiveName)
        .field("ObjectiveDescription", &Objectives::ObjectiveDescription)
        .field("ObjectiveTime", &Objectives::ObjectiveTime)
        .field("ObjectiveStatus", &Objectives::ObjectiveStatus, /*in_scene=*/false);
}

int32_t ObjectiveManager::getObjectivesCount() const { return static_cast<int32_t>(objectives.size()); }

// Only the upper bound is part of the rule; a negative position finds nothing as well.
const ObjectiveManager::Objectives* ObjectiveManager::record_at(int32_t ObjectiveValue) const {
    if (ObjectiveValue < 0 || ObjectiveValue >= getObjectivesCount()) return nullptr;
    return &objectives[static_cast<size_t>(ObjectiveValue)];
}

// A stored string always counts as set, the empty one included.
std::string ObjectiveManager::getObjectiveName(int32_t ObjectiveValue) const {
    if (const Objectives* o = record_at(ObjectiveValue)) return o->ObjectiveName;
    log::info(kNoObjective);
    return "";
}

std::string ObjectiveManager::getObjectiveDescription(int32_t ObjectiveValue) const {
    if (const Objectives* o = record_at(ObjectiveValue)) return o->ObjectiveDescription;
    log::info(kNoObjective);
    return "";
}

// A time of 0 or less counts as not set.
float ObjectiveManager::getObjectiveTime(int32_t ObjectiveValue) const {
    const Objectives* o = record_at(ObjectiveValue);
    if (o && o->ObjectiveTime > 0) return o->ObjectiveTime;
    log::info(kNoObjective);
    return 0;
}

// A position outside the table changes nothing.
void ObjectiveManager::setObjective(int32_t ObjectiveValue, std::string Name, std::string Descrition, float time) {
    if (!record_at(ObjectiveValue)) return;
    Objectives& o = objectives[static_cast<size_t>(ObjectiveValue)];
    o.ObjectiveName = std::move(Name);
    o.ObjectiveDescription = std::move(Descrition);
    o.ObjectiveTime = time;
}

void ObjectiveManager::describe(ClassBuilder<ObjectiveManager>& c) { c.field("objectives", &ObjectiveManager::objectives); }

}  // namespace lifesim
