// The objective table of one level: an ordered chain of objectives, filled in the scene and only
// read during play. Positions are zero-based. A lookup outside the table, or of a value that is not
// set (a time of 0 or less counts as not set), logs "No Objective Found" and returns "" or 0.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/behaviour.h"

namespace lifesim {

class ObjectiveManager : public Behaviour {
public:
    struct Objectives {
        std::string ObjectiveName;
        std::string ObjectiveDescription;
        float ObjectiveTime = 0;
        bool ObjectiveStatus = false;  // declared with the record; nothing reads or writes it
        static void describe(RecordBuilder<Objectives>& r);
    };

    int32_t getObjectivesCount() const;
    std::string getObjectiveName(int32_t ObjectiveValue) const;
    std::string getObjectiveDescription(int32_t ObjectiveValue) const;
    float getObjectiveTime(int32_t ObjectiveValue) const;
    void setObjective(int32_t ObjectiveValue, std::string Name, std::string Descrition, float time);

    static void describe(ClassBuilder<ObjectiveManager>& c);

    // Scene data (private in spirit: only the scene editor and tests write it).
    std::vector<Objectives> objectives;

private:
    // The record at a position inside the table, else nullptr.
    const Objectives* record_at(int32_t ObjectiveValue) const;
};

}  // namespace lifesim
