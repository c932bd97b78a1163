/*
 * Checks asset names against per-kind lookup callbacks while JSON is read, and creates objects
 * from named templates. Callers of register_asset_catalogue supply the callbacks; read_asset_name
 * asks asset_exists, which also returns near matches for the error text. Template names bypass
 * that table: the read context checks them on reading, and get() rejects an empty one on
 * instantiation. JSON null clears a reference, and an empty string is accepted without a lookup.
 */
#include "engine/assets.h"

#include <map>

#include "engine/engine.h"

namespace lifesim {

namespace {
struct Catalogue {
    std::function<bool(std::string_view)> exists;
    std::function<std::vector<std::string>()> names;
};
// Built on first use, so registration works even during static initialisation. std::less<> lets
// find take a string_view without building a string.
std::map<std::string, Catalogue, std::less<>>& catalogues() {
    static std::map<std::string, Catalogue, std::less<>> c;
    return c;
}
}  // namespace

const std::string& TemplateRef::get() const {
    if (name.empty()) throw_missing_reference(field, false);
    return name;
}

GameObject* instantiate(const TemplateRef& t, Vec3 position, Quat rotation, GameObject* parent) {
    return engine().scenes().instantiate_template(t.get(), position, rotation, parent);
}

void register_asset_catalogue(std::string kind, std::function<bool(std::string_view)> exists,
                              std::function<std::vector<std::string>()> names) {
    catalogues()[std::move(kind)] = {std::move(exists), std::move(names)};
}

// A kind with no catalogue accepts every name, so checks made before registration pass. `near` may
// be null and is written only when the lookup fails.
bool asset_exists(std::string_view kind, std::string_view name, std::vector<std::string>* near) {
    auto it = catalogues().find(kind);
    if (it == catalogues().end()) return true;
    if (it->second.exists(name)) return true;
    if (near) *near = closest_names(name, it->second.names());
    return false;
}

void read_asset_name(const char* kind, std::string& out, const JsonView& j, ReadContext& c) {
    if (j.is_null()) {
        out.clear();
        return;
    }
    if (!j.is_string()) return c.fail(std::string("a ") + kind + " name (or null for none)", j);
    std::string_view n = j.as_string();
    std::vector<std::string> near;
    if (!n.empty() && !asset_exists(kind, n, &near)) {
        std::string hint;
        // For near names A and B this builds `; did you mean "A", "B`, and the next statement
        // closes the quote.
        for (auto& x : near) hint += (hint.empty() ? "; did you mean \"" : "\", \"") + x;
        if (!hint.empty()) hint += "\"?";
        // Scene materials are defined while the file is read, so their library must come first.
        if (std::string_view(kind) == "material")
            hint +=
                " (a material a scene defines must come earlier in the file: place its MaterialLibrary, "
                "such as the \"Palette\" template, before the objects that name it)";
        return c.fail_message("unknown " + std::string(kind) + " \"" + std::string(n) + "\"" + hint);
    }
    out.assign(n);
}

void Codec<TemplateRef>::read(TemplateRef& v, const JsonView& j, ReadContext& c) {
    if (j.is_null()) {
        v.name.clear();
        return;
    }
    if (!j.is_string()) return c.fail("a template name (or null for none)", j);
    std::string_view n = j.as_string();
    if (!n.empty() && !c.template_exists(n)) return c.fail_message("unknown template \"" + std::string(n) + "\"");
    v.name.assign(n);
}

}  // namespace lifesim
