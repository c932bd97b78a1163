// The behaviour behind a dialogue's skip button.
#pragma once

#include "engine/behaviour.h"

namespace lifesim {

// skipdilouge() asks the checkpoint that started most recently to skip its next dialogue line.
class dilouguebol : public Behaviour {
public:
    void skipdilouge();
    static void describe(ClassBuilder<dilouguebol>& c);
};

}  // namespace lifesim
