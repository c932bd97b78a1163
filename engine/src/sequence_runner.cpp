// Sequence scheduling and delayed calls.
//
// Invariants: a slot with a coroutine is linked into its owner's list; every queued wait carries the
// slot's generation at suspension, and a slot's generation changes when its sequence ends, so entries
// left behind by a stopped sequence are recognised as stale and skipped, also once the slot runs
// another sequence. Waits begun during a frame become eligible only after that frame's sequence
// phase, which is why new entries go to the "incoming" lists first.
//
// Filing a wait. The awaitables (sequence.h) only write what the sequence waits for into its promise.
// When the resume returns, the runner files the wait: it appends (due, order, slot, generation) to
// `incoming_`, or (slot, generation) to `frames_next_`. The resume loops hold the ends of both lists
// and the next order in locals (a `Filer`), so a wait is a few stores and no pointer travels through
// memory from one resume to the next. A sequence started while a Filer is open (from inside a resume)
// files its first wait in `nested_`; the outer resume moves those entries in before its own, which
// keeps the order in which the waits were begun.
//
// A slot has at most one wait queued with its current generation (a sequence suspends once per
// resume), and none while it runs, so the generation alone tells whether an entry is current.
//
// Timed waits. The common case avoids the binary heap: waits of the same length begun frame after
// frame are due in the order they were begun. At the end of each sequence phase the incoming waits
// join the queue `queue_`, which is sorted by (due, order) and taken from the front (`head_`) in
// O(1): an entry due no earlier than the queue's last goes to its end; an earlier one first moves the
// later queue entries into the binary heap `heap_` (each entry moves at most once per wait). When the
// queue was used up and the incoming list is in due order, the two lists simply swap. The due waits
// are taken from whichever of the queue's front and the heap's top comes first, so the order is
// exactly (due, order). Taken entries are dropped once they are twice as many as those left.
#include <algorithm>
#include <bit>

#include "engine/behaviour.h"
#include "engine/log.h"
#include "engine/registry.h"
#include "engine/world.h"

namespace lifesim {

namespace {
template <class T>
bool later(const T& a, const T& b) {
    return a.due != b.due ? a.due > b.due : a.order > b.order;
}
}  // namespace

// The ends of the incoming lists and the next order, held in locals while a resume loop runs and
// stored back by close(). Its address never escapes, so that these can stay in registers across the
// resumes; the rare paths (growth, nested waits) store them back and reload them.
struct SequenceRunner::Filer {
    SequenceRunner& r;
    TimedWait* t;
    TimedWait* t_cap;
    FrameWait* f;
    FrameWait* f_cap;
    uint64_t order;

    explicit Filer(SequenceRunner& runner) : r(runner) {
        load();
        r.filing_ = true;
    }
    void load() {
        t = r.incoming_.end();
        t_cap = r.incoming_.capacity_end();
        f = r.frames_next_.end();
        f_cap = r.frames_next_.capacity_end();
        order = r.order_;
    }
    void store() const {
        r.incoming_.set_end(t);
        r.frames_next_.set_end(f);
        r.order_ = order;
    }
    void close() {
        if (!r.nested_.empty()) take_nested();  // left by a resume that ended instead of waiting
        store();
        r.filing_ = false;
    }
    void take_nested() {
        store();
        r.take_nested();
        load();
    }

    // `frame_likely`: the kind of wait this loop mostly files (the one its sequences were waiting
    // on), laid out as the straight path.
    template <bool frame_likely>
    [[gnu::always_inline]] void file(uint32_t slot, uint32_t generation, uint32_t wait) {
        if (!r.nested_.empty()) [[unlikely]]
            take_nested();
        if (__builtin_expect(wait == sequence_detail::kNextFrame, frame_likely)) {
            if (f == f_cap) [[unlikely]] {
                r.frames_next_.set_end(f);
                f = r.frames_next_.grow();
                f_cap = r.frames_next_.capacity_end();
            }
            *f++ = FrameWait{slot, generation};
        } else {
            if (t == t_cap) [[unlikely]] {
                r.incoming_.set_end(t);
                t = r.incoming_.grow();
                t_cap = r.incoming_.capacity_end();
            }
            // `now_` is read from the runner (a load) rather than kept in a local, which the compiler
            // would store to the stack at every resume.
            const double due = r.now_ + double(std::bit_cast<float>(wait));
            if (t != r.incoming_.begin() && due < t[-1].due) [[unlikely]]
                r.incoming_unsorted_ = true;
            *t++ = TimedWait{due, order++, slot, generation};
        }
    }
};

// Files the first wait of a sequence started from inside another resume.
struct SequenceRunner::NestedFiler {
    SequenceRunner& r;
    template <bool>
    void file(uint32_t slot, uint32_t generation, uint32_t wait) {
        const bool frame = wait == sequence_detail::kNextFrame;
        const double due = frame ? 0 : r.now_ + double(std::bit_cast<float>(wait));
        r.nested_.push_back(NestedWait{due, slot, generation, frame});
    }
};

// Moves the nested waits to the incoming lists, in the order they were filed (the Filer has stored
// its state).
void SequenceRunner::take_nested() {
    for (const NestedWait& w : nested_) {
        if (w.frame)
            frames_next_.push_back(FrameWait{w.slot, w.generation});
        else {
            if (!incoming_.empty() && w.due < incoming_.back().due) incoming_unsorted_ = true;
            incoming_.push_back(TimedWait{w.due, order_++, w.slot, w.generation});
        }
    }
    nested_.clear();
}

SequenceRunner::SequenceRunner() : slots_(1) {}

SequenceRunner::~SequenceRunner() {
    for (size_t i = 1; i < slots_.size(); ++i)
        if (slots_[i].coro) slots_[i].coro.destroy();
}

bool SequenceRunner::is_running(uint32_t i) const {
    return slots_[i].coro.promise().wait == sequence_detail::kRunning;
}

// Resumes the sequence in slot `*slot` and files its next wait. Inlined into the resume loops. The
// slot number is read from the entry again after the resume rather than kept across it (the entry
// does not change while the loops run), which leaves the registers to the Filer. The rare endings
// (returned, threw, stopped from inside) go out of line.
template <bool frame_likely, class Sink>
[[gnu::always_inline]] inline void SequenceRunner::resume(const uint32_t* slot, Sink& sink) {
    {
        Sequence::Handle h = slots_[*slot].coro;
        h.promise().wait = sequence_detail::kRunning;
        h.resume();
    }
    const uint32_t i = *slot;
    // `slots_` may have grown while the sequence ran: index again.
    const Slot& s = slots_[i];
    const Sequence::Handle h = s.coro;
    if (h.done() || s.stop_requested) [[unlikely]] {
        ended(i);
        return;
    }
    sink.template file<frame_likely>(i, s.generation, h.promise().wait);
}

void SequenceRunner::ended(uint32_t i) {
    Sequence::Handle h = slots_[i].coro;
    if (h.done())
        if (auto e = h.promise().error) report_exception(slots_[i].owner, "sequence", e);
    finish(i);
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
    ++live_;
    SequenceHandle handle{i, s.generation};
    if (filing_) {
        NestedFiler nested{*this};
        resume<false>(&handle.slot, nested);
    } else {
        Filer filer(*this);
        resume<false>(&handle.slot, filer);
        filer.close();
    }
    return handle;
}
Behaviour* SequenceRunner::owner_of(SequenceHandle h) const {
    if (h.slot == 0 || h.slot >= slots_.size()) return nullptr;
    const Slot& s = slots_[h.slot];
    return (s.generation == h.generation && s.coro && !s.stop_requested) ? s.owner : nullptr;
}

void SequenceRunner::stop(SequenceHandle h) {
    if (!owner_of(h)) return;
    if (is_running(h.slot))
        slots_[h.slot].stop_requested = true;  // ends at its next wait
    else
        finish(h.slot);
}

void SequenceRunner::stop_all(Behaviour& owner) {
    uint32_t i = owner.first_sequence_;
    while (i) {
        uint32_t next = slots_[i].next;
        if (is_running(i))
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
    now_ = now;
    Filer filer(*this);
    // A wait is current while its slot runs the sequence that began it.
    auto valid = [this](uint32_t slot, uint32_t generation) { return slots_[slot].generation == generation; };
    // One-frame waits, in the order they suspended. Resumed sequences file into frames_next_;
    // frame_waits_ itself does not change until the swap below.
    for (const FrameWait *f = frame_waits_.begin(), *fend = frame_waits_.end(); f != fend; ++f)
        if (valid(f->slot, f->generation)) resume<true>(&f->slot, filer);
    frame_waits_.clear();

    // Timed waits. The queue does not change until queue_incoming(): new waits go to incoming_. The
    // due test reads `now_` again after every resume instead of keeping `now` in a register across
    // them (see Filer::file).
    const TimedWait* it = queue_.begin() + head_;
    const TimedWait* const end = queue_.end();
    auto cmp = [](const TimedWait& a, const TimedWait& b) { return later(a, b); };
    for (;;) {
        // The queue's due entries that come before the heap's top (the heap changes only here).
        const bool heap_due = !heap_.empty() && heap_.front().due <= now;
        if (!heap_due) {
            for (; it != end && it->due <= now_; ++it)
                if (valid(it->slot, it->generation)) resume<false>(&it->slot, filer);
            break;
        }
        const TimedWait top = heap_.front();
        for (; it != end && later(top, *it); ++it)
            if (valid(it->slot, it->generation)) resume<false>(&it->slot, filer);
        std::pop_heap(heap_.begin(), heap_.end(), cmp);
        heap_.pop_back();
        if (valid(top.slot, top.generation)) resume<false>(&top.slot, filer);
    }
    head_ = size_t(it - queue_.begin());
    filer.close();

    // Waits begun before or during this phase become eligible from the next frame on.
    frame_waits_.swap(frames_next_);
    queue_incoming();
}

// The incoming waits join the queue (see the top of this file).
void SequenceRunner::queue_incoming() {
    if (incoming_.empty()) return;
    auto cmp = [](const TimedWait& a, const TimedWait& b) { return later(a, b); };
    if (head_ == queue_.size()) {
        // The queue is used up: if the incoming waits are in due order, they become the queue.
        queue_.clear();
        head_ = 0;
        if (!incoming_unsorted_) {
            queue_.swap(incoming_);
            return;
        }
    }
    incoming_unsorted_ = false;
    for (const TimedWait& e : incoming_) {
        while (queue_.size() > head_ && queue_.back().due > e.due) {
            heap_.push_back(queue_.back());
            std::push_heap(heap_.begin(), heap_.end(), cmp);
            queue_.pop_back();
        }
        queue_.push_back(e);
    }
    incoming_.clear();
    // Taken entries are dropped once they are twice as many as those left, so each entry is moved
    // at most half a time on average and the queue stays within three times its length.
    const size_t queued = queue_.size() - head_;
    if (head_ > 0 && head_ >= 2 * queued) {
        std::copy(queue_.begin() + head_, queue_.end(), queue_.begin());
        queue_.resize_down(queued);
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
