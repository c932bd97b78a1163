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
#include <vector>

namespace lifesim {

class Behaviour;
class SequenceRunner;

namespace sequence_detail {

// A timed wait: resumes `slot` at scaled time `due` if the slot still runs the same sequence
// (`generation`). `order` is the wait's place among all waits, given when its frame's sequence phase
// ends (see sequence_runner.cpp).
struct TimedWait {
    double due;
    uint64_t order;
    uint32_t slot;
    uint32_t generation;
};
struct FrameWait {
    uint32_t slot;
    uint32_t generation;
};

// The lists the awaitables append to. They are here, inline, because a wait is on the path of
// every resume: appending is a few stores, the rare growth goes out of line.
struct WaitLists {
    std::vector<TimedWait> timed;
    std::vector<FrameWait> frames_next;
    double now = 0;  // scaled time against which new timed waits are measured

    void add_timed(uint32_t slot, uint32_t generation, float s) {
        const double due = now + double(s);
        if (timed.size() != timed.capacity()) [[likely]]
            timed.push_back(TimedWait{due, 0, slot, generation});
        else
            grow_timed(TimedWait{due, 0, slot, generation});
    }
    void add_frame(uint32_t slot, uint32_t generation) {
        if (frames_next.size() != frames_next.capacity()) [[likely]]
            frames_next.push_back(FrameWait{slot, generation});
        else
            grow_frames(FrameWait{slot, generation});
    }
    [[gnu::noinline]] void grow_timed(TimedWait w);
    [[gnu::noinline]] void grow_frames(FrameWait w);
};

}  // namespace sequence_detail

class Sequence {
public:
    struct promise_type {
        sequence_detail::WaitLists* waits = nullptr;
        uint32_t slot = 0;
        uint32_t generation = 0;
        std::exception_ptr error;

        Sequence get_return_object() {
            return Sequence(std::coroutine_handle<promise_type>::from_promise(*this));
        }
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
    void await_suspend(Sequence::Handle h) const noexcept {
        const Sequence::promise_type& p = h.promise();
        p.waits->add_timed(p.slot, p.generation, seconds);
    }
    void await_resume() const noexcept {}
};

struct WaitNextFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(Sequence::Handle h) const noexcept {
        const Sequence::promise_type& p = h.promise();
        p.waits->add_frame(p.slot, p.generation);
    }
    void await_resume() const noexcept {}
};

// Suspends for `s` seconds of scaled game time; resumes in the sequence phase of the first frame in
// which the scaled time has reached the due time (never in the frame it was started, even for s <= 0).
inline WaitSeconds seconds(float s) { return {s}; }
// Suspends until the sequence phase of the next frame.
inline WaitNextFrame next_frame() { return {}; }

}  // namespace lifesim
