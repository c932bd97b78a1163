/*
 * Keeps one shared list of the enabled lights, filled by on_enable() and emptied by on_disable(),
 * and registers the Light class and its type names.
 */
#include "engine/lights.h"

#include <algorithm>
#include <vector>

#include "engine/registry.h"

namespace lifesim {

namespace {
std::vector<Light*>& live_lights() {
    static std::vector<Light*> v;
    return v;
}
}  // namespace

std::span<Light* const> Light::live() { return live_lights(); }

// Lights are listed in the order they were enabled, so the earliest of the type wins.
const Light* Light::first_live(LightType t) {
    for (const Light* l : live_lights())
        if (l->type == t) return l;
    return nullptr;
}

void Light::on_enable() {
    live_lights().push_back(this);
    listed_ = true;
}

void Light::on_disable() {
    if (listed_) std::erase(live_lights(), this);
    listed_ = false;
}

// Takes a light destroyed while enabled out of the list; after an earlier on_disable(), listed_ is
// false and nothing is erased.
Light::~Light() { on_disable(); }

void Light::describe(ClassBuilder<Light>& c) {
    c.field("type", &Light::type)
        .field("color", &Light::color)
        .field("intensity", &Light::intensity)
        .field("range", &Light::range)
        .field("spotAngle", &Light::spotAngle)
        .field("ambient", &Light::ambient);
}

void register_light_classes() {
    Registry& r = Registry::get();
    r.enumeration<LightType>("LightType", {{"Directional", 0}, {"Point", 1}, {"Spot", 2}});
    r.add<Light>("Light", &Light::describe);
}

}  // namespace lifesim
