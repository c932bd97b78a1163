// What the front end draws besides the interface: materials, mesh renderers and the sky.
//
// Materials are named assets (MaterialRef in scene data). They are defined by code
// (define_material) or by a MaterialLibrary component in a scene, whose definitions take effect
// as the scene file is read: put the library before the objects that name its materials. The
// "material" asset catalogue lists every defined material, so a scene naming an undefined one is
// refused when it loads. Definitions are global and stay for the whole run; defining a name again
// replaces its values in place.
//
// The sky is global too: a solid colour or a vertical gradient, set by the scene's RenderSettings
// (each time it becomes live) or by code at any time with set_sky / set_sky_material.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/assets.h"
#include "engine/behaviour.h"
#include "engine/math.h"

namespace lifesim {

// ============================================================================================
// Materials
// ============================================================================================

struct Material {
    std::string name;
    Color color{1, 1, 1, 1};
    SpriteRef mainTexture;  // a sprite name; empty = untextured
    // A vertical two-colour gradient (bottomColor at the bottom, topColor at the top) instead of
    // the flat colour; skies use it.
    bool gradient = false;
    Color topColor{1, 1, 1, 1};
    Color bottomColor{1, 1, 1, 1};
};

// Defines `m` under m.name (replacing the values of an earlier definition of that name) and
// returns the stored material. The reference stays valid for the whole run. An empty name is
// refused: a warning, and the returned reference is a scratch material.
const Material& define_material(const Material& m);
// The material of that name, or nullptr.
const Material* find_material(std::string_view name);
// Every defined material name, sorted.
std::vector<std::string> material_names();

// A list of material definitions in scene data. Reading it defines the materials at once (see
// above), so later parts of the same file can name them.
struct MaterialDefinitions {
    std::vector<Material> items;
};

// Scene form: an array of Material records. A definition without a name is an error.
template <>
struct Codec<MaterialDefinitions> {
    static std::string type_name() { return "array<Material>"; }
    static void read(MaterialDefinitions& v, const JsonView& j, ReadContext& c);
    static nlohmann::json write(const MaterialDefinitions& v);
};

// Defines its materials while the scene is read, and again when it wakes (copies and objects
// built by code).
class MaterialLibrary : public Behaviour {
public:
    MaterialDefinitions materials;
    void awake() override;
    static void describe(ClassBuilder<MaterialLibrary>& c);
};

// ============================================================================================
// Mesh renderers
// ============================================================================================

enum class MeshKind : int32_t { Box = 0, Sphere = 1, Capsule = 2, Cylinder = 3, Plane = 4, Quad = 5 };

// Draws a built-in mesh (unit size, centred on the object, scaled by its transform) with a
// material. The drawn colour is the override when set, else the material's colour, else white.
class MeshRenderer : public Behaviour {
public:
    MeshKind mesh = MeshKind::Box;
    MaterialRef material;
    bool overrideColor = false;
    Color color{1, 1, 1, 1};  // used when overrideColor

    // Assigns the material of that name (empty: none). An undefined name logs a warning and keeps
    // the current material; returns whether it was assigned.
    bool set_material(std::string_view name);
    bool set_material(const MaterialRef& m) { return set_material(std::string_view(m.name)); }
    // The assigned material, or nullptr when none (or its name is not defined).
    const Material* material_asset() const;
    void set_color(Color c) {
        color = c;
        overrideColor = true;
    }
    void clear_color_override() { overrideColor = false; }
    Color effective_color() const;

    // Every enabled renderer on an active object, in the order they became live (what the front end
    // draws). Valid until a renderer is enabled or disabled.
    static std::span<MeshRenderer* const> live();

    void on_enable() override;
    void on_disable() override;
    ~MeshRenderer() override;

    static void describe(ClassBuilder<MeshRenderer>& c);

private:
    void op_set_material(const std::string& n) { set_material(std::string_view(n)); }
    bool listed_ = false;
};

// ============================================================================================
// Sky
// ============================================================================================

enum class SkyMode : int32_t { Solid = 0, Gradient = 1 };

struct Sky {
    SkyMode mode = SkyMode::Gradient;
    Color color{0.5f, 0.7f, 0.95f, 1};  // Solid
    Color top{0.35f, 0.6f, 0.95f, 1};   // Gradient
    Color bottom{0.85f, 0.92f, 1.0f, 1};

    static Sky solid(Color c) { return {SkyMode::Solid, c, c, c}; }
    static Sky vertical_gradient(Color top, Color bottom) { return {SkyMode::Gradient, top, top, bottom}; }
    // A gradient material gives a gradient sky, any other material a solid one of its colour.
    static Sky from_material(const Material& m);
    // The colour at `height`, 0 = bottom of the view, 1 = top (clamped).
    Color at(float height) const;
    // Skies that draw the same: a solid sky's gradient colours do not matter, nor a gradient's colour.
    friend bool operator==(const Sky& a, const Sky& b) {
        if (a.mode != b.mode) return false;
        return a.mode == SkyMode::Solid ? a.color == b.color : a.top == b.top && a.bottom == b.bottom;
    }
};

// The current sky.
const Sky& sky();
void set_sky(const Sky& s);
// Sets the sky from a defined material; an undefined name logs a warning and keeps the sky.
bool set_sky_material(std::string_view name);

// The scene's sky: applied each time it becomes live. `skyMaterial`, when set, wins over `sky`.
class RenderSettings : public Behaviour {
public:
    Sky sky;
    MaterialRef skyMaterial;

    // Sets and applies a sky material (scene wiring: "SetSkyMaterial").
    void set_sky_material(std::string_view name);
    void on_enable() override;
    static void describe(ClassBuilder<RenderSettings>& c);

private:
    void op_set_sky_material(const std::string& n) { set_sky_material(std::string_view(n)); }
};

// Checkpoint markers (the glowing column drawn over objects tagged "CP", 2.4 m wide and 4 m high)
// fade out as the camera comes close, so that the view is never inside one: how much of the
// marker shows, 0 (camera within kMarkerHiddenWithin metres of its axis, on the ground plane) to 1
// (from kMarkerFullFrom metres on).
inline constexpr float kMarkerHiddenWithin = 2.0f, kMarkerFullFrom = 6.0f;
float marker_visibility(Vec3 camera, Vec3 marker);

// Registers materials (with the "material" catalogue), MeshRenderer, the sky records and
// RenderSettings with the class registry.
void register_render_classes();

}  // namespace lifesim
