// Sequence scheduling and delayed calls.
//
// Invariants: a slot with a coroutine is linked into its owner's list; every queued wait carries the
// slot's generation at suspension, and a slot's generation changes when its sequence ends, so entries
// left behind by a stopped sequence are recognised as stale and skipped, also once the slot runs
// another sequence. Waits begun during a frame become eligible only after that frame's sequence
// phase, which is why new entries go to the "incoming" runs first.
//
// The awaitables append to the wait lists inline (sequence.h): a wait is a handful of stores, and the
// runner reads each entry once when it is due, so resuming costs little more than the resume itself.
//
// Timed waits. The common case avoids the binary heap: waits of the same length begun frame after
// frame are due in the order they were begun. New waits go to the incoming list `waits_.timed`, in
// the order they were begun. At the end of each sequence phase they get their orders and join the
// queue `queue_`, which is sorted by (due, order) and taken from the front (`head_`) in O(1): an
// entry due no earlier than the queue's last goes to its end; an earlier one first moves the later
// queue entries into the binary heap `heap_` (each entry moves at most once per wait). When the queue
// was used up and the incoming list is in due order, the two lists simply swap. The due waits are
// taken from whichever of the queue's front and the heap's top comes first, so the order is exactly
// (due, order). Taken entries are dropped once they are twice as many as those left.
#include <algorithm>
#include <limits>

#include "engine/behaviour.h"
#include "engine/log.h"
#include "engine/registry.h"
#include "engine/world.h"

namespace lifesim {

void sequence_detail::WaitLists::grow_timed(TimedWait w) { timed.push_back(w); }
void sequence_detail::WaitLists::grow_frames(FrameWait w) { frames_next.push_back(w); }

namespace {
template <class T>
bool later(const T& a, const T& b) {
    return a.due != b.due ? a.due > b.due : a.order > b.order;
}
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
    h.promise().waits = &waits_;
    h.promise().slot = i;
    h.promise().generation = s.generation;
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
    if (slots_[h.slot].running)
        slots_[h.slot].stop_requested = true;  // ends at its next wait
    else
        finish(h.slot);
}

void SequenceRunner::stop_all(Behaviour& owner) {
    uint32_t i = owner.first_sequence_;
    while (i) {
        uint32_t next = slots_[i].next;
        if (slots_[i].running)
            slots_[i].stop_requested = true;
        else
            finish(i);
        i = next;
    }
}

void SequenceRunner::unlink(uint32_t i) {
    Slot& s = slots_[i];
    if (s.prev)
        slots_[s.prev].next = s.next;
    else if (s.owner)
        s.owner->first_sequence_ = s.next;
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
    if (++s.generation == 0) s.generation = 1;  // the waits it left behind are stale from now on
    free_.push_back(i);
    --live_;
    h.destroy();
}

void SequenceRunner::resume_due(double now) {
    waits_.now = now;
    // A wait is current while its slot runs the sequence that began it (and that sequence is not
    // running already).
    auto valid = [this](uint32_t slot, uint32_t generation) {
        const Slot& s = slots_[slot];
        return s.generation == generation && !s.running;
    };
    // One-frame waits, in the order they suspended. Resumed sequences append to waits_.frames_next;
    // frame_waits_ itself does not change until the swap below.
    for (const FrameWait *it = frame_waits_.data(), *end = it + frame_waits_.size(); it != end; ++it)
        if (valid(it->slot, it->generation)) resume(it->slot);
    frame_waits_.clear();

    // Timed waits. The queue does not change until queue_incoming(): new waits go to waits_.timed.
    const TimedWait* q = queue_.data();
    size_t head = head_;
    const size_t end = queue_.size();
    auto cmp = [](const TimedWait& a, const TimedWait& b) { return later(a, b); };
    for (;;) {
        // The queue's due entries that come before the heap's top (the heap changes only here).
        const bool heap_due = !heap_.empty() && heap_.front().due <= now;
        if (!heap_due) {
            for (; head < end && q[head].due <= now; ++head)
                if (valid(q[head].slot, q[head].generation)) resume(q[head].slot);
            break;
        }
        const TimedWait top = heap_.front();
        for (; head < end && later(top, q[head]); ++head)
            if (valid(q[head].slot, q[head].generation)) resume(q[head].slot);
        std::pop_heap(heap_.begin(), heap_.end(), cmp);
        heap_.pop_back();
        if (valid(top.slot, top.generation)) resume(top.slot);
    }
    head_ = head;

    // Waits begun before or during this phase become eligible from the next frame on.
    std::swap(frame_waits_, waits_.frames_next);
    queue_incoming();
}

// The incoming waits get their orders and join the queue (see the top of this file).
void SequenceRunner::queue_incoming() {
    std::vector<TimedWait>& in = waits_.timed;
    if (in.empty()) return;
    auto cmp = [](const TimedWait& a, const TimedWait& b) { return later(a, b); };
    const size_t n = in.size();
    if (head_ == queue_.size()) {
        // The queue is used up: if the incoming waits are in due order, they become the queue.
        size_t r = 0;
        for (double last = -std::numeric_limits<double>::infinity(); r < n && in[r].due >= last; ++r) {
            in[r].order = order_++;
            last = in[r].due;
        }
        queue_.clear();
        head_ = 0;
        std::swap(queue_, in);
        if (r == n) return;
        // Out of order from r on: those go through the merge below.
        in.assign(queue_.begin() + std::ptrdiff_t(r), queue_.end());
        queue_.resize(r);
    }
    for (TimedWait e : in) {
        e.order = order_++;
        while (queue_.size() > head_ && queue_.back().due > e.due) {
            heap_.push_back(queue_.back());
            std::push_heap(heap_.begin(), heap_.end(), cmp);
            queue_.pop_back();
        }
        queue_.push_back(e);
    }
    in.clear();
    // Taken entries are dropped once they are twice as many as those left, so each entry is moved
    // at most half a time on average and the queue stays within three times its length.
    const size_t queued = queue_.size() - head_;
    if (head_ > 0 && head_ >= 2 * queued) {
        std::move(queue_.begin() + std::ptrdiff_t(head_), queue_.end(), queue_.begin());
        queue_.resize(queued);
        head_ = 0;
    }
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
    auto match = [&](const Call& c) {
        return c.behaviour == b.handle() && (op_index < 0 || c.op == op_index);
    };
    std::erase_if(heap_, match);
    std::erase_if(incoming_, match);
    std::make_heap(heap_.begin(), heap_.end(), [](const Call& x, const Call& y) { return later(x, y); });
}

bool DelayedCalls::pending(const Behaviour& b, int op_index) const {
    auto match = [&](const Call& c) {
        return c.behaviour == b.handle() && (op_index < 0 || c.op == op_index);
    };
    return std::any_of(heap_.begin(), heap_.end(), match) ||
           std::any_of(incoming_.begin(), incoming_.end(), match);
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
        if (c.period > 0)
            incoming_.push_back({c.due + double(c.period), order_++, c.behaviour, c.op, c.period});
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
