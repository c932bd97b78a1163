// Registers every game behaviour, record and enumeration with the class registry.
#pragma once

namespace lifesim {
void register_game_classes();
}
