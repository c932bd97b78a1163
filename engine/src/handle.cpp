#include <cassert>
#include <functional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/handle.h"
#include "engine/tags.h"

namespace lifesim {

namespace {
struct Slot {
    Object* obj = nullptr;
    uint32_t generation = 1;
};
// Slot 0 is the null handle and never used.
std::vector<Slot>& slots() {
    static std::vector<Slot> s(1);
    return s;
}
std::vector<uint32_t>& free_slots() {
    static std::vector<uint32_t> f;
    return f;
}
size_t g_live = 0;
}  // namespace

namespace object_table {

Object* lookup(Handle h) noexcept {
    auto& s = slots();
    if (h.index == 0 || h.index >= s.size()) return nullptr;
    const Slot& slot = s[h.index];
    return slot.generation == h.generation ? slot.obj : nullptr;
}

Handle add(Object* obj) {
    auto& s = slots();
    auto& f = free_slots();
    uint32_t i;
    if (!f.empty()) {
        i = f.back();
        f.pop_back();
    } else {
        i = static_cast<uint32_t>(s.size());
        s.push_back({});
    }
    s[i].obj = obj;
    ++g_live;
    return {i, s[i].generation};
}

void remove(Handle h) {
    auto& s = slots();
    if (h.index == 0 || h.index >= s.size() || s[h.index].generation != h.generation) return;
    s[h.index].obj = nullptr;
    // Generation 0 is never handed out, so a zeroed Handle never matches a slot.
    if (++s[h.index].generation == 0) s[h.index].generation = 1;
    free_slots().push_back(h.index);
    --g_live;
}

size_t live_count() { return g_live; }

}  // namespace object_table

MissingReference::MissingReference(const char* field, bool was_assigned) : field_(field) {
    message_ = field ? field : "a reference";
    message_ += was_assigned ? " refers to a destroyed object" : " is not assigned";
}

void throw_missing_reference(const char* field, bool was_assigned) { throw MissingReference(field, was_assigned); }

// ---------------------------------------------------------------------------------------------
// Tags
// ---------------------------------------------------------------------------------------------
namespace {
struct StringHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
};
struct TagTable {
    std::vector<std::string> texts{std::string()};
    std::unordered_map<std::string, TagId, StringHash, std::equal_to<>> ids{{std::string(), kUntagged}};
};
TagTable& tags() {
    static TagTable t;
    return t;
}
}  // namespace

TagId intern_tag(std::string_view text) {
    auto& t = tags();
    if (auto it = t.ids.find(text); it != t.ids.end()) return it->second;
    TagId id = static_cast<TagId>(t.texts.size());
    t.texts.emplace_back(text);
    t.ids.emplace(std::string(text), id);
    return id;
}

TagId find_tag(std::string_view text) {
    auto& t = tags();
    auto it = t.ids.find(text);
    return it == t.ids.end() ? kNoSuchTag : it->second;
}

const std::string& tag_text(TagId id) {
    auto& t = tags();
    return id < t.texts.size() ? t.texts[id] : t.texts[0];
}

}  // namespace lifesim
