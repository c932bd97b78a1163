/*
 * Holds the shared state behind materials, mesh renderers and the sky: a table of named materials,
 * a list of the enabled renderers and one current sky. Materials enter the table through
 * define_material, which the codec calls for an error-free list, a MaterialLibrary calls when it
 * awakes and the registration calls for "Default". A renderer keeps only a material name and looks
 * it up at each query, so it follows a redefinition, while the sky is a copy of colours taken when
 * it was set. register_render_classes has to run before scene data that names these classes is
 * read.
 */
#include "engine/render_components.h"

#include <cmath>

#include <algorithm>
#include <map>
#include <memory>

#include "engine/game_object.h"
#include "engine/log.h"
#include "engine/registry.h"

namespace lifesim {

// ---------------------------------------------------------------------------------------------
// Materials
// ---------------------------------------------------------------------------------------------

namespace {
// unique_ptr keeps each material at one address for the whole run; redefinition assigns in place.
std::map<std::string, std::unique_ptr<Material>, std::less<>>& materials() {
    static std::map<std::string, std::unique_ptr<Material>, std::less<>> m;
    return m;
}
}  // namespace

// The returned reference stays valid and shows later redefinitions of the same name. For an empty
// name it is a shared default material outside the table, which find_material cannot reach.
const Material& define_material(const Material& m) {
    if (m.name.empty()) {
        static Material scratch;
        log::warning("define_material: a material needs a name (ignored)");
        return scratch;
    }
    auto& all = materials();
    auto it = all.find(m.name);
    if (it != all.end()) {
        *it->second = m;
        return *it->second;
    }
    return *all.emplace(m.name, std::make_unique<Material>(m)).first->second;
}

const Material* find_material(std::string_view name) {
    auto& all = materials();
    auto it = all.find(name);
    return it == all.end() ? nullptr : it->second.get();
}

// Walking the map by key gives the names in sorted order.
std::vector<std::string> material_names() {
    std::vector<std::string> names;
    for (auto& [n, m] : materials()) names.push_back(n);
    return names;
}

void Codec<MaterialDefinitions>::read(MaterialDefinitions& v, const JsonView& j, ReadContext& c) {
    // The context may already hold errors from earlier in the file, so only a rise in the count
    // blocks the definitions: 3 before and 3 after still defines, 3 and then 4 does not.
    const size_t before = c.error_count();
    Codec<std::vector<Material>>::read(v.items, j, c);
    for (size_t i = 0; i < v.items.size(); ++i)
        if (v.items[i].name.empty()) {
            ReadContext::Scope s(c, i);
            c.fail_message("a material needs a \"name\"");
        }
    // Defined only when the whole list is good, so that a refused file leaves no half definitions.
    if (c.error_count() != before) return;
    // When a name occurs twice in the list, the later entry wins.
    for (const Material& m : v.items) define_material(m);
}

nlohmann::json Codec<MaterialDefinitions>::write(const MaterialDefinitions& v) {
    return Codec<std::vector<Material>>::write(v.items);
}

// Defines the entries again even if the codec already did, so the library that awakes last decides
// a shared name. Nameless entries are skipped here without define_material's warning.
void MaterialLibrary::awake() {
    for (const Material& m : materials.items)
        if (!m.name.empty()) define_material(m);
}

void MaterialLibrary::describe(ClassBuilder<MaterialLibrary>& c) {
    c.field("materials", &MaterialLibrary::materials);
}

// ---------------------------------------------------------------------------------------------
// Mesh renderers
// ---------------------------------------------------------------------------------------------

namespace {
// The pointers own nothing; each renderer must take itself out before it dies.
std::vector<MeshRenderer*>& live_renderers() {
    static std::vector<MeshRenderer*> v;
    return v;
}
}  // namespace

// An empty name is accepted and clears the material. An unknown one leaves the current name in
// place and returns false.
bool MeshRenderer::set_material(std::string_view name) {
    if (!name.empty() && !find_material(name)) {
        log::warning("MeshRenderer on \"" + game_object().path() + "\": material \"" + std::string(name) +
                     "\" does not exist (the renderer keeps \"" + material.name + "\")");
        return false;
    }
    material.name.assign(name);
    return true;
}

const Material* MeshRenderer::material_asset() const {
    return material.empty() ? nullptr : find_material(material.name);
}

// The renderer's own colour wins when overrideColor is set, then the material's; with no material,
// or a name not in the table, the result is opaque white.
Color MeshRenderer::effective_color() const {
    if (overrideColor) return color;
    const Material* m = material_asset();
    return m ? m->color : Color{1, 1, 1, 1};
}

// The span views the list itself, so enabling or disabling a renderer while walking it invalidates
// the walk.
std::span<MeshRenderer* const> MeshRenderer::live() { return live_renderers(); }

void MeshRenderer::on_enable() {
    live_renderers().push_back(this);
    listed_ = true;
}

void MeshRenderer::on_disable() {
    // The flag lets this run twice, on disabling and again from the destructor, without a second
    // search of the list.
    if (listed_) std::erase(live_renderers(), this);
    listed_ = false;
}

MeshRenderer::~MeshRenderer() { on_disable(); }

// These strings are the keys looked up in a component's "fields" object, so renaming one makes
// files that use it fail to load.
void MeshRenderer::describe(ClassBuilder<MeshRenderer>& c) {
    c.field("mesh", &MeshRenderer::mesh)
        .field("material", &MeshRenderer::material)
        .field("overrideColor", &MeshRenderer::overrideColor)
        .field("color", &MeshRenderer::color)
        .op("SetMaterial", &MeshRenderer::op_set_material);
}

// ---------------------------------------------------------------------------------------------
// Sky
// ---------------------------------------------------------------------------------------------

namespace {
Sky& current_sky() {
    static Sky s;
    return s;
}
}  // namespace

Sky Sky::from_material(const Material& m) {
    return m.gradient ? vertical_gradient(m.topColor, m.bottomColor) : solid(m.color);
}

Color Sky::at(float height) const {
    if (mode == SkyMode::Solid) return color;
    // Weighted sum rather than bottom + (top - bottom) * t, so that the ends are exactly the colours.
    const float t = clamp01(height), u = 1 - t;
    // With bottom.r 0.2, top.r 0.6 and height 0.25, red is 0.2 * 0.75 + 0.6 * 0.25 = 0.3. Heights
    // beyond 0 to 1 give the end colours.
    return {bottom.r * u + top.r * t, bottom.g * u + top.g * t, bottom.b * u + top.b * t,
            bottom.a * u + top.a * t};
}

const Sky& sky() { return current_sky(); }
void set_sky(const Sky& s) { current_sky() = s; }

bool set_sky_material(std::string_view name) {
    const Material* m = find_material(name);
    if (!m) {
        log::warning("set_sky_material: material \"" + std::string(name) +
                     "\" does not exist (the sky stays)");
        return false;
    }
    set_sky(Sky::from_material(*m));
    return true;
}

void RenderSettings::set_sky_material(std::string_view name) {
    // The qualifier picks the free function; without it the member would call itself. The name is
    // stored only on success, so enabling again applies the last material that was found.
    if (lifesim::set_sky_material(name)) skyMaterial.name.assign(name);
}

// A named material takes precedence over the sky field. If that name is unknown, the current sky
// stays and the field is not used as a fallback.
void RenderSettings::on_enable() {
    if (!skyMaterial.empty())
        lifesim::set_sky_material(skyMaterial.name);
    else
        set_sky(sky);
}

void RenderSettings::describe(ClassBuilder<RenderSettings>& c) {
    c.field("sky", &RenderSettings::sky)
        .field("skyMaterial", &RenderSettings::skyMaterial)
        .op("SetSkyMaterial", &RenderSettings::op_set_sky_material);
}

// ---------------------------------------------------------------------------------------------
// Registration
// ---------------------------------------------------------------------------------------------

void register_render_classes() {
    auto& r = Registry::get();
    r.enumeration<MeshKind>(
        "MeshKind", {{"box", 0}, {"sphere", 1}, {"capsule", 2}, {"cylinder", 3}, {"plane", 4}, {"quad", 5}});
    r.enumeration<SkyMode>("SkyMode", {{"solid", 0}, {"gradient", 1}});
    r.record<Material>("Material", [](RecordBuilder<Material>& b) {
        b.field("name", &Material::name)
            .field("color", &Material::color)
            .field("mainTexture", &Material::mainTexture)
            .field("gradient", &Material::gradient)
            .field("topColor", &Material::topColor)
            .field("bottomColor", &Material::bottomColor);
    });
    r.record<Sky>("Sky", [](RecordBuilder<Sky>& b) {
        b.field("mode", &Sky::mode)
            .field("color", &Sky::color)
            .field("top", &Sky::top)
            .field("bottom", &Sky::bottom);
    });
    // A "Default" defined earlier is kept rather than overwritten.
    if (!find_material("Default")) {
        Material d;
        d.name = "Default";
        define_material(d);
    }
    register_asset_catalogue(
        MaterialAsset::kind, [](std::string_view n) { return find_material(n) != nullptr; },
        [] { return material_names(); });
    r.add<MaterialLibrary>("MaterialLibrary", &MaterialLibrary::describe);
    r.add<MeshRenderer>("MeshRenderer", &MeshRenderer::describe);
    r.add<RenderSettings>("RenderSettings", &RenderSettings::describe);
}

// Height is ignored: offsets of 3 in x and 4 in z give distance 5 whatever the y values.
// Visibility then rises linearly between the two limits, so a marker halfway between them gets
// 0.5.
float marker_visibility(Vec3 camera, Vec3 marker) {
    const float dx = camera.x - marker.x, dz = camera.z - marker.z;
    const float d = std::sqrt(dx * dx + dz * dz);
    const float t = (d - kMarkerHiddenWithin) / (kMarkerFullFrom - kMarkerHiddenWithin);
    return t <= 0 ? 0.0f : t >= 1 ? 1.0f : t;
}

}  // namespace lifesim
