// Sequence scheduling and delayed calls.
//
// Invariants: a slot with a coroutine is linked into its owner's list; every queued wait carries the
// slot's wait serial at suspension, so entries left behind by a stopped or resumed sequence are
// recognised as stale and skipped. Waits begun during a frame become eligible only after that frame's
// sequence phase, which is why new entries go to the "incoming" queues first.
#include <algorithm>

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
}  // namespace

SequenceRunner::SequenceRunner() : slots_(1) {}

SequenceRunner::~SequenceRunner() {
    for (size_t i = 1; i < slots_.size(); ++i)
        if (slots_[i].coro) slots_[i].coro.destroy();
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

void SequenceRunner::resume(uint32_t i) {
    slots_[i].running = true;
    Sequence::Handle h = slots_[i].coro;
    h.resume();
    // `slots_` may have grown while the sequence ran: index again.
    Slot& s = slots_[i];
    s.running = false;
    if (h.done()) {
        if (auto e = h.promise().error) report_exception(s.owner, "sequence", e);
        finish(i);
    } else if (s.stop_requested) {
        finish(i);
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

void SequenceRunner::wait_seconds(uint32_t slot, float s) {
    uint32_t serial = ++serial_;
    slots_[slot].wait_serial = serial;
    incoming_timed_.push_back({now_ + double(s), order_++, slot, serial});
}

void SequenceRunner::wait_frame(uint32_t slot) {
    uint32_t serial = ++serial_;
    slots_[slot].wait_serial = serial;
    frame_waits_next_.emplace_back(slot, serial);
}

void SequenceRunner::resume_due(double now) {
    now_ = now;
    resuming_ = true;
    auto valid = [this](uint32_t slot, uint32_t serial) {
        const Slot& s = slots_[slot];
        return s.coro && !s.running && s.wait_serial == serial;
    };
    for (auto [slot, serial] : frame_waits_)
        if (valid(slot, serial)) resume(slot);
    frame_waits_.clear();
    auto cmp = [](const Timed& a, const Timed& b) { return later(a, b); };
    while (!heap_.empty() && heap_.front().due <= now) {
        std::pop_heap(heap_.begin(), heap_.end(), cmp);
        Timed t = heap_.back();
        heap_.pop_back();
        if (valid(t.slot, t.serial)) resume(t.slot);
    }
    // Waits begun before or during this phase become eligible from the next frame on.
    std::swap(frame_waits_, frame_waits_next_);
    for (const Timed& t : incoming_timed_) {
        heap_.push_back(t);
        std::push_heap(heap_.begin(), heap_.end(), cmp);
    }
    incoming_timed_.clear();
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
