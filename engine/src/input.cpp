/*
 * Keeps the state of keys, three pointer buttons and named axes, and maps keys to names and back.
 * press() and release() update what is held and set a down or up mark that lasts until end_frame()
 * clears it. A key changes at most once per frame: further events wait in queued_ for end_frame()
 * to replay them. It therefore has to run once per frame, after the marks have been read.
 */
#include "engine/input.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <unordered_map>

namespace lifesim {

namespace {
struct KeyNames {
    const char* names[static_cast<size_t>(Key::Count)] = {};
    KeyNames() {
        static const char* digits[] = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"};
        static const char* letters[] = {"A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M",
                                        "N", "O", "P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z"};
        static const char* fkeys[] = {"F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10", "F11", "F12"};
        names[0] = "None";
        // These loops count on digits, letters and F keys each having consecutive values in Key.
        // Entries left null have no name.
        for (int i = 0; i < 10; ++i) names[size_t(Key::Alpha0) + size_t(i)] = digits[i];
        for (int i = 0; i < 26; ++i) names[size_t(Key::A) + size_t(i)] = letters[i];
        for (int i = 0; i < 12; ++i) names[size_t(Key::F1) + size_t(i)] = fkeys[i];
        names[size_t(Key::Escape)] = "Escape";
        names[size_t(Key::Space)] = "Space";
        names[size_t(Key::Return)] = "Return";
        names[size_t(Key::Tab)] = "Tab";
        names[size_t(Key::Backspace)] = "Backspace";
        names[size_t(Key::LeftShift)] = "LeftShift";
        names[size_t(Key::RightShift)] = "RightShift";
        names[size_t(Key::LeftControl)] = "LeftControl";
        names[size_t(Key::RightControl)] = "RightControl";
        names[size_t(Key::Up)] = "Up";
        names[size_t(Key::Down)] = "Down";
        names[size_t(Key::Left)] = "Left";
        names[size_t(Key::Right)] = "Right";
    }
};
const KeyNames& key_names() {
    static KeyNames k;
    return k;
}

bool iequals(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}
}  // namespace

std::optional<Key> key_from_name(std::string_view name) {
    if (iequals(name, "Back")) return Key::Escape;
    // The table lists digits as "7", so "Alpha7" is handled here and becomes Alpha0 + 7.
    if (name.size() == 6 && iequals(name.substr(0, 5), "Alpha") && std::isdigit(static_cast<unsigned char>(name[5])))
        return static_cast<Key>(size_t(Key::Alpha0) + size_t(name[5] - '0'));
    const auto& k = key_names();
    // Starts at 1, so "None" is not found as a key.
    for (size_t i = 1; i < size_t(Key::Count); ++i)
        if (k.names[i] && iequals(name, k.names[i])) return static_cast<Key>(i);
    return std::nullopt;
}

const char* key_name(Key k) {
    const auto& n = key_names();
    size_t i = static_cast<size_t>(k);
    return i < size_t(Key::Count) && n.names[i] ? n.names[i] : "None";
}

namespace {
std::vector<std::string>& axis_names() {
    static std::vector<std::string> names;
    return names;
}
}  // namespace

Input::AxisId Input::axis_id(std::string_view name) {
    static std::unordered_map<std::string, AxisId> ids;
    auto it = ids.find(std::string(name));
    if (it != ids.end()) return it->second;
    // Ids count up from 0 in order of first use and also index axis_names(), so both containers
    // must grow together.
    AxisId id = static_cast<AxisId>(ids.size());
    ids.emplace(std::string(name), id);
    axis_names().emplace_back(name);
    return id;
}

std::string_view Input::axis_name(AxisId id) {
    // The view points into axis_names(), and a new name added by axis_id() can move the strings,
    // so copy the text to keep it.
    return id < axis_names().size() ? std::string_view(axis_names()[id]) : std::string_view();
}

void Input::set_axis(AxisId id, float value) {
    // Ids are shared by all Input objects, so one may lie beyond the end of this object's array.
    if (id >= axes_.size()) axes_.resize(id + 1, 0.0f);
    axes_[id] = std::clamp(value, -1.0f, 1.0f);
}

void Input::press(Key k) {
    size_t i = idx(k);
    // If a key is pressed and released in one frame, down_ is set now and the release is queued;
    // end_frame() then sets up_ for the next frame, so a quick tap shows both marks in turn.
    if (down_[i] || up_[i]) {
        queued_.emplace_back(k, true);
        return;
    }
    if (!held_[i]) down_[i] = true;
    held_[i] = true;
}

void Input::release(Key k) {
    size_t i = idx(k);
    if (down_[i] || up_[i]) {
        queued_.emplace_back(k, false);
        return;
    }
    if (held_[i]) up_[i] = true;
    held_[i] = false;
}

// Buttons have no queue: a click within one frame sets both the down and the up mark.
void Input::pointer_press(int b) {
    if (b < 0 || b >= 3) return;
    if (!p_held_[b]) p_down_[b] = true;
    p_held_[b] = true;
}

void Input::pointer_release(int b) {
    if (b < 0 || b >= 3) return;
    if (p_held_[b]) p_up_[b] = true;
    p_held_[b] = false;
}

void Input::end_frame() {
    down_.fill(false);
    up_.fill(false);
    std::memset(p_down_, 0, sizeof p_down_);
    std::memset(p_up_, 0, sizeof p_up_);
    // Apply the events that arrived while their key already changed this frame; the next of them
    // that hits a key again waits another frame.
    auto queued = std::move(queued_);
    // press() and release() may queue again while the loop below runs, so it walks a separate list
    // and queued_ starts empty.
    queued_.clear();
    for (auto [k, pressed] : queued) pressed ? press(k) : release(k);
}

// A key pressed in this same frame only gets its release queued, and stays held until end_frame().
void Input::release_all() {
    for (size_t i = 0; i < kKeys; ++i)
        if (held_[i]) release(static_cast<Key>(i));
    for (int b = 0; b < 3; ++b) pointer_release(b);
}

}  // namespace lifesim
