#include "activities/world_reactions.h"

#include <cmath>

#include "activities/vehicle_tasks.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "engine/render_components.h"
#include "engine/world.h"
#include "engine/registry.h"
#include "frontend/levelmanager.h"

namespace lifesim {

void lvl::awake() {
    const int32_t number = UseMyKey ? key : levelmanager::GetLevel();
    if (number < 1 || static_cast<size_t>(number) > lvls.size()) return;  // no such entry
    // An empty entry (a level whose content is not in this scene) switches nothing on.
    GameObject* entry_object = lvls[static_cast<size_t>(number - 1)].try_get();
    if (!entry_object) return;
    GameObject& entry = *entry_object;
    if (!UseMyKey) log::info(entry.name());
    entry.set_active(true);
}

void lvl::describe(ClassBuilder<lvl>& c) {
    c.field("lvls", &lvl::lvls).field("UseMyKey", &lvl::UseMyKey).field("key", &lvl::key);
}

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

}  // namespace lifesim
