/*
 * Raises a flag on the shared checkpoint instance and returns at once, without touching any
 * dialogue object itself.
 */
#include "checkpoints/dialogue_skip.h"

#include "engine/registry.h"

#include "checkpoints/checkpoint_system.h"

namespace lifesim {

void dilouguebol::skipdilouge() { CheckPointSystem::instance->isskipsilougue = true; }

void dilouguebol::describe(ClassBuilder<dilouguebol>& c) { c.op("skipdilouge", &dilouguebol::skipdilouge); }

}  // namespace lifesim
