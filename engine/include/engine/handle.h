// Handles and checked references to scene objects and behaviours.
//
// Every scene object and behaviour has a Handle (slot index + generation) in one process-wide table.
// Destroying an object frees its slot and bumps the generation, so a stale handle reads as missing
// and never reaches freed memory. Game code holds other objects through Ref<T>: reading an empty or
// stale Ref through get(), -> or * throws MissingReference, which every engine entry point catches
// (the operation ends there and one error line is logged). try_get() and operator bool never throw.
#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <type_traits>

namespace lifesim {

struct Handle {
    uint32_t index = 0;  // 0 is the null handle
    uint32_t generation = 0;
    constexpr bool is_null() const { return index == 0; }
    friend constexpr bool operator==(Handle, Handle) = default;
};

class Object;

// The process-wide object table. Only the world registers and releases objects, on the main thread.
namespace object_table {
// The live object for `h`, or nullptr when `h` is null or stale. Never throws.
Object* lookup(Handle h) noexcept;
Handle add(Object* obj);
void remove(Handle h);
size_t live_count();
}  // namespace object_table

// Base of GameObject and Behaviour: something a Handle can name.
class Object {
public:
    Object() = default;
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;
    virtual ~Object() = default;

    Handle handle() const { return handle_; }
    // "Behaviour LevelManager on Level 1/Manager" or "object Level 1/Manager"; for log lines.
    virtual std::string describe() const = 0;

private:
    friend class World;
    friend class SceneBuild;
    Handle handle_;
};

// Thrown when game code uses an empty or destroyed reference. `what()` reads without a debugger,
// e.g. "LevelManager.Player is not assigned" or "HUD_PopupManager.Timer refers to a destroyed object".
class MissingReference : public std::exception {
public:
    MissingReference(const char* field, bool was_assigned);
    const char* what() const noexcept override { return message_.c_str(); }
    const char* field() const { return field_; }

private:
    const char* field_;
    std::string message_;
};

[[noreturn]] void throw_missing_reference(const char* field, bool was_assigned);

// A checked reference. `T` is GameObject or a Behaviour class. The name is the field it lives in
// ("LevelManager.Player"); the scene loader and the class registry set it, code may pass one.
// Assigning a value keeps the destination's name, so a field keeps naming itself in errors.
template <class T>
class Ref {
public:
    constexpr Ref() = default;
    Ref(T* p) : handle_(p ? static_cast<const Object*>(p)->handle() : Handle{}) {}  // NOLINT: implicit on purpose
    Ref(T& p) : Ref(&p) {}
    Ref(std::nullptr_t) {}
    explicit Ref(const char* name) : name_(name) {}
    Ref(const Ref&) = default;
    template <class U, class = std::enable_if_t<std::is_base_of_v<T, U>>>
    Ref(const Ref<U>& other) : handle_(other.handle()), name_(other.name()) {}

    Ref& operator=(const Ref& o) {
        handle_ = o.handle_;
        if (!name_) name_ = o.name_;
        return *this;
    }
    Ref& operator=(T* p) {
        handle_ = p ? static_cast<const Object*>(p)->handle() : Handle{};
        return *this;
    }
    Ref& operator=(std::nullptr_t) {
        handle_ = {};
        return *this;
    }

    // The object, or nullptr when empty or destroyed. Never throws.
    T* try_get() const noexcept { return static_cast<T*>(object_table::lookup(handle_)); }
    // The object; throws MissingReference when empty or destroyed.
    T& get() const {
        T* p = try_get();
        if (!p) throw_missing_reference(name_, !handle_.is_null());
        return *p;
    }
    T* operator->() const { return &get(); }
    T& operator*() const { return get(); }
    explicit operator bool() const noexcept { return try_get() != nullptr; }

    bool is_missing() const noexcept { return try_get() == nullptr; }
    bool is_assigned() const noexcept { return !handle_.is_null(); }  // set once, maybe destroyed since
    Handle handle() const { return handle_; }
    void set_handle(Handle h) { handle_ = h; }
    const char* name() const { return name_; }
    void set_name(const char* n) { name_ = n; }

    friend bool operator==(const Ref& a, const Ref& b) { return a.handle_ == b.handle_; }
    friend bool operator==(const Ref& a, const T* b) { return a.try_get() == b; }

private:
    Handle handle_;
    const char* name_ = nullptr;
};

}  // namespace lifesim
