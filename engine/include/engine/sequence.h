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

#include <algorithm>
#include <bit>
#include <coroutine>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <utility>

namespace lifesim {

class Behaviour;
class SequenceRunner;

namespace sequence_detail {

// What a sequence suspended on, in one word of its promise: the seconds of a timed wait (the bits of
// the float), or one of two patterns no arithmetic produces (NaNs with a full payload). The awaitables
// only write it; the runner reads it when the resume returns and files the wait itself, so a wait is
// one store into the coroutine frame. The runner writes kRunning before every resume, which is how it
// knows that a sequence being stopped is the one running.
inline constexpr uint32_t kRunning = 0xFFFF'FFFFu;
inline constexpr uint32_t kNextFrame = 0xFFFF'FFFEu;

// A timed wait: resumes `slot` at scaled time `due` if the slot still runs the same sequence
// (`generation`). `order` is the wait's place among all timed waits, in the order they were begun.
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

// A growable array of trivially copyable wait entries. The runner's resume loops keep its end in a
// register while they run and store it back afterwards, which std::vector does not allow. Entries
// past the end are uninitialised.
template <class T>
class WaitBuffer {
public:
    WaitBuffer() = default;
    WaitBuffer(const WaitBuffer&) = delete;
    WaitBuffer& operator=(const WaitBuffer&) = delete;
    ~WaitBuffer() { delete[] begin_; }

    T* begin() const { return begin_; }
    T* end() const { return end_; }
    T* capacity_end() const { return cap_; }
    size_t size() const { return size_t(end_ - begin_); }
    bool empty() const { return end_ == begin_; }
    T& operator[](size_t i) const { return begin_[i]; }
    T& back() const { return end_[-1]; }

    void push_back(const T& v) {
        if (end_ == cap_) [[unlikely]] grow();
        *end_++ = v;
    }
    void pop_back() { --end_; }
    void set_end(T* e) { end_ = e; }
    void resize_down(size_t n) { end_ = begin_ + n; }
    void clear() { end_ = begin_; }
    void swap(WaitBuffer& o) noexcept {
        std::swap(begin_, o.begin_);
        std::swap(end_, o.end_);
        std::swap(cap_, o.cap_);
    }
    // Doubles the storage (at least 64 entries), keeping the entries; returns the new end.
    [[gnu::noinline]] T* grow() {
        const size_t n = size(), cap = std::max<size_t>(64, 2 * size_t(cap_ - begin_));
        T* b = new T[cap];
        std::copy(begin_, end_, b);
        delete[] begin_;
        begin_ = b;
        end_ = b + n;
        cap_ = b + cap;
        return end_;
    }

private:
    T* begin_ = nullptr;
    T* end_ = nullptr;
    T* cap_ = nullptr;
};

}  // namespace sequence_detail

struct WaitSeconds;
struct WaitNextFrame;

class Sequence {
public:
    struct promise_type {
        uint32_t wait = sequence_detail::kRunning;  // see sequence_detail::kRunning
        std::exception_ptr error;

        Sequence get_return_object() {
            return Sequence(std::coroutine_handle<promise_type>::from_promise(*this));
        }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() noexcept {}
        void unhandled_exception() noexcept { error = std::current_exception(); }
        // A sequence waits only on seconds() and next_frame(): every suspension records its wait, here,
        // with a store straight into the promise (no awaiter is kept in the frame).
        std::suspend_always await_transform(WaitSeconds w) noexcept;
        std::suspend_always await_transform(WaitNextFrame w) noexcept;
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

// What co_await seconds(s) and co_await next_frame() hand to the promise.
struct WaitSeconds {
    float seconds;
};
struct WaitNextFrame {};

inline std::suspend_always Sequence::promise_type::await_transform(WaitSeconds w) noexcept {
    wait = std::bit_cast<uint32_t>(w.seconds);
    return {};
}
inline std::suspend_always Sequence::promise_type::await_transform(WaitNextFrame) noexcept {
    wait = sequence_detail::kNextFrame;
    return {};
}

// Suspends for `s` seconds of scaled game time; resumes in the sequence phase of the first frame in
// which the scaled time has reached the due time (never in the frame it was started, even for s <= 0).
// A NaN length (a bad field or a 0/0 upstream) waits like 0: it has no due time, and left in the
// queue it would hold back every timed wait filed after it.
inline WaitSeconds seconds(float s) { return {s == s ? s : 0.0f}; }
// Suspends until the sequence phase of the next frame.
inline WaitNextFrame next_frame() { return {}; }

}  // namespace lifesim
