// The class registry: every behaviour class describes, once, its scene fields (name, type, default)
// and the public operations that scene wiring, delayed calls and scenarios may call by name. The
// registry is the single source for scene loading, button wiring, invoke-by-name, scenarios,
// `lifesim --describe` and the inspector.
//
//     void LevelManager::describe(ClassBuilder<LevelManager>& c) {
//         c.field("LevelDescription", &LevelManager::LevelDescription)
//          .field("LDTime", &LevelManager::LDTime)
//          .op("TaskCompleted", &LevelManager::TaskCompleted);
//     }
//     registry.add<LevelManager>("LevelManager", &LevelManager::describe);
//
// Sections: [Errors and read context] [Operation arguments] [Codecs] [Records and enumerations]
// [Classes] [Registry]
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <unordered_map>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/behaviour.h"
#include "engine/handle.h"
#include "engine/json_view.h"
#include "engine/math.h"

namespace lifesim {

class GameObject;
class WiringCheck;
std::string demangled_name(const std::type_info& t);

// ============================================================================================
// [Errors and read context]
// ============================================================================================

// One problem found while reading scene data: `file:/json/pointer (Class.field): message`.
struct LoadError {
    std::string file;
    std::string pointer;
    std::string context;  // "Class.field", or empty
    std::string message;
    std::string text() const;
};

// Accepts or refuses an object as the target of a reference; `what` names the expected kind.
// Plain function pointers and a context pointer: scenes carry tens of thousands of references, so
// describing a target must not allocate.
struct RefTarget {
    bool (*accept_fn)(Object* o, const void* ctx) = nullptr;
    std::string (*what_fn)(const void* ctx) = nullptr;  // only called for error messages
    const void* ctx = nullptr;
    bool accept(Object* o) const { return accept_fn(o, ctx); }
    std::string what() const { return what_fn(ctx); }
};

// State while reading values: where we are (file and JSON pointer), the errors found so far and the
// references to bind once every object exists. Codecs call fail() instead of throwing.
//
// The JSON pointer is kept as a stack of keys and indexes and only written out as text when an error
// or a reference needs it: most values read without either.
class ReadContext {
public:
    explicit ReadContext(std::vector<LoadError>& errors) : errors_(errors) {}
    virtual ~ReadContext() = default;

    std::string file;
    std::string pointer;  // written before the scopes' keys (usually empty)
    std::string context;

    // Appends "/key" to the pointer for the scope's lifetime. `key` is not copied: it must outlive
    // the scope (a literal, or a key of the document being read).
    class Scope {
    public:
        Scope(ReadContext& c, std::string_view key) : c_(c) { c.push_path({key.data(), key.size(), false}); }
        Scope(ReadContext& c, size_t index) : c_(c) { c.push_path({nullptr, index, true}); }
        ~Scope() { --c_.path_size_; }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        ReadContext& c_;
    };

    // The JSON pointer of the value being read: `pointer` followed by the open scopes.
    std::string current_pointer() const;
    void append_pointer(std::string& out) const;

    void fail(std::string_view expected, const JsonView& got);
    void fail_message(std::string message);
    size_t error_count() const { return errors_.size(); }

    // The members of object `j`, in order, into `out` (cleared first). A key written twice in one
    // object is an error at the second one, which is left out.
    void members(const JsonView& j, std::vector<std::pair<std::string_view, JsonView>>& out);

    // The members of an object or the elements of an array, in a list borrowed from the context for
    // the lifetime of this object: reading a file allocates lists per nesting level, not per value.
    class MemberList {
    public:
        MemberList(ReadContext& c, const JsonView& j) : c_(c), list_(c.borrow_members()) {
            c.members(j, list_);
        }
        ~MemberList() { --c_.member_depth_; }
        MemberList(const MemberList&) = delete;
        MemberList& operator=(const MemberList&) = delete;
        auto begin() const { return list_.begin(); }
        auto end() const { return list_.end(); }
        size_t size() const { return list_.size(); }

    private:
        ReadContext& c_;
        std::vector<std::pair<std::string_view, JsonView>>& list_;
    };
    class ElementList {
    public:
        ElementList(ReadContext& c, const JsonView& j) : c_(c), list_(c.borrow_elements()) {
            j.elements(list_);
        }
        ~ElementList() { --c_.element_depth_; }
        ElementList(const ElementList&) = delete;
        ElementList& operator=(const ElementList&) = delete;
        auto begin() const { return list_.begin(); }
        auto end() const { return list_.end(); }
        size_t size() const { return list_.size(); }
        const JsonView& operator[](size_t i) const { return list_[i]; }

    private:
        ReadContext& c_;
        std::vector<JsonView>& list_;
    };

    // Binds the reference at `ref` (set through `set`) to the object at `path` once all objects
    // exist. An empty path leaves the reference empty. A path that names nothing, or an object the
    // target refuses, is an error at the current pointer.
    virtual void bind(void* ref, void (*set)(void*, Handle), std::string_view path, RefTarget target) = 0;
    // True when a template of this name exists (for template references).
    virtual bool template_exists(std::string_view name) = 0;

protected:
    std::vector<LoadError>& errors() { return errors_; }

    // Pointers start afresh from here (another file is being read) until end_file_pointer().
    size_t begin_file_pointer() { return std::exchange(path_from_, path_size_); }
    void end_file_pointer(size_t saved) { path_from_ = saved; }

private:
    struct PathPart {
        const char* key;
        size_t size_or_index;
        bool index;
    };
    std::vector<LoadError>& errors_;
    std::vector<PathPart> path_;  // the open scopes are the first path_size_
    size_t path_size_ = 0;
    size_t path_from_ = 0;
    void push_path(PathPart p) {
        if (path_size_ == path_.size()) grow_path();
        path_[path_size_++] = p;
    }
    void grow_path();

    std::vector<std::pair<std::string_view, JsonView>>& borrow_members();
    std::vector<JsonView>& borrow_elements();
    // Deques: borrowing a deeper list never moves the ones borrowed already.
    std::deque<std::vector<std::pair<std::string_view, JsonView>>> member_lists_;
    std::deque<std::vector<JsonView>> element_lists_;
    size_t member_depth_ = 0, element_depth_ = 0;
};

// The scene path of an object or of a behaviour's object, for writing references.
std::string object_path_of(const Object* o);

// ============================================================================================
// [Operation arguments]
// ============================================================================================

// The one optional argument of a registered operation called from scene wiring or a scenario.
struct OpArg {
    enum class Kind : uint8_t { none, integer, number, boolean, text, object };
    Kind kind = Kind::none;
    int32_t i = 0;
    float f = 0;
    bool b = false;
    std::string s;
    Ref<GameObject> obj;
};
const char* op_arg_kind_name(OpArg::Kind k);

// ============================================================================================
// [Codecs]: how a field type is read from scene data, written back and visited for references.
// ============================================================================================

// The primary template (defined in [Records and enumerations]) reads records: classes described
// with Registry::record. Every other field type has its own specialization, so a specialization
// for a class template (std::vector, Ref, AssetRef, ...) is always more specialized than it and is
// never ambiguous with it.
template <class T, class Enable = void>
struct Codec;

template <class T>
struct IsRef : std::false_type {};
template <class T>
struct IsRef<Ref<T>> : std::true_type {};

template <>
struct Codec<bool> {
    static std::string type_name() { return "bool"; }
    static void read(bool& v, const JsonView& j, ReadContext& c);
    static nlohmann::json write(const bool& v) { return v; }
};
template <>
struct Codec<int32_t> {
    static std::string type_name() { return "int"; }
    static void read(int32_t& v, const JsonView& j, ReadContext& c);
    static nlohmann::json write(const int32_t& v) { return v; }
};
template <>
struct Codec<float> {
    static std::string type_name() { return "float"; }
    static void read(float& v, const JsonView& j, ReadContext& c);
    static nlohmann::json write(const float& v);
};
template <>
struct Codec<std::string> {
    static std::string type_name() { return "string"; }
    static void read(std::string& v, const JsonView& j, ReadContext& c);
    static nlohmann::json write(const std::string& v) { return v; }
};
template <>
struct Codec<Vec2> {
    static std::string type_name() { return "vector2"; }
    static void read(Vec2& v, const JsonView& j, ReadContext& c);
    static nlohmann::json write(const Vec2& v);
};
template <>
struct Codec<Vec3> {
    static std::string type_name() { return "vector3"; }
    static void read(Vec3& v, const JsonView& j, ReadContext& c);
    static nlohmann::json write(const Vec3& v);
};
// Rotations are written as Euler angles in degrees: [x, y, z].
template <>
struct Codec<Quat> {
    static std::string type_name() { return "rotation"; }
    static void read(Quat& v, const JsonView& j, ReadContext& c);
    static nlohmann::json write(const Quat& v);
};
// Colours: [r, g, b] or [r, g, b, a] with channels 0..1, or "#RRGGBB" / "#RRGGBBAA".
template <>
struct Codec<Color> {
    static std::string type_name() { return "colour"; }
    static void read(Color& v, const JsonView& j, ReadContext& c);
    static nlohmann::json write(const Color& v);
};

// The path of a reference value (a view into the document; empty for null or ""). `ok` is false when
// the value is neither a string nor null (an error was reported).
void read_ref_path(const JsonView& j, ReadContext& c, std::string_view& path_out, bool& ok);

// References to scene objects and behaviours: a path string from the root of the file the value
// is written in ("" or null = empty reference).
template <class T>
struct Codec<Ref<T>> {
    static std::string type_name();
    // What a path must name, for "object \"X\" has no Mover component".
    static std::string target_name();
    static void read(Ref<T>& v, const JsonView& j, ReadContext& c) {
        std::string_view path;
        bool ok = false;
        read_ref_path(j, c, path, ok);
        if (!ok) return;
        v = nullptr;
        if (path.empty()) return;
        c.bind(
            &v, [](void* r, Handle h) { static_cast<Ref<T>*>(r)->set_handle(h); }, path,
            RefTarget{[](Object* o, const void*) { return dynamic_cast<T*>(o) != nullptr; },
                      [](const void*) { return target_name(); }, nullptr});
    }
    static nlohmann::json write(const Ref<T>& v) {
        T* p = v.try_get();
        return p ? nlohmann::json(object_path_of(p)) : nlohmann::json(nullptr);
    }
    static void visit(Ref<T>& v, const std::function<void(Handle&, void*, void (*)(void*, Handle))>& f) {
        Handle h = v.handle();
        f(h, &v, [](void* r, Handle nh) { static_cast<Ref<T>*>(r)->set_handle(nh); });
    }
    static void name(Ref<T>& v, const char* n) { v.set_name(n); }
};

template <class T>
struct Codec<std::vector<T>> {
    static std::string type_name() { return "array<" + Codec<T>::type_name() + ">"; }
    static void read(std::vector<T>& v, const JsonView& j, ReadContext& c) {
        if (!j.is_array()) return c.fail("an array", j);
        ReadContext::ElementList items(c, j);
        v.clear();
        v.resize(items.size());
        for (size_t i = 0; i < items.size(); ++i) {
            ReadContext::Scope s(c, i);
            Codec<T>::read(v[i], items[i], c);
        }
    }
    static nlohmann::json write(const std::vector<T>& v) {
        nlohmann::json a = nlohmann::json::array();
        for (const T& x : v) a.push_back(Codec<T>::write(x));
        return a;
    }
    static void visit(std::vector<T>& v,
                      const std::function<void(Handle&, void*, void (*)(void*, Handle))>& f);
    static void name(std::vector<T>& v, const char* n);
};

// Optional codec hooks: references are visited (copies remap them) and named (error messages).
template <class T>
void codec_visit(T& v, const std::function<void(Handle&, void*, void (*)(void*, Handle))>& f) {
    if constexpr (requires { Codec<T>::visit(v, f); }) Codec<T>::visit(v, f);
}
template <class T>
void codec_name(T& v, const char* n) {
    if constexpr (requires { Codec<T>::name(v, n); }) Codec<T>::name(v, n);
}
template <class T>
void Codec<std::vector<T>>::visit(std::vector<T>& v,
                                  const std::function<void(Handle&, void*, void (*)(void*, Handle))>& f) {
    for (T& x : v) codec_visit(x, f);
}
template <class T>
void Codec<std::vector<T>>::name(std::vector<T>& v, const char* n) {
    for (T& x : v) codec_name(x, n);
}

// ============================================================================================
// [Records and enumerations]
// ============================================================================================

template <class T>
struct RecordInfo {
    struct Field {
        std::string name;
        std::string type;
        std::function<void(T&, const JsonView&, ReadContext&)> read;
        std::function<nlohmann::json(const T&)> write;
        std::function<void(T&, const std::function<void(Handle&, void*, void (*)(void*, Handle))>&)> visit;
        bool scene = true;  // false: declared with the record but not part of scene data
        std::string heading;  // group heading shown above this field ("" = none)
    };
    static inline std::string name;
    static inline std::vector<Field> fields;
    // The fields' names as scene files write them, "" for those not in scene data (kept beside
    // `fields` so that reading a record builds no list).
    static inline std::vector<std::string> scene_names;
};

template <class T>
class RecordBuilder {
public:
    template <class F>
    RecordBuilder& field(const char* name, F T::*m, bool in_scene = true) {
        typename RecordInfo<T>::Field f;
        f.name = name;
        f.type = Codec<F>::type_name();
        f.read = [m](T& r, const JsonView& j, ReadContext& c) { Codec<F>::read(r.*m, j, c); };
        f.write = [m](const T& r) { return Codec<F>::write(r.*m); };
        f.visit = [m](T& r, const auto& fn) { codec_visit(r.*m, fn); };
        f.scene = in_scene;
        f.heading = std::exchange(pending_heading_, std::string());
        RecordInfo<T>::scene_names.push_back(in_scene ? f.name : std::string());
        RecordInfo<T>::fields.push_back(std::move(f));
        return *this;
    }
    // Opens a group of fields: the next field added carries `text` as its heading.
    RecordBuilder& heading(const char* text) {
        pending_heading_ = text;
        return *this;
    }

private:
    std::string pending_heading_;
};

void read_record_members(std::string_view record, const JsonView& j, ReadContext& c,
                         const std::vector<std::string>& known,
                         const std::function<void(size_t, const JsonView&)>& apply);

template <class T, class Enable>
struct Codec {
    static_assert(std::is_class_v<T>,
                  "no codec for this field type: use a supported type, an enumeration or a record");
    static std::string type_name() { return RecordInfo<T>::name.empty() ? "record" : RecordInfo<T>::name; }
    static void read(T& v, const JsonView& j, ReadContext& c) {
        const std::string& name = RecordInfo<T>::name;
        read_record_members(name.empty() ? std::string_view("record") : std::string_view(name), j, c,
                            RecordInfo<T>::scene_names,
                            [&](size_t i, const JsonView& x) { RecordInfo<T>::fields[i].read(v, x, c); });
    }
    static nlohmann::json write(const T& v) {
        nlohmann::json o = nlohmann::json::object();
        for (auto& f : RecordInfo<T>::fields)
            if (f.scene) o[f.name] = f.write(v);
        return o;
    }
    static void visit(T& v, const std::function<void(Handle&, void*, void (*)(void*, Handle))>& fn) {
        for (auto& f : RecordInfo<T>::fields) f.visit(v, fn);
    }
};

template <class T>
struct EnumInfo {
    static inline std::string name;
    static inline std::vector<std::pair<std::string, int32_t>> values;
};

bool read_enum_value(std::string_view enum_name, const std::vector<std::pair<std::string, int32_t>>& values,
                     const JsonView& j, ReadContext& c, int32_t& out);

// Enumerations are stored as 32-bit integers and read by name ("onRide") or by number (1).
template <class T>
struct Codec<T, std::enable_if_t<std::is_enum_v<T>>> {
    static std::string type_name() { return EnumInfo<T>::name.empty() ? "enum" : EnumInfo<T>::name; }
    static void read(T& v, const JsonView& j, ReadContext& c) {
        int32_t x = 0;
        const std::string& name = EnumInfo<T>::name;
        if (read_enum_value(name.empty() ? std::string_view("enum") : std::string_view(name),
                            EnumInfo<T>::values, j, c, x))
            v = static_cast<T>(x);
    }
    static nlohmann::json write(const T& v) {
        for (auto& [n, x] : EnumInfo<T>::values)
            if (x == static_cast<int32_t>(v)) return n;
        return static_cast<int32_t>(v);
    }
};

// ============================================================================================
// [Classes]
// ============================================================================================

using HandleVisitor = std::function<void(Handle&, void*, void (*)(void*, Handle))>;

struct FieldInfo {
    std::string name;
    std::string qualified;  // "LevelManager.Player": stable text that references carry as their name
    std::string type;
    std::function<void(Behaviour&, const JsonView&, ReadContext&)> read;
    std::function<nlohmann::json(const Behaviour&)> write;
    std::function<void(const Behaviour& src, Behaviour& dst)> copy;
    std::function<void(Behaviour&, const HandleVisitor&)> visit;
    std::function<void(Behaviour&)> name_refs;
    // False for run-time state: readable by scenarios and the inspector, refused in scene files.
    bool scene = true;
    // The group heading shown above this field in editors and `--describe` ("" = none).
    std::string heading;
};

struct OpInfo {
    std::string name;
    OpArg::Kind arg = OpArg::Kind::none;
    std::function<void(Behaviour&, const OpArg&)> call;
};

struct ClassInfo {
    std::string name;
    uint32_t order = 0;  // registration order; update lists run classes in this order
    const ClassInfo* base = nullptr;
    std::function<std::unique_ptr<Behaviour>()> create;
    std::vector<std::unique_ptr<FieldInfo>> fields;  // declared order, base class fields first
    std::vector<OpInfo> ops;
    bool has_fixed_update = false, has_update = false, has_late_update = false;
    // Checks of a built scene before it runs (`lifesim --check`, scene_check.h), in declared order.
    std::vector<std::function<void(const Behaviour&, WiringCheck&)>> wiring;
    // Made by class_of<T>() for a class nobody registered: its C++ name, no fields, no operations.
    bool implicit = false;
    std::string cpp_name;  // the C++ type, for start-up error messages

    const FieldInfo* find_field(std::string_view n) const;
    const OpInfo* find_op(std::string_view n) const;
    int op_index(std::string_view n) const;  // -1 when unknown
    bool is_a(const ClassInfo& other) const;
};

template <class T>
struct ClassSlot {
    static inline ClassInfo* info = nullptr;
};

template <class T>
class ClassBuilder {
public:
    explicit ClassBuilder(ClassInfo& info) : info_(info) {}

    // A scene field. `m` may be a member of T or of a base of T.
    template <class F, class C>
    ClassBuilder& field(const char* name, F C::*m) {
        static_assert(std::is_base_of_v<C, T>, "field must be a member of the class or a base");
        auto f = std::make_unique<FieldInfo>();
        f->name = name;
        f->qualified = info_.name + "." + name;
        f->type = Codec<F>::type_name();
        f->read = [m](Behaviour& b, const JsonView& j, ReadContext& c) { Codec<F>::read(self(b).*m, j, c); };
        f->write = [m](const Behaviour& b) { return Codec<F>::write(cself(b).*m); };
        f->copy = [m](const Behaviour& s, Behaviour& d) {
            if constexpr (std::is_copy_assignable_v<F>) self(d).*m = cself(s).*m;
        };
        f->visit = [m](Behaviour& b, const HandleVisitor& fn) { codec_visit(self(b).*m, fn); };
        const char* qn = f->qualified.c_str();
        f->name_refs = [m, qn](Behaviour& b) { codec_name(self(b).*m, qn); };
        f->heading = std::exchange(pending_heading_, std::string());
        info_.fields.push_back(std::move(f));
        return *this;
    }

    // Run-time state the class exposes to scenarios and the inspector; scene files may not set it.
    template <class F, class C>
    ClassBuilder& state(const char* name, F C::*m) {
        field(name, m);
        info_.fields.back()->scene = false;
        return *this;
    }

    // Opens a group of fields: the next field added carries `text` as its heading.
    ClassBuilder& heading(const char* text) {
        pending_heading_ = text;
        return *this;
    }

    // A public operation callable by name: no argument, or one int/float/bool/string/object. An
    // enumeration argument is passed as its number.
    template <class C, class R>
    ClassBuilder& op(const char* name, R (C::*fn)()) {
        return add_op(name, OpArg::Kind::none, [fn](Behaviour& b, const OpArg&) { (self(b).*fn)(); });
    }
    template <class C, class R, class A>
    ClassBuilder& op(const char* name, R (C::*fn)(A)) {
        using P = std::remove_cvref_t<A>;
        if constexpr (std::is_same_v<P, int32_t>)
            return add_op(name, OpArg::Kind::integer,
                          [fn](Behaviour& b, const OpArg& a) { (self(b).*fn)(a.i); });
        else if constexpr (std::is_enum_v<P>)
            return add_op(name, OpArg::Kind::integer,
                          [fn](Behaviour& b, const OpArg& a) { (self(b).*fn)(static_cast<P>(a.i)); });
        else if constexpr (std::is_same_v<P, float>)
            return add_op(name, OpArg::Kind::number,
                          [fn](Behaviour& b, const OpArg& a) { (self(b).*fn)(a.f); });
        else if constexpr (std::is_same_v<P, bool>)
            return add_op(name, OpArg::Kind::boolean,
                          [fn](Behaviour& b, const OpArg& a) { (self(b).*fn)(a.b); });
        else if constexpr (std::is_same_v<P, std::string> || std::is_same_v<P, std::string_view>)
            return add_op(name, OpArg::Kind::text,
                          [fn](Behaviour& b, const OpArg& a) { (self(b).*fn)(a.s); });
        else if constexpr (std::is_same_v<P, GameObject*>)
            return add_op(name, OpArg::Kind::object,
                          [fn](Behaviour& b, const OpArg& a) { (self(b).*fn)(&a.obj.get()); });
        else {
            static_assert(std::is_same_v<P, Ref<GameObject>>, "unsupported operation argument type");
            return add_op(name, OpArg::Kind::object,
                          [fn](Behaviour& b, const OpArg& a) { (self(b).*fn)(a.obj); });
        }
    }

    // --- Wiring checks (`lifesim --check`, docs/scene-format.md "Level wiring") ------------------
    // The class's start looks an object up by this tag: a scene with no object tagged so (active or
    // not) gets a warning, since the object could still come from elsewhere (a persistent object).
    ClassBuilder& needs_tag(const char* tag);
    // This reference field (ref<...>) must be set in the scene: an empty one is an error.
    ClassBuilder& required(const char* field);
    // A check of the class's own: `fn` looks at the built behaviour and reports through the check.
    ClassBuilder& check(void (*fn)(const T&, WiringCheck&));

    // Inherits the fields and operations registered for base class B (registered earlier).
    template <class B>
    ClassBuilder& base() {
        static_assert(std::is_base_of_v<B, T>);
        const ClassInfo& bi = class_of<B>();
        info_.base = &bi;
        for (auto& f : bi.fields) {
            auto copy = std::make_unique<FieldInfo>(*f);
            info_.fields.push_back(std::move(copy));
        }
        for (auto& o : bi.ops) info_.ops.push_back(o);
        for (auto& w : bi.wiring) info_.wiring.push_back(w);
        return *this;
    }

private:
    static T& self(Behaviour& b) { return static_cast<T&>(b); }
    static const T& cself(const Behaviour& b) { return static_cast<const T&>(b); }
    ClassBuilder& add_op(const char* name, OpArg::Kind k, std::function<void(Behaviour&, const OpArg&)> f) {
        for (auto& o : info_.ops)
            if (o.name == name) {
                o.arg = k;
                o.call = std::move(f);
                return *this;
            }
        info_.ops.push_back(OpInfo{name, k, std::move(f)});
        return *this;
    }
    ClassInfo& info_;
    std::string pending_heading_;
};

std::string short_class_name(const std::type_info& t);

template <class T>
std::string Codec<Ref<T>>::type_name() {
    if (ClassSlot<T>::info) return "ref<" + ClassSlot<T>::info->name + ">";
    return "ref<" + short_class_name(typeid(T)) + ">";
}

template <class T>
std::string Codec<Ref<T>>::target_name() {
    if (ClassSlot<T>::info) return ClassSlot<T>::info->name + " component";
    if constexpr (std::is_same_v<T, GameObject>) return "object";
    return short_class_name(typeid(T)) + " component";
}

// ============================================================================================
// [Registry]
// ============================================================================================

// Up to three of `candidates` closest to `name` by edit distance (case-insensitive).
std::vector<std::string> closest_names(std::string_view name, const std::vector<std::string>& candidates);
// "; did you mean \"A\", \"B\"?" for a non-empty list of names, else "".
std::string did_you_mean(const std::vector<std::string>& names);

class Registry {
public:
    static Registry& get();

    // Registers class T under `name`. `describe` adds its fields and operations. Registering the same
    // class again under the same name returns the existing description unchanged. Two mistakes are
    // recorded as start-up problems (see problems()) and leave the registry as it was: a class already
    // used (add_component<T>(), class_of<T>()) before this line ran, and a name another C++ class holds.
    template <class T>
    const ClassInfo& add(std::string name, void (*describe)(ClassBuilder<T>&) = nullptr) {
        return add_impl<T>(std::move(name), describe, false);
    }

    // What class_of<T>() does for a class that was never registered: registers it under its C++ name
    // with no fields, so that it can still be placed by code.
    template <class T>
    const ClassInfo& add_implicit() {
        return add_impl<T>(demangled_name(typeid(T)), nullptr, true);
    }

    // Mistakes in the registration lines, one message each naming the class and what to do. The
    // executable refuses to start while this is not empty.
    const std::vector<std::string>& problems() const { return problems_; }
    void clear_problems() { problems_.clear(); }
    void note_problem(std::string p) { problems_.push_back(std::move(p)); }

private:
    template <class T>
    const ClassInfo& add_impl(std::string name, void (*describe)(ClassBuilder<T>&), bool implicit) {
        static_assert(std::is_base_of_v<Behaviour, T>);
        if (ClassInfo* existing = ClassSlot<T>::info) {
            if (!implicit) registered_again(*existing, name);
            return *existing;
        }
        std::string cpp = demangled_name(typeid(T));
        if (!implicit && !name_free(name, cpp)) {
            // Keep the first holder of the name reachable; this class is left unregistered.
            static ClassInfo refused;
            return refused;
        }
        ClassInfo& info = new_class(std::move(name));
        info.implicit = implicit;
        info.cpp_name = std::move(cpp);
        ClassSlot<T>::info = &info;
        if constexpr (std::is_default_constructible_v<T> && !std::is_abstract_v<T>)
            info.create = [] { return std::unique_ptr<Behaviour>(new T()); };
        info.has_fixed_update =
            !std::is_same_v<decltype(&T::fixed_update), decltype(&Behaviour::fixed_update)>;
        info.has_update = !std::is_same_v<decltype(&T::update), decltype(&Behaviour::update)>;
        info.has_late_update = !std::is_same_v<decltype(&T::late_update), decltype(&Behaviour::late_update)>;
        if (describe) {
            ClassBuilder<T> b(info);
            describe(b);
        }
        index(info);
        return info;
    }
    void registered_again(const ClassInfo& existing, const std::string& name);
    bool name_free(const std::string& name, const std::string& cpp);

public:
    template <class T>
    void record(std::string name, void (*describe)(RecordBuilder<T>&)) {
        if (!RecordInfo<T>::name.empty()) return;
        RecordInfo<T>::name = name;
        RecordBuilder<T> b;
        describe(b);
        records_.push_back(std::move(name));
        record_dumps_.push_back([] {
            nlohmann::json fs = nlohmann::json::array();
            for (auto& f : RecordInfo<T>::fields) {
                if (!f.scene) continue;
                nlohmann::json fj = {{"name", f.name}, {"type", f.type}};
                if (!f.heading.empty()) fj["heading"] = f.heading;
                fs.push_back(std::move(fj));
            }
            return fs;
        });
    }

    template <class T>
    void enumeration(std::string name, std::vector<std::pair<std::string, int32_t>> values) {
        if (!EnumInfo<T>::name.empty()) return;
        EnumInfo<T>::name = name;
        EnumInfo<T>::values = values;
        enums_.emplace_back(std::move(name), std::move(values));
    }

    const ClassInfo* find(std::string_view name) const;
    // Registered names closest to `name` (for "did you mean" hints), at most three.
    std::vector<std::string> suggestions(std::string_view name) const;
    std::span<const std::unique_ptr<ClassInfo>> classes() const { return classes_; }

    // Every class with its fields (name, type, default) and operations, records and enumerations.
    nlohmann::json describe_all() const;

private:
    ClassInfo& new_class(std::string name);
    void index(const ClassInfo& info);

    std::vector<std::unique_ptr<ClassInfo>> classes_;
    std::unordered_map<std::string, const ClassInfo*> by_name_;
    std::vector<std::string> records_;
    std::vector<std::function<nlohmann::json()>> record_dumps_;
    std::vector<std::pair<std::string, std::vector<std::pair<std::string, int32_t>>>> enums_;
    std::vector<std::string> problems_;
};

template <class T>
const ClassInfo& class_of() {
    if (!ClassSlot<T>::info) Registry::get().add_implicit<T>();
    return *ClassSlot<T>::info;
}

}  // namespace lifesim
