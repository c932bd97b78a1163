// Interned tags. A tag is an exact string label; the engine keeps each distinct text once and
// compares and indexes tags by their small integer id.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace lifesim {

using TagId = uint32_t;
inline constexpr TagId kUntagged = 0;        // the empty tag ""
inline constexpr TagId kNoSuchTag = 0xffffffff;  // never carried by any object

// The id of `text`, creating it on first use. Main thread only.
TagId intern_tag(std::string_view text);
// The id of `text` if it was ever interned, else kNoSuchTag (so lookups of unknown tags find nothing).
TagId find_tag(std::string_view text);
// The text of an id; "" for kUntagged or an unknown id. The reference stays valid for the process.
const std::string& tag_text(TagId id);

}  // namespace lifesim
