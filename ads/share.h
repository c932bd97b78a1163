// The share button: hands the game's store link to the phone's share sheet as a "send" intent.
#pragma once

#include "engine/behaviour.h"

namespace lifesim {

class share : public Behaviour {
public:
    void shareus();
    static void describe(ClassBuilder<share>& c);
};

}  // namespace lifesim
