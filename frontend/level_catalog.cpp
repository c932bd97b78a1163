/*
 * Answers which level numbers have content by reading the level scene's JSON and keeping one flag
 * per level. Both public functions go through catalog(), which reads on first use and again only
 * when the data folder changes. A failed read leaves the list unknown, and then neither function
 * holds a level back for lack of content.
 */
#include "frontend/level_catalog.h"

#include <limits>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/json_view.h"
#include "engine/log.h"
#include "engine/scene_manager.h"

#include "core/scene_names.h"

namespace lifesim::level_catalog {

namespace {

struct Catalog {
    std::string data_dir;   // the folder it was read from
    bool known = false;     // false: the list could not be read, nothing is refused
    std::vector<bool> has;  // has[n - 1]: level n has an entry
};

// The first `lvl` component that follows the selected level (not its own key) in the objects of
// `objects` and below: its `lvls` list.
bool find_level_list(const JsonView& objects, std::vector<bool>& has) {
    std::vector<JsonView> list, comps, entries;
    objects.elements(list);
    for (const JsonView& obj : list) {
        if (!obj.is_object()) continue;
        // An object's own components are searched before its children, so the walk is depth first
        // and the first matching list wins.
        if (auto c = obj.find("components"); c && c->is_array()) {
            comps.clear();
            c->elements(comps);
            for (const JsonView& comp : comps) {
                if (!comp.is_object()) continue;
                auto type = comp.find("type");
                if (!type || !type->is_string() || type->as_string() != "lvl") continue;
                auto fields = comp.find("fields");
                if (!fields || !fields->is_object()) continue;
                // Only a boolean true skips the component; a missing or non-boolean UseMyKey
                // counts as following the selected level.
                if (auto own = fields->find("UseMyKey");
                    own && own->kind() == JsonView::Kind::boolean && own->as_bool())
                    continue;
                auto lvls = fields->find("lvls");
                if (!lvls || !lvls->is_array()) continue;
                entries.clear();
                lvls->elements(entries);
                // Empty and non-string entries still push false, which keeps position and level
                // number in step: a name, an empty string and a name give true, false, true, so
                // level 2 is refused and level 3 is offered.
                for (const JsonView& e : entries) has.push_back(e.is_string() && !e.as_string().empty());
                // An empty list also counts as found: the catalog is then known, no level is
                // playable and highest_playable() gives 0.
                return true;
            }
        }
        if (auto children = obj.find("children"); children && children->is_array())
            if (find_level_list(*children, has)) return true;
    }
    return false;
}

const Catalog& catalog() {
    static Catalog cached;
    SceneManager& scenes = engine().scenes();
    const std::string dir = scenes.data_dir().string();
    if (cached.data_dir == dir && !dir.empty()) return cached;
    // The folder is stored before reading, so a failed read is remembered too and its warning is
    // not repeated on each call.
    cached = Catalog{dir, false, {}};
    JsonDocument doc;
    std::string error;
    if (!scenes.read_scene_json(kLevelScene, doc, error)) {
        log::warning("level list unknown, every level is offered: " + error);
        return cached;
    }
    std::optional<JsonView> objects = doc.root().find("objects");
    if (!objects || !objects->is_array() || !find_level_list(*objects, cached.has)) {
        log::warning(std::string("level list unknown, every level is offered: ") + kLevelScene +
                     " names no level content list");
        cached.has.clear();
        return cached;
    }
    cached.known = true;
    return cached;
}

}  // namespace

bool is_playable(int32_t level) {
    if (level < 1) return false;
    const Catalog& c = catalog();
    if (!c.known) return true;
    // The size test must come first, as it guards the index: with three entries, level 3 reads
    // has[2] and level 4 stops at the test.
    return size_t(level) <= c.has.size() && c.has[size_t(level) - 1];
}

int32_t highest_playable() {
    const Catalog& c = catalog();
    if (!c.known) return std::numeric_limits<int32_t>::max();
    // Counting down skips gaps at the end: true, false, true, false gives 3. Using n - 1 as the
    // index lets the unsigned counter stop at 0 without wrapping.
    for (size_t n = c.has.size(); n > 0; --n)
        if (c.has[n - 1]) return int32_t(n);
    return 0;
}

}  // namespace lifesim::level_catalog
