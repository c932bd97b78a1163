// Sections: [Network] [Host] [Events] [Ad objects] [Placeholders]
#include "engine/ad_network.h"

#include <algorithm>

#include "engine/engine.h"
#include "engine/game_object.h"
#include "engine/log.h"
#include "engine/ui.h"
#include "engine/world.h"

#ifndef LIFESIM_AD_NETWORK_DEFAULT
// Used when the build defines no value of its own. The text goes through ad_network_from_name, so
// it has to be one of the names accepted there; anything else ends up as offline.
#define LIFESIM_AD_NETWORK_DEFAULT "offline"
#endif

namespace lifesim {

const char* const kNoNetworkMessage = "no network";

// =============================================================================================
// [Network]
// =============================================================================================

namespace {
// Read by start_load() at the moment of a request, so a change made through set_ad_network()
// affects later loads and not the ones already waiting for an answer.
AdNetworkKind g_kind = default_ad_network();

// Above the screen fader (32767): an open ad must stay visible and closable whatever the game shows.
constexpr int32_t kAdLayerOrder = 40000;
constexpr float kBannerHeight = 50;  // canvas units
}  // namespace

AdNetworkKind default_ad_network() {
    return ad_network_from_name(LIFESIM_AD_NETWORK_DEFAULT).value_or(AdNetworkKind::offline);
}
void set_ad_network(AdNetworkKind kind) { g_kind = kind; }
AdNetworkKind ad_network() { return g_kind; }

// Any kind other than test reads as "offline". The two names match those parsed by
// ad_network_from_name, so a name written out can be read back.
const char* ad_network_name(AdNetworkKind kind) { return kind == AdNetworkKind::test ? "test" : "offline"; }

// The match is exact and case-sensitive: "Test" or an empty name gives nullopt, and the caller
// picks the fallback.
std::optional<AdNetworkKind> ad_network_from_name(std::string_view name) {
    if (name == "offline") return AdNetworkKind::offline;
    if (name == "test") return AdNetworkKind::test;
    return std::nullopt;
}

const char* ad_state_name(AdState s) {
    switch (s) {
        case AdState::not_requested: return "not requested";
        case AdState::loading: return "loading";
        case AdState::loaded: return "loaded";
        case AdState::shown: return "shown";
        case AdState::failed: return "failed";
    }
    // Reached only by a value outside the enumerators. The switch has no default label, which lets
    // compilers warn when a new state is added without a name.
    return "?";
}

// =============================================================================================
// [Host]
// =============================================================================================

// The network's state in the running engine, on a persistent root object "AdNetwork" that is also
// the layer the test network draws its ads on. Created on first use.
class AdNetworkHost : public Behaviour {
public:
    static AdNetworkHost& get();
    // Unlike get(), this does not create the host, so plain queries leave the scene as it is. The
    // result is null before first use and after the host object is gone.
    static AdNetworkHost* find() { return host_.try_get(); }

    // Runs `fn` in the first frame step at least `seconds` of unscaled time from now.
    void after(float seconds, std::function<void()> fn) {
        pending_.push_back({engine().time().unscaled_time + double(seconds), order_++, std::move(fn)});
    }
    void update() override;

    void answer(const std::shared_ptr<AdObject>& ad, AdNetworkKind network);
    void show(const std::shared_ptr<AdObject>& ad);
    void close(const AdObject* ad);

    std::string app_id;
    // Created by the first RewardBasedVideoAd::instance() call and handed out again by the later
    // ones.
    std::shared_ptr<RewardBasedVideoAd> video;
    std::vector<std::shared_ptr<AdObject>> banners;  // on screen, never taken down
    struct Open {
        // This reference keeps a shown ad alive until close(), even if the game has dropped its
        // own pointer.
        std::shared_ptr<AdObject> ad;
        Ref<GameObject> panel;
    };
    // Full-screen ads now showing, in the order they were shown. Banners are kept apart because
    // they have no close button.
    std::vector<Open> open;

private:
    struct Pending {
        double due;
        // Running number from after(), used to break ties between equal due times.
        uint64_t order;
        std::function<void()> fn;
    };
    // Raises the event from a later update() instead of inside the current call, so handlers do
    // not run in the middle of show(), close() or a button click.
    void raise_later(const std::shared_ptr<AdObject>& ad, AdEvent AdObject::*event, const char* what);
    void put_up_banner(AdObject& ad);
    GameObject& put_up_placeholder(const std::shared_ptr<AdObject>& ad);

    static inline Ref<AdNetworkHost> host_;
    std::vector<Pending> pending_;
    std::vector<Pending> due_;  // reused every frame: no allocation while nothing is due
    uint64_t order_ = 0;
};

AdNetworkHost& AdNetworkHost::get() {
    if (AdNetworkHost* h = host_.try_get()) return *h;
    Registry::get().add<AdNetworkHost>("AdNetworkHost");
    GameObject& o = world().create("AdNetwork");
    o.set_persistent(true);
    Canvas& layer = o.add_component<Canvas>();
    layer.sortingOrder = kAdLayerOrder;
    AdNetworkHost& h = o.add_component<AdNetworkHost>();
    // Set once the component exists; from here on get() and find() return this host for as long as
    // the reference resolves.
    host_ = &h;
    return h;
}

// Due calls run in due order (ties in the order they were made); calls made by them wait for a
// later frame.
void AdNetworkHost::update() {
    if (pending_.empty()) return;
    const double now = engine().time().unscaled_time;
    due_.clear();
    // Calls still waiting move to the front and due ones to the back. With now = 5.0 and due times
    // 4.9, 5.2 and 5.0, 5.2 stays in pending_ while 4.9 and 5.0 move to due_.
    auto keep = std::stable_partition(pending_.begin(), pending_.end(), [now](const Pending& p) { return p.due > now; });
    std::move(keep, pending_.end(), std::back_inserter(due_));
    pending_.erase(keep, pending_.end());
    // std::sort does not keep equal elements in place, so the order number is needed to run calls
    // with the same due time first come, first served.
    std::sort(due_.begin(), due_.end(),
              [](const Pending& a, const Pending& b) { return a.due != b.due ? a.due < b.due : a.order < b.order; });
    // Running from due_ and not from pending_ matters: a call may use after(), which appends to
    // pending_ and could reallocate it during the loop.
    for (Pending& p : due_) p.fn();
    due_.clear();
}

void AdNetworkHost::raise_later(const std::shared_ptr<AdObject>& ad, AdEvent AdObject::*event, const char* what) {
    // The lambda holds a shared pointer, so the ad outlives the wait. A delay of 0 makes the call
    // due at the next update() that collects pending calls.
    after(0, [ad, event, what] { ((*ad).*event).raise(*ad, {}, what); });
}

void AdNetworkHost::answer(const std::shared_ptr<AdObject>& ad, AdNetworkKind network) {
    if (network == AdNetworkKind::offline) {
        // The state is set before the event is raised, so a handler that looks at the ad already
        // sees the failure and can start a new load from there.
        ad->state_ = AdState::failed;
        ad->on_failed_to_load.raise(*ad, {kNoNetworkMessage}, "ad failed-to-load handler");
        return;
    }
    ad->state_ = AdState::loaded;
    // A banner goes on screen as soon as it loads, before its loaded handlers run, so they already
    // find it counted in ad_screen(). Other kinds wait for start_show().
    if (ad->kind() == AdObject::Kind::banner) put_up_banner(*ad);
    ad->on_loaded.raise(*ad, {}, "ad loaded handler");
}

void AdNetworkHost::show(const std::shared_ptr<AdObject>& ad) {
    ad->state_ = AdState::shown;
    put_up_placeholder(ad);
    raise_later(ad, &AdObject::on_opening, "ad opening handler");
}

// Takes the panel down and schedules the closed event. An ad that is not in the open list is
// ignored, so a repeated close raises no second event. The ad's state is left alone.
void AdNetworkHost::close(const AdObject* ad) {
    auto it = std::find_if(open.begin(), open.end(), [ad](const Open& o) { return o.ad.get() == ad; });
    if (it == open.end()) return;
    // Copied before the erase below, which drops the list's reference and might otherwise destroy
    // the ad before its closed event is raised.
    std::shared_ptr<AdObject> closed = it->ad;
    if (GameObject* panel = it->panel.try_get()) {
        panel->set_active(false);  // gone at once; the objects go at the end of the frame
        world().destroy(panel);
    }
    open.erase(it);
    raise_later(closed, &AdObject::on_closed, "ad closed handler");
}

void initialize_ad_network(std::string_view app_id) { AdNetworkHost::get().app_id = std::string(app_id); }

std::string ad_network_app_id() {
    const AdNetworkHost* h = AdNetworkHost::find();
    return h ? h->app_id : std::string();
}

AdScreen ad_screen() {
    AdScreen s;
    if (const AdNetworkHost* h = AdNetworkHost::find()) {
        // The snapshot holds raw pointers and does not keep the ads alive, so use it at once
        // instead of storing it.
        for (const auto& o : h->open) s.open.push_back(o.ad.get());
        s.banners = int32_t(h->banners.size());
    }
    return s;
}

// =============================================================================================
// [Events]
// =============================================================================================

void AdEvent::add(Behaviour* owner, Fn fn) {
    // A handler with an owner is tied to that object's life through its handle. The separate flag
    // tells a handler added without an owner, which runs regardless, from one whose owner has been
    // destroyed.
    handlers_.push_back({owner ? owner->handle() : Handle{}, owner != nullptr, std::move(fn)});
}

void AdEvent::raise(AdObject& sender, const AdEventArgs& args, const char* what) {
    // The count is fixed up front, so handlers added during the raise wait for the next one: with
    // three handlers, a fourth added by the first is not called now. The second loop test covers a
    // list that shrinks meanwhile.
    const size_t n = handlers_.size();
    for (size_t i = 0; i < n && i < handlers_.size(); ++i) {
        const Handler& h = handlers_[i];
        Behaviour* owner = h.owned ? static_cast<Behaviour*>(object_table::lookup(h.owner)) : nullptr;
        if (h.owned && !owner) continue;
        // The copy keeps the running function intact if adding a handler reallocates the vector,
        // which would leave h dangling.
        Fn fn = h.fn;  // a handler may add handlers
        guarded_call(owner, what, [&] { fn(sender, args); });
    }
}

// =============================================================================================
// [Ad objects]
// =============================================================================================

void AdObject::start_load(const AdRequest& /*request*/) {
    AdNetworkHost& host = AdNetworkHost::get();
    state_ = AdState::loading;
    ++loads_;
    // Works only while a shared_ptr owns the ad, which is why the ad classes hand out instances
    // through create() or instance(). Capturing it keeps the ad alive until the answer.
    std::shared_ptr<AdObject> self = shared_from_this();
    // Taken now rather than when the answer is due, so switching networks during the delay does
    // not change the outcome of this request.
    const AdNetworkKind network = ad_network();
    host.after(kAdAnswerDelay, [self, network] { AdNetworkHost::get().answer(self, network); });
}

void AdObject::start_show() {
    // A show request before the load has been answered, or after it failed, is dropped without an
    // event.
    if (!is_loaded()) return;
    AdNetworkHost::get().show(shared_from_this());
}

std::shared_ptr<BannerView> BannerView::create(std::string unit_id, AdSize size, AdPosition position) {
    return std::shared_ptr<BannerView>(new BannerView(std::move(unit_id), size, position));
}

std::shared_ptr<InterstitialAd> InterstitialAd::create(std::string unit_id) {
    return std::shared_ptr<InterstitialAd>(new InterstitialAd(std::move(unit_id)));
}

std::shared_ptr<RewardBasedVideoAd> RewardBasedVideoAd::instance() {
    AdNetworkHost& host = AdNetworkHost::get();
    // One object serves every rewarded video, so its handlers stay attached from one load to the
    // next, while load_ad() replaces the unit id each time.
    if (!host.video) host.video = std::shared_ptr<RewardBasedVideoAd>(new RewardBasedVideoAd());
    return host.video;
}

void RewardBasedVideoAd::load_ad(const AdRequest& request, std::string unit_id) {
    set_unit_id(std::move(unit_id));
    start_load(request);
}

// =============================================================================================
// [Placeholders]
// =============================================================================================

namespace {

// Builds a child with a RectTransform. With both anchors equal, size is the widget's own size;
// with anchors spread apart, it is added to the stretched extent. The banner uses x anchors 0 and
// 1 with width 0 to span the screen.
GameObject& widget(GameObject& parent, const char* name, Vec2 anchor_min, Vec2 anchor_max, Vec2 pivot, Vec2 size,
                   Vec2 pos) {
    GameObject& o = world().create(name, &parent);
    auto& rt = o.add_component<RectTransform>();
    rt.anchorMin = anchor_min;
    rt.anchorMax = anchor_max;
    rt.pivot = pivot;
    rt.sizeDelta = size;
    rt.anchoredPosition = pos;
    return o;
}

Text& label(GameObject& parent, std::string text, int32_t size, Color color) {
    GameObject& o = world().create("Label", &parent);
    o.add_component<RectTransform>().stretch_to_parent();
    Text& t = o.add_component<Text>();
    t.text = std::move(text);
    t.fontSize = size;
    t.color = color;
    t.alignment = TextAnchor::MiddleCenter;
    // The text covers its whole parent, so it must not take clicks meant for the button face
    // behind it.
    t.raycastTarget = false;
    return t;
}

Button& button(GameObject& parent, const char* name, Vec2 anchor, Vec2 size, Vec2 pos, const char* text) {
    // One point serves as both anchors and the pivot, so pos is measured between matching corners.
    // Close uses {1, 1} with {-20, -20}, which puts its top right corner 20 units inside the
    // panel's.
    GameObject& o = widget(parent, name, anchor, anchor, anchor, size, pos);
    Image& face = o.add_component<Image>();
    face.set_sprite("button");
    Button& b = o.add_component<Button>();
    label(o, text, 28, {0.1f, 0.1f, 0.1f, 1});
    return b;
}

const char* placeholder_name(AdObject::Kind k) {
    return k == AdObject::Kind::rewarded_video ? "Rewarded video" : "Interstitial";
}

}  // namespace

// A strip across the top, the full screen width. It lets clicks through so that the game's own
// buttons under it stay usable while trying the test network.
void AdNetworkHost::put_up_banner(AdObject& ad) {
    // Each successful load of a banner comes through here, so this check keeps a reloaded banner
    // from getting a second strip.
    for (const auto& b : banners)
        if (b.get() == &ad) return;
    banners.push_back(ad.shared_from_this());
    GameObject& strip = widget(game_object(), "Banner", {0, 1}, {1, 1}, {0.5f, 1}, {0, kBannerHeight}, {0, 0});
    Image& bg = strip.add_component<Image>();
    bg.set_sprite("white");
    bg.color = {0.95f, 0.85f, 0.3f, 1};
    bg.raycastTarget = false;
    label(strip, "Test banner  " + ad.unit_id(), 22, {0.1f, 0.1f, 0.1f, 1});
}

// A full-screen panel that takes every click, with the ad's kind and unit, a close button (top
// right) and an open button (as if the player followed the ad out of the game).
GameObject& AdNetworkHost::put_up_placeholder(const std::shared_ptr<AdObject>& ad) {
    GameObject& panel = world().create(placeholder_name(ad->kind()), &game_object());
    panel.add_component<RectTransform>().stretch_to_parent();
    Image& bg = panel.add_component<Image>();
    bg.set_sprite("white");
    bg.color = {0.08f, 0.1f, 0.16f, 0.96f};
    GameObject& title = widget(panel, "Title", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {900, 160}, {0, 120});
    label(title, std::string("Test ") + (ad->kind() == AdObject::Kind::rewarded_video ? "rewarded video" : "interstitial") +
                     "\n" + ad->unit_id(),
          40, {1, 1, 1, 1});
    // Only compared with the pointers in the open list and not dereferenced, so the listener needs
    // no ownership of the ad.
    const AdObject* key = ad.get();
    button(panel, "Close", {1, 1}, {160, 70}, {-20, -20}, "Close")
        .onClick.add_listener(this, [this, key] { close(key); });
    // Weak, so that the button's listener does not keep the ad alive. Open raises the leaving
    // event and leaves the panel up; only Close takes it down.
    std::weak_ptr<AdObject> weak = ad;
    button(panel, "Open", {0.5f, 0.5f}, {260, 80}, {0, -80}, "Open")
        .onClick.add_listener(this, [this, weak] {
            if (auto a = weak.lock()) raise_later(a, &AdObject::on_leaving_application, "ad leaving-application handler");
        });
    open.push_back({ad, &panel});
    return panel;
}

}  // namespace lifesim
