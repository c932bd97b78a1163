#include "activities/world_reactions.h"

#include <cmath>

#include "engine/animator.h"

#include "engine/engine.h"
#include "engine/log.h"
#include "engine/physics.h"
#include "engine/registry.h"
#include "engine/render_components.h"
#include "engine/world.h"

#include "activities/vehicle_tasks.h"

#include "activities/npc_activities.h"
#include "core/game_manager.h"
#include "frontend/levelmanager.h"

namespace lifesim {

void lvl::awake() {
    const int32_t number = UseMyKey ? key : levelmanager::GetLevel();
    // A level whose content is not in this scene has no entry, or an empty one: the scene would play
    // without level content, which a player would not understand, so say which levels exist.
    GameObject* entry = number >= 1 && static_cast<size_t>(number) <= lvls.size()
                            ? lvls[static_cast<size_t>(number - 1)].try_get()
                            : nullptr;
    if (!entry) {
        std::string known;
        for (size_t i = 0; i < lvls.size(); ++i) {
            if (!lvls[i].try_get()) continue;
            known += (known.empty() ? "" : ", ") + std::to_string(i + 1);
        }
        log::warning("lvl: there is no level " + std::to_string(number) +
                     (known.empty() ? std::string(" (no levels are listed)") : " (levels: " + known + ")"));
        return;
    }
    if (!UseMyKey) log::info(entry->name());
    entry->set_active(true);
}

void lvl::describe(ClassBuilder<lvl>& c) {
    c.field("lvls", &lvl::lvls).field("UseMyKey", &lvl::UseMyKey).field("key", &lvl::key);
}

// ---- Classroom and crossing reactions ----------------------------------------------------------

void Lvl4scr::start() {
    Ref<Animator> flag{"Animator on Lvl4scr.flaganimator"};
    flag = flaganimator->get_component<Animator>();
    flag->set_enabled(true);
    invoke("win", kCeremonySeconds);
}

void Lvl4scr::win() {
    Ref<GameManager> gm{"GameManager on Lvl4scr.gamemanager"};
    gm = gamemanager->get_component<GameManager>();
    gm->onSuccess();
}

void Lvl4scr::describe(ClassBuilder<Lvl4scr>& c) {
    c.field("gamemanager", &Lvl4scr::gamemanager)
        .field("flaganimator", &Lvl4scr::flaganimator)
        .op("win", &Lvl4scr::win);
}

void stop_kids::on_trigger_enter(Collider& other) {
    GameObject& walker = other.game_object();
    if (!walker.compare_tag("ped")) return;
    Ref<NM_MoveToDes> move{"NM_MoveToDes on the entering walker"};
    move = walker.get_component<NM_MoveToDes>();
    move->set_enabled(false);
    Ref<Animator> anim{"Animator on the entering walker"};
    anim = walker.get_component<Animator>();
    anim->play("HumanoidIdle");
}

void stop_kids::describe(ClassBuilder<stop_kids>&) {}

// --- Driving levels: projectiles, a moving platform, obstacles that damage the truck -------------

void Bullet::start() { world().destroy(&game_object(), lifeTime); }

void Bullet::on_collision_enter(Collision&) { world().destroy(&game_object()); }

void Bullet::describe(ClassBuilder<Bullet>& c) { c.field("lifeTime", &Bullet::lifeTime); }

void elevator::start() { uppos->set_position({-12.0f, -12.28f, 8.0f}); }

void elevator::update() {
    GameObject& self = game_object();
    const Vec3 from = self.position(), to = uppos->position();
    const Vec3 d = to - from;
    const float left = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    const float step = 2.0f * game_time().delta;
    self.set_position(left <= step ? to : from + d * (step / left));
}

void elevator::describe(ClassBuilder<elevator>& c) {
    c.field("uppos", &elevator::uppos).field("downpos", &elevator::downpos);
}

void playerdetection::on_trigger_enter(Collider& other) {
    if (!other.game_object().compare_tag("Player")) return;
    Ref<MeshRenderer> look{"MeshRenderer on playerdetection"};
    look = game_object().get_component<MeshRenderer>();
    look->set_color(mat);
    Image& bar = truckhealth::instance->mask.get();
    bar.set_fill_amount(bar.fillAmount - 0.5f);
}

void playerdetection::describe(ClassBuilder<playerdetection>& c) { c.field("mat", &playerdetection::mat); }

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
