/*
 * Gives a component its enabled state, coroutines and delayed calls by passing requests to its
 * owner's world, which holds the sequence runner and the call queue. Without an owner or a world,
 * requests are dropped and queries answer false; start_sequence also logs an error. Operations are
 * scheduled and cancelled by their index in the class, looked up from the name on each call.
 */
#include "engine/behaviour.h"

#include "engine/engine.h"
#include "engine/game_object.h"
#include "engine/log.h"
#include "engine/registry.h"
#include "engine/world.h"

namespace lifesim {

Behaviour::~Behaviour() = default;

// The flag changes before the world is told, so anything it calls sees the new state. Setting the
// same value again notifies no one.
void Behaviour::set_enabled(bool e) {
    if (enabled_ == e) return;
    enabled_ = e;
    if (owner_ && owner_->world()) owner_->world()->on_set_enabled(*this, e);
}

bool Behaviour::is_active_and_enabled() const { return enabled_ && owner_ && owner_->active_in_hierarchy(); }

const std::string& Behaviour::class_name() const { return class_->name; }

std::string Behaviour::describe() const {
    return class_->name + " on \"" + (owner_ ? owner_->path() : std::string("?")) + "\"";
}

SequenceHandle Behaviour::start_sequence(Sequence seq) {
    if (!owner_ || !owner_->active_in_hierarchy() || !owner_->world()) {
        log::error("Coroutine couldn't be started because the game object \"" +
                   (owner_ ? owner_->path() : std::string("?")) + "\" is inactive (" + class_->name + ")");
        return {};  // `seq` is destroyed unrun
    }
    return owner_->world()->sequences().start(*this, std::move(seq));
}

void Behaviour::stop_sequence(SequenceHandle h) {
    if (!owner_ || !owner_->world() || h.is_null()) return;
    auto& runner = owner_->world()->sequences();
    // A handle belonging to another behaviour is ignored, so a component can stop only its own
    // sequences.
    if (runner.owner_of(h) == this) runner.stop(h);
}

void Behaviour::stop_all_sequences() {
    if (owner_ && owner_->world()) owner_->world()->sequences().stop_all(*this);
}

bool Behaviour::is_running(SequenceHandle h) const {
    return owner_ && owner_->world() && owner_->world()->sequences().owner_of(h) == this;
}

namespace {
int resolve_op(const Behaviour& b, std::string_view op) {
    int i = b.class_info().op_index(op);
    if (i < 0)
        log::error("Trying to Invoke method: " + b.class_name() + "." + std::string(op) +
                   " couldn't be called (no such operation is registered)");
    return i;
}
}  // namespace

// Due times are absolute: a delay of 2 at time 10 falls due at 12. The final 0 is the period,
// which only invoke_repeating sets.
void Behaviour::invoke(std::string_view op, float delay) {
    int i = resolve_op(*this, op);
    if (i < 0 || !owner_ || !owner_->world()) return;
    owner_->world()->delayed_calls().schedule(*this, i, engine().time().time + double(delay), 0);
}

void Behaviour::invoke_repeating(std::string_view op, float first_delay, float period) {
    int i = resolve_op(*this, op);
    if (i < 0 || !owner_ || !owner_->world()) return;
    owner_->world()->delayed_calls().schedule(*this, i, engine().time().time + double(first_delay), period);
}

void Behaviour::cancel_invoke() {
    if (owner_ && owner_->world()) owner_->world()->delayed_calls().cancel(*this, -1);
}

void Behaviour::cancel_invoke(std::string_view op) {
    int i = class_->op_index(op);
    // An unknown name must not reach cancel, where -1 stands for every operation. Unlike invoke,
    // it is ignored without an error.
    if (i >= 0 && owner_ && owner_->world()) owner_->world()->delayed_calls().cancel(*this, i);
}

bool Behaviour::is_invoking() const { return owner_ && owner_->world() && owner_->world()->delayed_calls().pending(*this, -1); }

bool Behaviour::is_invoking(std::string_view op) const {
    int i = class_->op_index(op);
    return i >= 0 && owner_ && owner_->world() && owner_->world()->delayed_calls().pending(*this, i);
}

}  // namespace lifesim
