// The difficulty choice: stores the chosen difficulty under "clowns" and opens the loading screen.
#pragma once

#include <cstdint>

#include "engine/behaviour.h"

namespace lifesim {

class selectmode : public Behaviour {
public:
    // Preference key of the chosen difficulty: 2 easy, 3 medium, 4 difficult (0 while never chosen).
    static constexpr const char* kDifficultyKey = "clowns";
    static constexpr int32_t kEasy = 2, kMedium = 3, kDifficult = 4;

    int32_t speed = 0;  // the current difficulty, a copy of "clowns"
    static inline Ref<selectmode> instance{"selectmode.instance"};

    void easy();
    void medium();
    void difficult();

    void start() override;
    static void describe(ClassBuilder<selectmode>& c);

private:
    void choose(int32_t difficulty);
};

}  // namespace lifesim
