// Lights the window's renderer shades the world with. A scene without a live directional light is
// lit by a default sun (a soft white light from above with a fixed ambient share); a directional
// light replaces it, so a night scene switches a dim, bluish one on and the day's off. Point lights
// (a lamp) and spot lights (a torch: a cone along the object's forward axis) add to it, up to
// `kMaxPointLights` and `kMaxSpotLights` of each, the first that became live.
//
// Lights are plain data with a live list: headless runs keep them and pay nothing for them.
#pragma once

#include <cstdint>
#include <span>

#include "engine/behaviour.h"
#include "engine/math.h"

namespace lifesim {

enum class LightType : int32_t { Directional = 0, Point = 1, Spot = 2 };

inline constexpr int kMaxPointLights = 4;
inline constexpr int kMaxSpotLights = 4;

class Light : public Behaviour {
public:
    LightType type = LightType::Directional;
    Color color{1, 1, 1, 1};
    float intensity = 1;                    // multiplies the colour
    float range = 10;                       // point and spot: metres at which the light has faded out
    float spotAngle = 40;                   // spot: the full angle of the cone, degrees
    Color ambient{0.45f, 0.45f, 0.45f, 1};  // directional: the light every surface gets

    // Every enabled light on an active object, in the order they became live.
    static std::span<Light* const> live();
    // The first live light of that type, or nullptr.
    static const Light* first_live(LightType t);

    void on_enable() override;
    void on_disable() override;
    ~Light() override;

    static void describe(ClassBuilder<Light>& c);

private:
    bool listed_ = false;
};

// Registers LightType and Light with the class registry.
void register_light_classes();

}  // namespace lifesim
