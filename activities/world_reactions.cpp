#include "activities/world_reactions.h"

#include "engine/log.h"
#include "engine/physics.h"
#include "engine/registry.h"
#include "frontend/levelmanager.h"

namespace lifesim {

void lvl::awake() {
    const int32_t number = UseMyKey ? key : levelmanager::GetLevel();
    if (number < 1 || static_cast<size_t>(number) > lvls.size()) return;  // no such entry
    // A level whose content is not in this scene yet is a null entry: nothing to switch on.
    GameObject* found = lvls[static_cast<size_t>(number - 1)].try_get();
    if (!found) return;
    GameObject& entry = *found;
    if (!UseMyKey) log::info(entry.name());
    entry.set_active(true);
}

void lvl::describe(ClassBuilder<lvl>& c) {
    c.field("lvls", &lvl::lvls).field("UseMyKey", &lvl::UseMyKey).field("key", &lvl::key);
}

// --- Night level: the world switched to night, and the fail zone ------------------------------

void envchange::start() {
    env->set_active(true);
    preenv->set_active(false);
}

void envchange::describe(ClassBuilder<envchange>& c) {
    c.field("env", &envchange::env).field("preenv", &envchange::preenv);
}

void changeenv::on_trigger_enter(Collider& other) {
    const GameObject& body = other.game_object();
    if (body.compare_tag("Player") || body.compare_tag("PlayerVehicle")) invoke("st", 0.5f);
}

void changeenv::st() { env1->set_active(false); }

void changeenv::describe(ClassBuilder<changeenv>& c) {
    c.field("tagname", &changeenv::tagname)
        .field("env1", &changeenv::env1)
        .field("env2", &changeenv::env2)
        .op("st", &changeenv::st);
}

void fail::on_trigger_enter(Collider& other) {
    log::info("sdasd");
    if (!other.game_object().compare_tag("Item")) return;
    levelfail->set_active(true);
    controls->set_active(false);
}

void fail::describe(ClassBuilder<fail>& c) { c.field("levelfail", &fail::levelfail).field("controls", &fail::controls); }

}  // namespace lifesim
