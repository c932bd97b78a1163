// Which levels can be played. The level scene switches a level's content on through the `lvl` list on
// its Levels object (entry n - 1 is level n), so a level is playable exactly when that list has an
// entry for it: adding a level's content there is the one data entry that offers it to the player.
#pragma once

#include <cstdint>

namespace lifesim::level_catalog {

// True when the level scene has content for `level` (1 for the first). Levels below 1 never are.
// The scene file is read once per data folder and kept; when it cannot be read, or holds no `lvl`
// list, that is logged once and every level from 1 up counts as playable (nothing is refused on a
// guess).
bool is_playable(int32_t level);

// The highest level with content (0 when there is none; the largest int32 when the list is unknown).
int32_t highest_playable();

}  // namespace lifesim::level_catalog
