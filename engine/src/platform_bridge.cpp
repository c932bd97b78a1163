// Sections: [Clipboard] [Platform objects] [Records and notice]
#include "engine/platform_bridge.h"

#include "engine/engine.h"
#include "engine/game_object.h"
#include "engine/log.h"
#include "engine/ui.h"
#include "engine/world.h"

namespace lifesim {

namespace {

constexpr std::string_view kIntentClass = "android.content.Intent";
constexpr std::string_view kActivityClass = "android.app.Activity";
constexpr std::string_view kActionSend = "android.intent.action.SEND";
constexpr std::string_view kExtraText = "android.intent.extra.TEXT";

// Both views point at string literals, which live for the whole program, so the table can be
// constexpr and never dangles.
struct StaticField {
    std::string_view name;
    std::string_view value;
};
// get_static scans this table by name, so a new Intent constant needs only a new row here.
constexpr StaticField kIntentFields[] = {
    {"ACTION_SEND", kActionSend},
    {"EXTRA_SUBJECT", "android.intent.extra.SUBJECT"},
    {"EXTRA_TEXT", kExtraText},
};

constexpr float kCopiedNoticeSeconds = 2;
// Above the ads' layer: the notice answers the player's own press.
constexpr int32_t kNoticeLayerOrder = 40001;

std::string quote_name(std::string_view s) { return "\"" + std::string(s) + "\""; }

}  // namespace

// =============================================================================================
// [Clipboard]
// =============================================================================================

namespace {
// Not owned. Null means clipboard() falls back to the in-memory one.
Clipboard* g_clipboard = nullptr;
}

MemoryClipboard& memory_clipboard() {
    static MemoryClipboard c;
    return c;
}
// Passing null goes back to the in-memory clipboard. A clipboard set here must outlive its use,
// because only the pointer is kept.
void set_clipboard(Clipboard* c) { g_clipboard = c; }
Clipboard& clipboard() { return g_clipboard ? *g_clipboard : memory_clipboard(); }

// =============================================================================================
// [Platform objects]
// =============================================================================================

namespace {
// Built on first use. started_intents() hands out a span straight into this vector, so a later
// startActivity can reallocate it and leave an older span dangling.
std::vector<StartedIntent>& records() {
    static std::vector<StartedIntent> r;
    return r;
}

// Returns the first match, or an empty string when the key is absent, so callers can't tell a
// missing extra from one stored empty.
std::string extra_of(const std::vector<std::pair<std::string, std::string>>& extras, std::string_view key) {
    for (const auto& [k, v] : extras)
        if (k == key) return v;
    return {};
}

// Stands in for sharing: a SEND intent whose text extra is "abc" puts "abc" on the clipboard and
// shows the notice for 2 seconds.
void start_activity(const PlatformObject& intent) {
    // Recorded before the checks below, so intents with another action or no text still appear in
    // started_intents().
    records().push_back({intent.action(), intent.type(), intent.extras()});
    if (intent.action() != kActionSend) return;
    const std::string body = intent.extra(kExtraText);
    if (body.empty()) return;
    clipboard().set_text(body);
    show_platform_notice("link copied", kCopiedNoticeSeconds);
}
}  // namespace

// The activity class is not known here. current_activity() builds its object directly, without
// going through create(), so it logs no warning.
bool PlatformClass::known() const { return name_ == kIntentClass; }

// A wrong class and a wrong field end the same way: a warning and an empty string.
std::string PlatformClass::get_static(std::string_view field) const {
    if (name_ == kIntentClass)
        for (const StaticField& f : kIntentFields)
            if (f.name == field) return std::string(f.value);
    log::warning("platform bridge: no static field " + quote_name(field) + " on class " + quote_name(name_));
    return {};
}

// An unknown class still yields a usable, non-null object. Calls on it match no branch in call()
// and only log a warning.
std::shared_ptr<PlatformObject> PlatformObject::create(const PlatformClass& cls) {
    if (!cls.known()) log::warning("platform bridge: unknown class " + quote_name(cls.name()));
    return std::make_shared<PlatformObject>(cls.name());
}

std::string PlatformObject::extra(std::string_view key) const { return extra_of(extras_, key); }
std::string StartedIntent::extra(std::string_view key) const { return extra_of(extras, key); }

// Dispatches on class, method name, exact argument count and argument kinds. Whatever doesn't
// match all four reaches the warning at the end and changes nothing.
void PlatformObject::call(std::string_view method, std::initializer_list<PlatformValue> args) {
    const std::vector<PlatformValue> a(args);
    // Null when the index is out of range or the argument isn't a string, so one test covers both.
    // The pointer reaches into the local copy of the arguments and is good only during this call.
    auto text = [&](size_t i) { return i < a.size() ? std::get_if<std::string>(&a[i]) : nullptr; };
    auto object = [&](size_t i) {
        auto* p = i < a.size() ? std::get_if<std::shared_ptr<PlatformObject>>(&a[i]) : nullptr;
        // Two checks are needed: the argument may be of another kind, or it may be a null
        // shared_ptr.
        return p && *p ? p->get() : nullptr;
    };
    if (class_name_ == kIntentClass) {
        if (method == "setAction" && a.size() == 1 && text(0)) {
            action_ = *text(0);
            return;
        }
        if (method == "setType" && a.size() == 1 && text(0)) {
            type_ = *text(0);
            return;
        }
        // A repeated key is overwritten in place, which keeps keys unique for extra_of. Putting
        // "a" as "1" and then as "2" leaves the single pair "a", "2".
        if (method == "putExtra" && a.size() == 2 && text(0) && text(1)) {
            for (auto& [k, v] : extras_)
                if (k == *text(0)) {
                    v = *text(1);
                    return;
                }
            extras_.emplace_back(*text(0), *text(1));
            return;
        }
    } else if (class_name_ == kActivityClass) {
        const PlatformObject* intent = object(0);
        if (method == "startActivity" && a.size() == 1 && intent && intent->class_name() == kIntentClass) {
            start_activity(*intent);
            return;
        }
    }
    log::warning("platform bridge: " + class_name_ + " has no method " + quote_name(method) + " taking " +
                 std::to_string(a.size()) + (a.size() == 1 ? " argument" : " arguments") + " of those kinds");
}

// Every caller shares the same activity object, created on the first call.
std::shared_ptr<PlatformObject> current_activity() {
    static const std::shared_ptr<PlatformObject> activity = std::make_shared<PlatformObject>(std::string(kActivityClass));
    return activity;
}

// =============================================================================================
// [Records and notice]
// =============================================================================================

std::span<const StartedIntent> started_intents() { return records(); }
void clear_started_intents() { records().clear(); }

namespace {

// The notice layer: a persistent root canvas with one label, hidden when its time is up.
class PlatformNoticeHost : public Behaviour {
public:
    static inline Ref<PlatformNoticeHost> host;
    Ref<GameObject> box;
    Ref<Text> label;
    double until = 0;  // unscaled time

    // The active check means set_active(false) runs once per showing, not on every update after
    // the deadline.
    void update() override {
        GameObject* b = box.try_get();
        if (b && b->active_self() && engine().time().unscaled_time >= until) b->set_active(false);
    }
};

// Builds the layer on first use, and again if the stored reference no longer resolves.
PlatformNoticeHost& notice_host() {
    if (PlatformNoticeHost* h = PlatformNoticeHost::host.try_get()) return *h;
    Registry::get().add<PlatformNoticeHost>("PlatformNoticeHost");
    World& w = world();
    GameObject& o = w.create("PlatformNotice");
    o.set_persistent(true);
    o.add_component<Canvas>().sortingOrder = kNoticeLayerOrder;
    // The box is a child of the object that carries the host component, so hiding the box does not
    // deactivate the host that times it.
    GameObject& box = w.create("Notice", &o);
    auto& rt = box.add_component<RectTransform>();
    // Anchors and pivot all sit at the bottom centre, so the 70-high box spans 60 to 130 units
    // above the bottom edge.
    rt.anchorMin = rt.anchorMax = {0.5f, 0};
    rt.pivot = {0.5f, 0};
    rt.sizeDelta = {520, 70};
    rt.anchoredPosition = {0, 60};
    Image& bg = box.add_component<Image>();
    bg.set_sprite("button");
    bg.color = {0.1f, 0.1f, 0.1f, 0.85f};
    // Neither the background nor the label is a raycast target, so the notice doesn't take presses
    // meant for the UI beneath it.
    bg.raycastTarget = false;
    GameObject& text = w.create("Label", &box);
    text.add_component<RectTransform>().stretch_to_parent();
    Text& t = text.add_component<Text>();
    t.fontSize = 28;
    t.color = {1, 1, 1, 1};
    t.alignment = TextAnchor::MiddleCenter;
    t.raycastTarget = false;
    box.set_active(false);
    PlatformNoticeHost& h = o.add_component<PlatformNoticeHost>();
    h.box = &box;
    h.label = &t;
    PlatformNoticeHost::host = &h;
    return h;
}

}  // namespace

// There is no queue: a new notice replaces the text and restarts the time. Shown at 10 for 2
// seconds it ends at 12; shown again at 11, it ends at 13.
void show_platform_notice(std::string_view text, float seconds) {
    PlatformNoticeHost& h = notice_host();
    h.label->text.assign(text);
    h.until = engine().time().unscaled_time + double(seconds);
    h.box->set_active(true);
}

// Reads the stored host instead of calling notice_host(), so asking never creates the layer. A
// hidden notice reads as empty, although the label keeps its old text.
std::string platform_notice() {
    const PlatformNoticeHost* h = PlatformNoticeHost::host.try_get();
    if (!h) return {};
    const Text* t = h->label.try_get();
    return t && t->game_object().active_in_hierarchy() ? t->text : std::string();
}

// =============================================================================================
// [Links]
// =============================================================================================

namespace {
// Not owned. When null, open_url still records the address, shows the notice and returns true.
UrlOpener* g_url_opener = nullptr;
std::vector<std::string>& opened() {
    static std::vector<std::string> v;
    return v;
}
bool starts_with(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }
constexpr float kOpenNoticeSeconds = 2;
}  // namespace

void set_url_opener(UrlOpener* opener) { g_url_opener = opener; }

bool open_url(std::string_view url) {
    const bool allowed = starts_with(url, "https://") || starts_with(url, "http://") || starts_with(url, "market://");
    if (!allowed || url.find_first_of(" \t\r\n") != std::string_view::npos) {
        log::warning("open_url: refused " + quote_name(url) + " (only http, https and market links open)");
        return false;
    }
    // Stored before the opener runs, so opened_urls() also lists addresses the platform failed to
    // open, but not refused ones.
    opened().emplace_back(url);
    log::info("open_url: " + std::string(url));
    if (g_url_opener && !g_url_opener->open(std::string(url))) {
        log::warning("open_url: the platform could not open " + quote_name(url));
        return false;
    }
    show_platform_notice("Opening the store page", kOpenNoticeSeconds);
    return true;
}

// The span views the live list, so take it again after another open_url or a clear.
std::span<const std::string> opened_urls() { return opened(); }
void clear_opened_urls() { opened().clear(); }

}  // namespace lifesim
