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
    // Name of the persistent object that keeps the instance alive once the difficulty screen is left.
    static constexpr const char* kKeeperName = "DifficultyKeeper";

    int32_t speed = 0;  // the current difficulty, a copy of "clowns"
    // The selectmode that started last. When its scene is left (the level select, for the level) the
    // keeper takes over with the same speed, so the level scene can still read and write it.
    static inline Ref<selectmode> instance{"selectmode.instance"};

    void easy();
    void medium();
    void difficult();

    void start() override;
    void on_destroy() override;
    static void describe(ClassBuilder<selectmode>& c);

private:
    void choose(int32_t difficulty);

    // The keeper: one selectmode on a persistent root object, made by the first selectmode that starts
    // in a scene. It never takes the instance on start, only when the instance is destroyed.
    static inline Ref<selectmode> keeper_{"selectmode.keeper"};
    bool is_keeper_ = false;
};

}  // namespace lifesim
