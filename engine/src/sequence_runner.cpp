// Sequence scheduling and delayed calls.
//
// Invariants: a slot with a coroutine is linked into its owner's list; every queued wait carries the
// slot's wait serial at suspension, so entries left behind by a stopped or resumed sequence are
// recognised as stale and skipped. Waits begun during a frame become eligible only after that frame's
// sequence phase, which is why new entries go to the "incoming" queues first.
//
// Timed waits. Resuming a due sequence must cost about as little as resuming the coroutine itself,
// so the common case avoids the binary heap: waits of the same length begun frame after frame are
// due in the order they were begun. `incoming_timed_` therefore holds three runs, in this order:
//   [consumed | queue | incoming]
//   consumed  entries already taken from the queue's front; dropped once they are twice as many as
//             the queue's. Its first entry has slot 0 (the null slot) and the run's length as order
//   queue     eligible waits sorted by (due, order), taken from the front in O(1)
//   incoming  waits begun since the last sequence phase, in the order they were begun
// At the end of each sequence phase the incoming run joins the queue: an entry due no earlier than
// the queue's last stays at its end; an earlier one first moves the later queue entries into the
// binary heap `heap_` (each entry moves at most once per wait). The due waits are then taken from
// whichever of the queue's front and the heap's top comes first, so the order is exactly (due, order).
// The runs are found without extra state: `order_` counts sequence phases in its high 32 bits and
// waits in its low 32 bits, so an entry is incoming when its order is at least the current phase's
// first order (orders increase along the vector).
#include <algorithm>
#include <limits>

#include "engine/behaviour.h"
#include "engine/log.h"
#include "engine/registry.h"
#include "engine/world.h"

namespace lifesim {

void WaitSeconds::await_suspend(Sequence::Handle h) const noexcept {
    h.promise().runner->wait_seconds(h.promise().slot, seconds);
}

void WaitNextFrame::await_suspend(Sequence::Handle h) const noexcept {
    h.promise().runner->wait_frame(h.promise().slot);
}

namespace {
template <class T>
bool later(const T& a, const T& b) {
    return a.due != b.due ? a.due > b.due : a.order > b.order;
}
constexpr uint64_t kPhaseMask = 0xffffffffull;  // low 32 bits of order_: waits within one phase
}  // namespace

SequenceRunner::SequenceRunner() : slots_(1) {}

SequenceRunner::~SequenceRunner() {
    for (size_t i = 1; i < slots_.size(); ++i)
        if (slots_[i].coro) slots_[i].coro.destroy();
}

// Inlined into resume_due; the rare endings (returned, threw, stopped from inside) go out of line.
[[gnu::always_inline]] inline void SequenceRunner::resume(uint32_t i) {
    slots_[i].running = true;
    Sequence::Handle h = slots_[i].coro;
    h.resume();
    // `slots_` may have grown while the sequence ran: index again.
    Slot& s = slots_[i];
    s.running = false;
    if (h.done() || s.stop_requested) [[unlikely]] {
        if (h.done())
            if (auto e = h.promise().error) report_exception(s.owner, "sequence", e);
        finish(i);
    }
}

SequenceHandle SequenceRunner::start(Behaviour& owner, Sequence seq) {
    Sequence::Handle h = seq.release();
    if (!h) return {};
    uint32_t i;
    if (!free_.empty()) {
        i = free_.back();
        free_.pop_back();
    } else {
        i = static_cast<uint32_t>(slots_.size());
        slots_.emplace_back();
    }
    Slot& s = slots_[i];
    s.coro = h;
    s.owner = &owner;
    s.stop_requested = false;
    s.prev = 0;
    s.next = owner.first_sequence_;
    if (s.next) slots_[s.next].prev = i;
    owner.first_sequence_ = i;
    h.promise().runner = this;
    h.promise().slot = i;
    ++live_;
    SequenceHandle handle{i, s.generation};
    resume(i);
    return handle;
}

Behaviour* SequenceRunner::owner_of(SequenceHandle h) const {
    if (h.slot == 0 || h.slot >= slots_.size()) return nullptr;
    const Slot& s = slots_[h.slot];
    return (s.generation == h.generation && s.coro && !s.stop_requested) ? s.owner : nullptr;
}

void SequenceRunner::stop(SequenceHandle h) {
    if (!owner_of(h)) return;
    if (slots_[h.slot].running) slots_[h.slot].stop_requested = true;  // ends at its next wait
    else finish(h.slot);
}

void SequenceRunner::stop_all(Behaviour& owner) {
    uint32_t i = owner.first_sequence_;
    while (i) {
        uint32_t next = slots_[i].next;
        if (slots_[i].running) slots_[i].stop_requested = true;
        else finish(i);
        i = next;
    }
}

void SequenceRunner::unlink(uint32_t i) {
    Slot& s = slots_[i];
    if (s.prev) slots_[s.prev].next = s.next;
    else if (s.owner) s.owner->first_sequence_ = s.next;
    if (s.next) slots_[s.next].prev = s.prev;
    s.next = s.prev = 0;
}

void SequenceRunner::finish(uint32_t i) {
    unlink(i);
    Slot& s = slots_[i];
    Sequence::Handle h = s.coro;
    s.coro = {};
    s.owner = nullptr;
    s.stop_requested = false;
    if (++s.generation == 0) s.generation = 1;
    free_.push_back(i);
    --live_;
    h.destroy();
}

namespace {
// Appends to `v`. The growth path stays out of line so that the awaitables, which run on every wait,
// stay small; in steady state the vectors have their capacity already. (Braced construction: clang 14
// cannot emplace aggregates.)
template <class V, class... A>
[[gnu::noinline]] void append_growing(V& v, A... a) {
    v.push_back(typename V::value_type{a...});
}
template <class V, class... A>
inline void append(V& v, A... a) {
    if (v.size() != v.capacity()) [[likely]] v.push_back(typename V::value_type{a...});
    else append_growing(v, a...);
}
}  // namespace

void SequenceRunner::wait_seconds(uint32_t slot, float s) {
    uint32_t serial = ++serial_;
    slots_[slot].wait_serial = serial;
    append(incoming_timed_, now_ + double(s), order_++, slot, serial);
}

void SequenceRunner::wait_frame(uint32_t slot) {
    uint32_t serial = ++serial_;
    slots_[slot].wait_serial = serial;
    append(frame_waits_next_, slot, serial);
}

void SequenceRunner::resume_due(double now) {
    now_ = now;
    resuming_ = true;
    auto valid = [this](uint32_t slot, uint32_t serial) {
        const Slot& s = slots_[slot];
        return s.wait_serial == serial && s.coro && !s.running;
    };
    // One-frame waits, in the order they suspended. Resumed sequences append to frame_waits_next_.
    // frame_waits_ itself does not change until the swap below.
    for (const auto *it = frame_waits_.data(), *end = it + frame_waits_.size(); it != end; ++it)
        if (valid(it->first, it->second)) resume(it->first);
    frame_waits_.clear();

    // Timed waits: find the runs of incoming_timed_ (see the top of this file), in O(1) plus the
    // incoming entries, which are visited below anyway.
    std::vector<Timed>& q = incoming_timed_;
    const uint64_t phase_first = order_ & ~kPhaseMask;
    size_t head = !q.empty() && q[0].slot == 0 ? size_t(q[0].order) : 0;
    size_t mid = q.size();
    while (mid > head && q[mid - 1].order >= phase_first) --mid;
    auto cmp = [](const Timed& a, const Timed& b) { return later(a, b); };
    for (;;) {
        // The queue's due entries that come before the heap's top (the heap changes only here).
        const bool heap_due = !heap_.empty() && heap_.front().due <= now;
        const double bound_due = heap_due ? heap_.front().due : now;
        const uint64_t bound_order = heap_due ? heap_.front().order : UINT64_MAX;
        while (head < mid) {
            // `q` may grow while a sequence runs (its new waits go to the incoming run): index afresh.
            const Timed& f = q[head];
            if (f.due > bound_due || (f.due == bound_due && f.order > bound_order)) break;
            const uint32_t slot = f.slot, serial = f.serial;
            ++head;
            if (valid(slot, serial)) resume(slot);
        }
        if (!heap_due) break;
        std::pop_heap(heap_.begin(), heap_.end(), cmp);
        const Timed t = heap_.back();
        heap_.pop_back();
        if (valid(t.slot, t.serial)) resume(t.slot);
    }

    // Waits begun before or during this phase become eligible from the next frame on.
    std::swap(frame_waits_, frame_waits_next_);
    // The incoming run joins the queue. Commonly it is in due order and due no earlier than the
    // queue's last entry, so it already is the queue's tail; otherwise, from its first entry out of
    // order on, every queue entry due later than an incoming one moves to the heap.
    const size_t n = q.size();
    size_t r = mid;
    double last = mid > head ? q[mid - 1].due : -std::numeric_limits<double>::infinity();
    while (r < n && q[r].due >= last) last = q[r++].due;
    if (r < n) {
        size_t w = r;
        for (; r < n; ++r) {
            const Timed e = q[r];
            while (w > head && q[w - 1].due > e.due) {
                heap_.push_back(q[w - 1]);
                std::push_heap(heap_.begin(), heap_.end(), cmp);
                --w;
            }
            q[w++] = e;
        }
        q.resize(w);
    }
    // The consumed run is dropped once it is twice as long as the queue, so each entry is moved at
    // most half a time on average and the vector stays within three times the queue's length.
    const size_t queued = q.size() - head;
    if (head > 0 && head >= 2 * queued) {
        std::move(q.begin() + std::ptrdiff_t(head), q.end(), q.begin());
        q.resize(queued);
        head = 0;
    }
    if (head > 0) q[0] = Timed{0, head, 0, 0};  // the consumed run's first entry keeps its length
    // The next phase's waits get orders from the next multiple of 2^32 on.
    order_ = (order_ | kPhaseMask) + 1;
    resuming_ = false;
}

// ---------------------------------------------------------------------------------------------
// Delayed calls
// ---------------------------------------------------------------------------------------------

void DelayedCalls::schedule(Behaviour& b, int op_index, double due, float period) {
    incoming_.push_back({due, order_++, b.handle(), op_index, period});
    if (!running_) {
        auto cmp = [](const Call& x, const Call& y) { return later(x, y); };
        for (const Call& c : incoming_) {
            heap_.push_back(c);
            std::push_heap(heap_.begin(), heap_.end(), cmp);
        }
        incoming_.clear();
    }
}

void DelayedCalls::cancel(const Behaviour& b, int op_index) {
    auto match = [&](const Call& c) { return c.behaviour == b.handle() && (op_index < 0 || c.op == op_index); };
    std::erase_if(heap_, match);
    std::erase_if(incoming_, match);
    std::make_heap(heap_.begin(), heap_.end(), [](const Call& x, const Call& y) { return later(x, y); });
}

bool DelayedCalls::pending(const Behaviour& b, int op_index) const {
    auto match = [&](const Call& c) { return c.behaviour == b.handle() && (op_index < 0 || c.op == op_index); };
    return std::any_of(heap_.begin(), heap_.end(), match) || std::any_of(incoming_.begin(), incoming_.end(), match);
}

void DelayedCalls::run_due(double now) {
    auto cmp = [](const Call& x, const Call& y) { return later(x, y); };
    running_ = true;
    while (!heap_.empty() && heap_.front().due <= now) {
        std::pop_heap(heap_.begin(), heap_.end(), cmp);
        Call c = heap_.back();
        heap_.pop_back();
        auto* b = static_cast<Behaviour*>(object_table::lookup(c.behaviour));
        if (!b) continue;  // its behaviour was destroyed
        if (c.period > 0) incoming_.push_back({c.due + double(c.period), order_++, c.behaviour, c.op, c.period});
        const OpInfo& op = b->class_info().ops[size_t(c.op)];
        try {
            op.call(*b, OpArg{});
        } catch (...) {
            report_exception(b, ("delayed call " + op.name).c_str(), std::current_exception());
        }
    }
    for (const Call& c : incoming_) {
        heap_.push_back(c);
        std::push_heap(heap_.begin(), heap_.end(), cmp);
    }
    incoming_.clear();
    running_ = false;
}

}  // namespace lifesim
