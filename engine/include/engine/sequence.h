// Sequences: routines of a behaviour that run across frames (C++20 coroutines).
//
//     Sequence Door::Open() {
//         play_sound();
//         co_await seconds(1.5f);   // scaled game time; time scale 0 freezes it
//         co_await next_frame();
//         finish();
//     }
//     crtn = start_sequence(Open());
//
// A sequence runs at once, inside start_sequence, up to its first wait. It belongs to the behaviour
// that started it: it ends when it returns, when stopped through its handle (also from inside itself,
// which takes effect at its next wait), and when the behaviour's object is deactivated or destroyed.
// Disabling the behaviour does not stop it. A MissingReference (or any exception) thrown inside ends
// the sequence and is logged. Starting one costs one coroutine frame allocation; waiting costs none.
#pragma once

#include <coroutine>
#include <cstdint>
#include <exception>
#include <utility>

namespace lifesim {

class Behaviour;
class SequenceRunner;

class Sequence {
public:
    struct promise_type {
        SequenceRunner* runner = nullptr;
        uint32_t slot = 0;
        std::exception_ptr error;

        Sequence get_return_object() { return Sequence(std::coroutine_handle<promise_type>::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() noexcept {}
        void unhandled_exception() noexcept { error = std::current_exception(); }
    };
    using Handle = std::coroutine_handle<promise_type>;

    Sequence() = default;
    explicit Sequence(Handle h) : h_(h) {}
    Sequence(Sequence&& o) noexcept : h_(std::exchange(o.h_, {})) {}
    Sequence& operator=(Sequence&& o) noexcept {
        if (this != &o) {
            if (h_) h_.destroy();
            h_ = std::exchange(o.h_, {});
        }
        return *this;
    }
    ~Sequence() {
        if (h_) h_.destroy();
    }
    Handle release() { return std::exchange(h_, {}); }

private:
    Handle h_;
};

// Names a running sequence; stays safe to use after the sequence has ended.
struct SequenceHandle {
    uint32_t slot = 0;
    uint32_t generation = 0;
    bool is_null() const { return slot == 0; }
};

struct WaitSeconds {
    float seconds;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Sequence::Handle h) const noexcept;
    void await_resume() const noexcept {}
};

struct WaitNextFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(Sequence::Handle h) const noexcept;
    void await_resume() const noexcept {}
};

// Suspends for `s` seconds of scaled game time; resumes in the sequence phase of the first frame in
// which the scaled time has reached the due time (never in the frame it was started, even for s <= 0).
inline WaitSeconds seconds(float s) { return {s}; }
// Suspends until the sequence phase of the next frame.
inline WaitNextFrame next_frame() { return {}; }

}  // namespace lifesim
