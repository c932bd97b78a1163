/*
 * Turns JSON values into typed engine values and keeps the table of classes that scene data can
 * name. A codec checks the kind and range of a value, then either stores the result or reports
 * through ReadContext, which adds an error to a list and lets reading go on. ReadContext also
 * holds the path to the value being read: a Scope adds a key or an index while a nested value is
 * handled, so an error must be reported while its Scope is still alive. Registry owns the class
 * descriptions, finds them by name, collects registration problems as text and can describe
 * everything registered as JSON.
 */
#include "engine/registry.h"

#include <cxxabi.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <unordered_set>

#include "engine/game_object.h"
#include "engine/json_parse.h"
#include "engine/text_form.h"

namespace lifesim {

// Gives "file:pointer (context): message". The root's pointer is empty and is shown as "/", and
// the parentheses are left out when there is no context.
std::string LoadError::text() const {
    // Pointers and messages carry keys and values from the file: a huge one is cut, so that one
    // bad key cannot make a line of many megabytes.
    std::string s = file + ":" + (pointer.empty() ? "/" : cut_for_message(pointer, 4096));
    if (!context.empty()) s += " (" + context + ")";
    return s + ": " + cut_for_message(message, 1000);
}

// Writes the fixed `pointer` first, then the path parts from path_from_ up to path_size_. Parts
// are stored as raw keys or indexes and become text only here, so entering a nested value costs no
// string building. An index 2 followed by a key "pos" adds "/2/pos".
void ReadContext::append_pointer(std::string& out) const {
    out += pointer;
    for (size_t i = path_from_; i < path_size_; ++i) {
        const PathPart& p = path_[i];
        out += '/';
        if (p.index) {
            // Digits are produced last to first, so they fill the buffer from its end. A 64-bit
            // number has at most 20 digits, which fits in 24, and the do-while makes index 0 come
            // out as "0" rather than as nothing.
            char digits[24];
            char* end = digits + sizeof digits;
            char* d = end;
            size_t n = p.size_or_index;
            do *--d = char('0' + n % 10);
            while (n /= 10);
            out.append(d, size_t(end - d));
            continue;
        }
        std::string_view key(p.key, p.size_or_index);
        // In a JSON Pointer '/' separates parts and '~' starts an escape, so only a key holding
        // one of them needs the escaped copy.
        bool plain = true;
        for (char ch : key) plain = plain && ch != '~' && ch != '/';
        if (plain)
            out += key;
        else
            out += json_pointer_escape(key);
    }
}

// The vector's size is the room available, while path_size_ counts the parts in use. Room goes 0,
// 16, 48, 112, so deep nesting causes few reallocations; a growth may move the parts, so no
// pointer to one may be held across it.
void ReadContext::grow_path() { path_.resize(path_.size() * 2 + 16); }

std::string ReadContext::current_pointer() const {
    std::string s;
    append_pointer(s);
    return s;
}

// There is one list per nesting depth: an object read inside another gets its own list, and a
// later object at the same depth reuses the memory. The list may still hold old entries here,
// which members() clears before filling it.
std::vector<std::pair<std::string_view, JsonView>>& ReadContext::borrow_members() {
    if (member_depth_ == member_lists_.size()) member_lists_.emplace_back();
    return member_lists_[member_depth_++];
}

std::vector<JsonView>& ReadContext::borrow_elements() {
    if (element_depth_ == element_lists_.size()) element_lists_.emplace_back();
    auto& list = element_lists_[element_depth_++];
    list.clear();
    return list;
}

// Records the error and returns normally, so a caller has to return by itself and leave its target
// unset.
void ReadContext::fail(std::string_view expected, const JsonView& got) {
    fail_message("expected " + std::string(expected) + ", got " + got.summary());
}

// The pointer is taken at the moment of the call, so the Scopes alive now decide which place the
// error names.
void ReadContext::fail_message(std::string message) {
    errors_.push_back({file, current_pointer(), context, std::move(message)});
}

// Fills `out` with the object's members, keeping the first of any repeated key and reporting each
// later one. With the keys a, b, a the result is a, b and one error that points at "a".
void ReadContext::members(const JsonView& j, std::vector<std::pair<std::string_view, JsonView>>& out) {
    out.clear();
    j.members(out);
    if (out.size() < 2) return;
    bool repeated = false;
    // Up to 16 keys are compared pair by pair, at most 120 comparisons and no allocation. Larger
    // objects are sorted instead, since the pairs would grow with the square of the size.
    if (out.size() <= 16) {
        // Keys of one object mostly differ in length or in their first or last letter: those are
        // compared before the bytes.
        auto same = [](std::string_view a, std::string_view b) {
            return a.size() == b.size() &&
                   (a.empty() || (a.front() == b.front() && a.back() == b.back() && a == b));
        };
        for (size_t i = 1; i < out.size() && !repeated; ++i)
            for (size_t k = 0; k < i; ++k)
                if (same(out[k].first, out[i].first)) {
                    repeated = true;
                    break;
                }
    } else {
        // The sort works on a separate list of keys, because `out` must keep its order: the first
        // of two equal keys is the one that wins below.
        std::vector<std::string_view> keys;
        keys.reserve(out.size());
        for (auto& m : out) keys.push_back(m.first);
        std::sort(keys.begin(), keys.end());
        repeated = std::adjacent_find(keys.begin(), keys.end()) != keys.end();
    }
    if (!repeated) return;
    std::vector<std::pair<std::string_view, JsonView>> kept;
    std::unordered_set<std::string_view> seen;
    for (auto& m : out) {
        if (seen.insert(m.first).second) {
            kept.push_back(m);
            continue;
        }
        // The error is about the member, not the object around it, so its key joins the path for
        // the length of this report.
        Scope s(*this, m.first);
        fail_message("key \"" + std::string(m.first) + "\" is written more than once in this object");
    }
    out.swap(kept);
}

// A behaviour is located by the game object it sits on. A null pointer fails both casts and gives
// an empty string, as does any other kind of object.
std::string object_path_of(const Object* o) {
    if (auto* g = dynamic_cast<const GameObject*>(o)) return g->path();
    if (auto* b = dynamic_cast<const Behaviour*>(o)) return b->game_object().path();
    return {};
}

const char* op_arg_kind_name(OpArg::Kind k) {
    switch (k) {
        case OpArg::Kind::none:
            return "none";
        case OpArg::Kind::integer:
            return "int";
        case OpArg::Kind::number:
            return "float";
        case OpArg::Kind::boolean:
            return "bool";
        case OpArg::Kind::text:
            return "string";
        case OpArg::Kind::object:
            return "object";
    }
    // Reached only by a value that is not one of the enumerators.
    return "?";
}

// ---------------------------------------------------------------------------------------------
// Basic codecs
// ---------------------------------------------------------------------------------------------

void Codec<bool>::read(bool& v, const JsonView& j, ReadContext& c) {
    if (j.kind() != JsonView::Kind::boolean) return c.fail("true or false", j);
    v = j.as_bool();
}

// Accepts a number written with a fraction part as long as it is whole: 3.0 is read as 3, while
// 2.5 is refused. On any error `v` keeps its value.
void Codec<int32_t>::read(int32_t& v, const JsonView& j, ReadContext& c) {
    if (!j.is_number()) return c.fail("an integer", j);
    if (!j.is_integer()) {
        double d = j.as_double();
        if (std::floor(d) != d) return c.fail("an integer", j);
        // An infinity passes the floor test above, since it equals its own floor, and is stopped
        // here. The test has to come before the cast, which is undefined for a value outside the
        // range of int32_t.
        if (d < INT32_MIN || d > INT32_MAX) return c.fail("an integer within 32 bits", j);
        v = static_cast<int32_t>(d);
        return;
    }
    int64_t x = j.as_int64();
    if (x < INT32_MIN || x > INT32_MAX) return c.fail("an integer within 32 bits", j);
    v = static_cast<int32_t>(x);
}

namespace {
// A JSON number as a float; false (reported) when it is not a number or outside the float range.
bool read_float_value(float& v, const JsonView& j, ReadContext& c) {
    if (!j.is_number()) {
        c.fail("a number", j);
        return false;
    }
    double d = j.as_double();
    // The limit is the largest finite float, written as a double. It is checked before narrowing
    // because converting a double beyond it is undefined.
    if (!std::isfinite(d) || std::fabs(d) > 3.4028234663852886e38) {
        c.fail("a number within float range", j);
        return false;
    }
    v = static_cast<float>(d);
    return true;
}
}  // namespace

void Codec<float>::read(float& v, const JsonView& j, ReadContext& c) { read_float_value(v, j, c); }

nlohmann::json Codec<float>::write(const float& v) {
    // JSON has no way to write an infinity or a NaN, so null takes their place.
    if (!std::isfinite(v)) return nullptr;
    // Written through the shortest text so that 0.1f reads "0.1", not "0.10000000149011612".
    return nlohmann::json::parse(float_text(v));
}

void Codec<std::string>::read(std::string& v, const JsonView& j, ReadContext& c) {
    if (!j.is_string()) return c.fail("a string", j);
    v.assign(j.as_string());
}

namespace {
// A fixed-size group of floats, as an array [a, b, ...] of min_n..max_n numbers or, where `names`
// is given, as an object {"x": ...} naming some of them (the others keep their value in `out`).
// `unit`: every value must lie in 0..1 (colour channels).
bool read_floats(const JsonView& j, ReadContext& c, float* out, size_t min_n, size_t max_n,
                 const char* expected, const char* const* names, bool unit = false) {
    // Reads one number into slot i, writing the slot only when the number passed both checks.
    auto one = [&](const JsonView& x, size_t i) {
        float f = 0;
        if (!read_float_value(f, x, c)) return false;
        if (unit && !(f >= 0 && f <= 1)) {
            c.fail("a colour channel from 0 to 1", x);
            return false;
        }
        out[i] = f;
        return true;
    };
    if (j.is_array()) {
        if (j.size() < min_n || j.size() > max_n) {
            c.fail(expected, j);
            return false;
        }
        bool ok = true;
        size_t i = 0;
        for (JsonView x : j.items()) {
            ReadContext::Scope s(c, i);
            // one() stands first so that it still runs after an earlier failure: every bad element
            // gets its own error in a single pass.
            ok = one(x, i) && ok;
            if (++i == max_n) break;
        }
        return ok;
    }
    if (j.is_object() && names) {
        // Members may be left out, and min_n does not apply here. For a Vec3 of (1, 5, 3), {"y":
        // 2} gives (1, 2, 3).
        ReadContext::MemberList ms(c, j);
        bool ok = true;
        for (auto& [k, x] : ms) {
            size_t i = 0;
            while (i < max_n && k != names[i]) ++i;
            ReadContext::Scope s(c, k);
            // Only the first max_n names count, so a Vec2 refuses "z" although it shares its name
            // table with Vec3.
            if (i == max_n) {
                std::string list;
                for (size_t n = 0; n < max_n; ++n) list += (n ? ", " : "") + std::string(names[n]);
                c.fail_message("unknown key \"" + std::string(k) + "\" (expected " + list + ")");
                ok = false;
                continue;
            }
            ok = one(x, i) && ok;
        }
        return ok;
    }
    c.fail(expected, j);
    return false;
}
const char* const kXYZW[] = {"x", "y", "z", "w"};
const char* const kRGBA[] = {"r", "g", "b", "a"};

nlohmann::json floats_json(std::initializer_list<float> fs) {
    nlohmann::json a = nlohmann::json::array();
    for (float f : fs) a.push_back(Codec<float>::write(f));
    return a;
}
}  // namespace

void Codec<Vec2>::read(Vec2& v, const JsonView& j, ReadContext& c) {
    // Starts from the present value so that the object form can name just some of the parts. `v`
    // is assigned only when the whole read succeeded, so it is never half changed.
    float f[2] = {v.x, v.y};
    if (read_floats(j, c, f, 2, 2, "[x, y]", kXYZW)) v = {f[0], f[1]};
}
nlohmann::json Codec<Vec2>::write(const Vec2& v) { return floats_json({v.x, v.y}); }

void Codec<Vec3>::read(Vec3& v, const JsonView& j, ReadContext& c) {
    float f[3] = {v.x, v.y, v.z};
    if (read_floats(j, c, f, 3, 3, "[x, y, z]", kXYZW)) v = {f[0], f[1], f[2]};
}
nlohmann::json Codec<Vec3>::write(const Vec3& v) { return floats_json({v.x, v.y, v.z}); }

void Codec<Quat>::read(Quat& v, const JsonView& j, ReadContext& c) {
    const char* expected = "Euler angles [x, y, z] in degrees or a quaternion [x, y, z, w]";
    float f[4] = {0, 0, 0, 1};
    // No names are passed, so the object form is refused: a quaternion with some parts replaced
    // would be a different rotation altogether.
    if (!read_floats(j, c, f, 3, 4, expected, nullptr)) return;
    if (j.size() == 3) {
        v = Quat::euler(f[0], f[1], f[2]);
        return;
    }
    Quat q{f[0], f[1], f[2], f[3]};
    // The squares are summed in double, where the square of a large float cannot overflow nor that
    // of a small one vanish.
    double n2 = double(q.x) * q.x + double(q.y) * q.y + double(q.z) * q.z + double(q.w) * q.w;
    // The limit is on the squared length, so it refuses lengths up to about 0.000001, which give
    // no usable direction. What passes is scaled to length 1: [0, 0, 0, 2] has n2 = 4 and n = 2
    // and becomes (0, 0, 0, 1).
    if (!(n2 > 1e-12) || !std::isfinite(n2)) return c.fail("a quaternion [x, y, z, w] of non-zero length", j);
    double n = std::sqrt(n2);
    v = Quat{float(q.x / n), float(q.y / n), float(q.z / n), float(q.w / n)};
}
nlohmann::json Codec<Quat>::write(const Quat& v) {
    // Writes three Euler angles, the form that read() recognises by its size of 3.
    Vec3 e = v.euler_angles();
    return floats_json({e.x, e.y, e.z});
}

void Codec<Color>::read(Color& v, const JsonView& j, ReadContext& c) {
    if (j.is_string()) {
        std::string_view s = j.as_string();
        auto hex = [](char ch) -> int {
            if (ch >= '0' && ch <= '9') return ch - '0';
            if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
            if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
            return -1;
        };
        if ((s.size() == 7 || s.size() == 9) && s[0] == '#') {
            // Alpha starts at 1, so the six-digit form is opaque.
            float ch[4] = {1, 1, 1, 1};
            // Each step takes the two digits after position i, and i / 2 is the channel. "#FF8000"
            // gives 255/255 = 1, then 128/255 = about 0.502, then 0; at i = 6 the loop ends, or
            // with nine characters reads the alpha.
            for (size_t i = 0; i + 1 < s.size(); i += 2) {
                int hi = hex(s[i + 1]), lo = hex(s[i + 2]);
                if (hi < 0 || lo < 0) return c.fail("a colour \"#RRGGBB\" or \"#RRGGBBAA\"", j);
                ch[i / 2] = float(hi * 16 + lo) / 255.0f;
            }
            v = {ch[0], ch[1], ch[2], ch[3]};
            return;
        }
        return c.fail("a colour \"#RRGGBB\" or \"#RRGGBBAA\"", j);
    }
    // An array without alpha is opaque; an object keeps the channels it does not name.
    float f[4] = {v.r, v.g, v.b, j.is_array() ? 1.0f : v.a};
    if (read_floats(j, c, f, 3, 4, "a colour [r, g, b], [r, g, b, a] or \"#RRGGBB\"", kRGBA, true))
        v = {f[0], f[1], f[2], f[3]};
}
nlohmann::json Codec<Color>::write(const Color& v) { return floats_json({v.r, v.g, v.b, v.a}); }

// `ok` tells "no reference" from "wrong type": null gives an empty path with ok true, anything but
// a string or null reports an error and leaves ok false. path_out is a view, so it must not
// outlive the text it points to.
void read_ref_path(const JsonView& j, ReadContext& c, std::string_view& path_out, bool& ok) {
    ok = false;
    path_out = {};
    if (j.is_null()) {
        ok = true;
        return;
    }
    if (!j.is_string()) return c.fail("a path string (or null for none)", j);
    path_out = j.as_string();
    ok = true;
}

// Calls `apply` with the field's position in `known` and its value. The member's Scope is alive
// during the call, so an error raised in `apply` points at that field. An unknown key is reported
// and the remaining ones are still read.
void read_record_members(std::string_view record, const JsonView& j, ReadContext& c,
                         const std::vector<std::string>& known,
                         const std::function<void(size_t, const JsonView&)>& apply) {
    if (!j.is_object()) return c.fail("an object (" + std::string(record) + ")", j);
    ReadContext::MemberList ms(c, j);
    for (auto& [k, x] : ms) {
        ReadContext::Scope s(c, k);
        auto it = std::find(known.begin(), known.end(), k);
        // An empty entry in `known` holds a position without being a field: with {"a", "", "b"},
        // "b" is still index 2. An empty key in the data must not match it, and the list of names
        // leaves it out.
        if (it == known.end() || k.empty()) {
            std::string names;
            for (auto& n : known)
                if (!n.empty()) names += (names.empty() ? "" : ", ") + n;
            c.fail_message("unknown field \"" + std::string(k) + "\" of " + std::string(record) +
                           " (fields: " + names + ")");
            continue;
        }
        apply(size_t(it - known.begin()), x);
    }
}

// Takes a name, matched with its exact case, or an integer equal to one of the listed values. When
// nothing matches, `out` is untouched and the error lists the accepted names.
bool read_enum_value(std::string_view enum_name, const std::vector<std::pair<std::string, int32_t>>& values,
                     const JsonView& j, ReadContext& c, int32_t& out) {
    if (j.is_string()) {
        for (auto& [n, x] : values)
            if (n == j.as_string()) {
                out = x;
                return true;
            }
    } else if (j.is_number() && j.is_integer()) {
        // Compared in 64 bits, so that a large number is not cut down to 32 bits and mistaken for
        // a listed value.
        int64_t v = j.as_int64();
        for (auto& [n, x] : values)
            if (x == v) {
                out = x;
                return true;
            }
    }
    std::string names;
    for (auto& [n, x] : values) names += (names.empty() ? "" : ", ") + n;
    c.fail("a " + std::string(enum_name) + " (" + names + ")", j);
    return false;
}

// ---------------------------------------------------------------------------------------------
// Classes and the registry
// ---------------------------------------------------------------------------------------------

const FieldInfo* ClassInfo::find_field(std::string_view n) const {
    // Searches this class's own list and does not follow `base`.
    for (auto& f : fields)
        if (f->name == n) return f.get();
    return nullptr;
}

const OpInfo* ClassInfo::find_op(std::string_view n) const {
    int i = op_index(n);
    return i < 0 ? nullptr : &ops[size_t(i)];
}

int ClassInfo::op_index(std::string_view n) const {
    for (size_t i = 0; i < ops.size(); ++i)
        if (ops[i].name == n) return int(i);
    return -1;
}

// A class counts as being itself. Classes are compared by address, which works because the
// registry keeps one ClassInfo object in place for each entry.
bool ClassInfo::is_a(const ClassInfo& other) const {
    for (const ClassInfo* c = this; c; c = c->base)
        if (c == &other) return true;
    return false;
}

std::string demangled_name(const std::type_info& t) {
    int status = 0;
    // The returned buffer comes from malloc, so it is copied into a string and then freed. On
    // failure it is null, which free() accepts, and the raw type name is used.
    char* d = abi::__cxa_demangle(t.name(), nullptr, nullptr, &status);
    std::string s = (status == 0 && d) ? d : t.name();
    std::free(d);
    return s;
}

Registry& Registry::get() {
    // Built on the first call, so code that registers classes during static initialisation finds
    // it ready whatever the order of the source files.
    static Registry r;
    return r;
}

// Adds an entry without making it findable: that takes a call to index(). The reference stays good
// as more classes are added, because the vector holds pointers and only those move.
ClassInfo& Registry::new_class(std::string name) {
    auto info = std::make_unique<ClassInfo>();
    info->name = std::move(name);
    info->order = static_cast<uint32_t>(classes_.size());
    classes_.push_back(std::move(info));
    return *classes_.back();
}

// emplace leaves an existing entry alone, so the first class to take a name keeps it. name_free()
// is what reports such a clash.
void Registry::index(const ClassInfo& info) { by_name_.emplace(info.name, &info); }

// An implicit entry is one made by using the class before registering it, which is reported
// whatever the name. Otherwise, repeating a registration under the same name is accepted silently
// and only a different name is a problem.
void Registry::registered_again(const ClassInfo& existing, const std::string& name) {
    if (existing.implicit) {
        problems_.push_back(
            "class \"" + name + "\" (C++ " + existing.cpp_name +
            ") is used before its registration runs: add_component<" + existing.cpp_name +
            ">() or class_of<" + existing.cpp_name +
            ">() ran first and gave it no fields, so scenes naming it would fail. Register it "
            "earlier (its Registry::add line in the register_*_classes() function that runs "
            "before the first use), or stop using it before registration");
        return;
    }
    if (existing.name != name)
        problems_.push_back("class \"" + existing.name + "\" (C++ " + existing.cpp_name +
                            ") is registered a second time, as \"" + name +
                            "\": keep one Registry::add line for it");
}

// Besides answering, this records the clash as a problem, so it is meant to be asked once per
// registration.
bool Registry::name_free(const std::string& name, const std::string& cpp) {
    const ClassInfo* holder = find(name);
    if (!holder) return true;
    problems_.push_back("two classes are registered as \"" + name + "\": C++ " + holder->cpp_name + " and " +
                        cpp +
                        "; the second would be unreachable. Give one of them another name in its "
                        "Registry::add line");
    return false;
}

const ClassInfo* Registry::find(std::string_view name) const {
    auto it = by_name_.find(std::string(name));
    return it == by_name_.end() ? nullptr : it->second;
}

namespace {
// Counts the insertions, deletions and replacements that turn `a` into `b`, ignoring letter case:
// "cat" and "Cart" are 1 apart. One row of the usual table is enough, with row[j] being the
// distance from the part of `a` read so far to the first j letters of `b`.
size_t edit_distance(std::string_view a, std::string_view b) {
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        size_t prev = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            size_t cur = row[j];
            // tolower is undefined for negative values, which a plain char may hold for bytes
            // outside ASCII.
            bool same = std::tolower(static_cast<unsigned char>(a[i - 1])) ==
                        std::tolower(static_cast<unsigned char>(b[j - 1]));
            // At this point row[j] is still the value from the row above, row[j - 1] is already
            // the new one to the left, and `prev` is the old diagonal. That is why row[j] is saved
            // in `cur` before being overwritten.
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, prev + (same ? 0 : 1)});
            prev = cur;
        }
    }
    return row[b.size()];
}
}  // namespace

std::vector<std::string> closest_names(std::string_view name, const std::vector<std::string>& candidates) {
    std::vector<std::pair<size_t, std::string>> scored;
    for (auto& c : candidates) {
        // Longer names may differ more: 5 letters allow 2 edits, 12 letters allow 4.
        const size_t limit = std::max<size_t>(2, c.size() / 3);
        // The distance is at least the difference in length: skip the table for hopeless pairs.
        if ((name.size() > c.size() ? name.size() - c.size() : c.size() - name.size()) > limit) continue;
        size_t d = edit_distance(name, c);
        if (d <= limit) scored.emplace_back(d, c);
    }
    // A stable sort keeps equally close names in the order of the candidates, so the three
    // returned do not vary between runs.
    std::stable_sort(scored.begin(), scored.end(), [](auto& x, auto& y) { return x.first < y.first; });
    std::vector<std::string> out;
    for (size_t i = 0; i < scored.size() && i < 3; ++i) out.push_back(scored[i].second);
    return out;
}

// Made to be appended to an error message: two names give ; did you mean "A", "B"? and an empty
// list adds nothing.
std::string did_you_mean(const std::vector<std::string>& names) {
    if (names.empty()) return {};
    std::string s = "; did you mean ";
    for (size_t i = 0; i < names.size(); ++i) s += (i ? ", \"" : "\"") + names[i] + "\"";
    return s + "?";
}

std::string short_class_name(const std::type_info& t) {
    std::string n = demangled_name(t);
    // Drops the namespace, so "lifesim::Door" becomes "Door".
    if (auto p = n.rfind("::"); p != std::string::npos) n = n.substr(p + 2);
    return n;
}

std::vector<std::string> Registry::suggestions(std::string_view name) const {
    std::vector<std::string> names;
    for (auto& c : classes_) names.push_back(c->name);
    return closest_names(name, names);
}

nlohmann::json Registry::describe_all() const {
    nlohmann::json classes = nlohmann::json::array();
    for (auto& c : classes_) {
        nlohmann::json fields = nlohmann::json::array();
        // Defaults are not stored anywhere: they are read from a fresh instance that lives for
        // this one pass of the loop. A class without a `create` function has no instance, and its
        // defaults are given as null.
        std::unique_ptr<Behaviour> sample = c->create ? c->create() : nullptr;
        for (auto& f : c->fields) {
            nlohmann::json fj = {{"name", f->name}, {"type", f->type}};
            fj["default"] = sample ? f->write(*sample) : nlohmann::json(nullptr);
            // Written only for fields with `scene` off; a reader should take a missing key as
            // false.
            if (!f->scene) fj["runtime"] = true;
            if (!f->heading.empty()) fj["heading"] = f->heading;
            fields.push_back(std::move(fj));
        }
        nlohmann::json ops = nlohmann::json::array();
        for (auto& o : c->ops) ops.push_back({{"name", o.name}, {"argument", op_arg_kind_name(o.arg)}});
        nlohmann::json cj = {{"name", c->name}, {"fields", fields}, {"operations", ops}};
        if (c->base) cj["base"] = c->base->name;
        classes.push_back(std::move(cj));
    }
    nlohmann::json records = nlohmann::json::array();
    // records_ and record_dumps_ run in parallel, so a name and its dump function must be added
    // together.
    for (size_t i = 0; i < records_.size(); ++i)
        records.push_back({{"name", records_[i]}, {"fields", record_dumps_[i]()}});
    nlohmann::json enums = nlohmann::json::array();
    for (auto& [n, vs] : enums_) {
        nlohmann::json values = nlohmann::json::object();
        // A JSON object sorts its keys, so the values come out by name and not in the order they
        // were listed.
        for (auto& [vn, x] : vs) values[vn] = x;
        enums.push_back({{"name", n}, {"values", values}});
    }
    return {{"classes", classes}, {"records", records}, {"enumerations", enums}};
}

}  // namespace lifesim
