// References to templates (prefabs) and to named assets (sprites, sound clips, materials).
//
// Both are names in scene data. A template reference must name a template file of the game. An
// asset reference must name an asset of its kind once a catalogue for that kind is registered (the
// front end and the built-in sprite set register theirs); before that any name is accepted.
// An empty reference is allowed in scene data; using it at run time raises MissingReference.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/math.h"
#include "engine/registry.h"

namespace lifesim {

class GameObject;

struct TemplateRef {
    std::string name;
    const char* field = nullptr;  // for error messages; set by the registry
    bool empty() const { return name.empty(); }
    // The template's name; throws MissingReference when empty.
    const std::string& get() const;
    friend bool operator==(const TemplateRef& a, const TemplateRef& b) { return a.name == b.name; }
};

// Creates an instance of `t` at a world pose under `parent` (nullptr = scene root). Throws
// MissingReference for an empty reference; returns nullptr (logged) when the template fails to build.
GameObject* instantiate(const TemplateRef& t, Vec3 position, Quat rotation, GameObject* parent = nullptr);

// Asset kinds; each names its catalogue.
struct SpriteAsset {
    static constexpr const char* kind = "sprite";
};
struct ClipAsset {
    static constexpr const char* kind = "clip";
};
struct MaterialAsset {
    static constexpr const char* kind = "material";
};

template <class Kind>
struct AssetRef {
    std::string name;
    const char* field = nullptr;
    bool empty() const { return name.empty(); }
    const std::string& get() const {
        if (name.empty()) throw_missing_reference(field, false);
        return name;
    }
    friend bool operator==(const AssetRef& a, const AssetRef& b) { return a.name == b.name; }
};
using SpriteRef = AssetRef<SpriteAsset>;
using ClipRef = AssetRef<ClipAsset>;
using MaterialRef = AssetRef<MaterialAsset>;

// Registers the names that are valid for an asset kind (replaces an earlier catalogue of the kind).
void register_asset_catalogue(std::string kind, std::function<bool(std::string_view)> exists,
                              std::function<std::vector<std::string>()> names);
// Checks `name` against the kind's catalogue; true when no catalogue is registered for the kind.
bool asset_exists(std::string_view kind, std::string_view name, std::vector<std::string>* near = nullptr);

void read_asset_name(const char* kind, std::string& out, const JsonView& j, ReadContext& c);

template <>
struct Codec<TemplateRef> {
    static std::string type_name() { return "template"; }
    static void read(TemplateRef& v, const JsonView& j, ReadContext& c);
    static nlohmann::json write(const TemplateRef& v) { return v.name.empty() ? nlohmann::json(nullptr) : nlohmann::json(v.name); }
    static void name(TemplateRef& v, const char* n) { v.field = n; }
};

template <class Kind>
struct Codec<AssetRef<Kind>> {
    static std::string type_name() { return std::string(Kind::kind); }
    static void read(AssetRef<Kind>& v, const JsonView& j, ReadContext& c) { read_asset_name(Kind::kind, v.name, j, c); }
    static nlohmann::json write(const AssetRef<Kind>& v) {
        return v.name.empty() ? nlohmann::json(nullptr) : nlohmann::json(v.name);
    }
    static void name(AssetRef<Kind>& v, const char* n) { v.field = n; }
};

}  // namespace lifesim
