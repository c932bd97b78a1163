#include <cassert>
#include <cstring>
#include <deque>
#include <string>
#include <string_view>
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
//
// Each text is kept once, in a deque so that tag_text() references stay valid as tags are added, and
// found through an open-addressing table of ids (power-of-two size, linear probing, at most half
// full) keyed by a word-at-a-time hash: a string lookup is one hash, usually one probe and one
// comparison, with no division and no allocation.
// ---------------------------------------------------------------------------------------------
namespace {
uint64_t tag_hash(std::string_view s) noexcept {
    const char* p = s.data();
    size_t n = s.size();
    uint64_t h = 0x9e3779b97f4a7c15ull ^ (uint64_t(n) * 0xff51afd7ed558ccdull);
    for (; n >= 8; p += 8, n -= 8) {
        uint64_t w;
        std::memcpy(&w, p, 8);
        h = (h ^ w) * 0xbf58476d1ce4e5b9ull;
        h ^= h >> 31;
    }
    uint64_t w = 0;
    for (size_t i = 0; i < n; ++i) w |= uint64_t(static_cast<unsigned char>(p[i])) << (8 * i);
    h = (h ^ w) * 0x94d049bb133111ebull;
    return h ^ (h >> 29);
}

struct TagTable {
    std::deque<std::string> texts;
    std::vector<uint64_t> hashes;  // per id
    std::vector<uint32_t> slots;   // id + 1, or 0 for an empty slot

    TagTable() : slots(64, 0) { add(std::string_view()); }  // kUntagged

    TagId find(std::string_view text, uint64_t h) const {
        const size_t mask = slots.size() - 1;
        for (size_t i = size_t(h) & mask;; i = (i + 1) & mask) {
            const uint32_t s = slots[i];
            if (s == 0) return kNoSuchTag;
            if (hashes[s - 1] == h && texts[s - 1] == text) return s - 1;
        }
    }
    void place(TagId id) {
        const size_t mask = slots.size() - 1;
        size_t i = size_t(hashes[id]) & mask;
        while (slots[i] != 0) i = (i + 1) & mask;
        slots[i] = id + 1;
    }
    TagId add(std::string_view text) {
        const TagId id = static_cast<TagId>(texts.size());
        texts.emplace_back(text);
        hashes.push_back(tag_hash(text));
        if (texts.size() * 2 > slots.size()) {
            slots.assign(slots.size() * 2, 0);
            for (TagId i = 0; i < texts.size(); ++i) place(i);
        } else {
            place(id);
        }
        return id;
    }
};
TagTable& tags() {
    static TagTable t;
    return t;
}
}  // namespace

TagId intern_tag(std::string_view text) {
    auto& t = tags();
    TagId id = t.find(text, tag_hash(text));
    return id != kNoSuchTag ? id : t.add(text);
}

TagId find_tag(std::string_view text) { return tags().find(text, tag_hash(text)); }

const std::string& tag_text(TagId id) {
    auto& t = tags();
    return id < t.texts.size() ? t.texts[id] : t.texts[0];
}

}  // namespace lifesim
