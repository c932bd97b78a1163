// The advertising network: banner views, interstitial ads and the shared rewarded-video object.
//
// Two networks stand behind this interface; which one answers is chosen once at start-up
// (set_ad_network, from the build setting LIFESIM_AD_NETWORK or the --ads flag):
//
//   offline  (the shipped default) answers every load with a failure whose message is
//            kNoNetworkMessage, kAdAnswerDelay seconds after the load. Nothing is ever shown.
//   test     answers every load with success kAdAnswerDelay seconds after it. A loaded banner is a
//            strip across the top of the screen; showing an interstitial or a rewarded video puts up
//            a full-screen placeholder ad with a close button (and an "open" button that raises the
//            leaving-application event, for trying that path). Closing it raises the closed event.
//
// Events (loaded, failed to load, opening, closed, leaving application) are queued and delivered on
// the main thread in the frame step of the network's own persistent object ("AdNetwork"), never
// inside the call that caused them. Delays are measured in unscaled time, so a paused game (time
// scale 0) still gets its answers; headless runs, with their fixed frame delta, are deterministic.
//
// Ownership: ad objects are shared; game code holds them in AdHandle fields. A pending answer keeps
// its ad object alive, and a banner once loaded stays on screen (the network keeps it) until the
// engine goes. A handler belongs to a behaviour (or to none): handlers of a destroyed behaviour are
// skipped, and each call is guarded like every engine entry point (a missing reference ends that
// handler, with one error line).
// The network's state lives in the running engine's world: a new engine starts afresh.
//
// Sections: [Network] [Requests and events] [Ad objects] [Handles]
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/handle.h"
#include "engine/registry.h"

namespace lifesim {

class Behaviour;

// =============================================================================================
// [Network]
// =============================================================================================

enum class AdNetworkKind : uint8_t { offline = 0, test = 1 };

// Seconds of unscaled time between a load and its answer, on both networks.
inline constexpr float kAdAnswerDelay = 1.0f;
// The failure message of every load on the offline network.
extern const char* const kNoNetworkMessage;

// The network that answers from now on (process-wide; loads already pending keep their answer).
void set_ad_network(AdNetworkKind kind);
AdNetworkKind ad_network();
// The build's default (LIFESIM_AD_NETWORK), which set_ad_network starts from.
AdNetworkKind default_ad_network();
// "offline" or "test"; from_name returns nothing for any other text.
const char* ad_network_name(AdNetworkKind kind);
std::optional<AdNetworkKind> ad_network_from_name(std::string_view name);

// Initialises the network for the application `app_id` (kept for ad_network_app_id(); neither network
// needs it to answer).
void initialize_ad_network(std::string_view app_id);
// The identifier of the last initialisation in the running engine ("" before any).
std::string ad_network_app_id();

// =============================================================================================
// [Requests and events]
// =============================================================================================

// What a load asks for. The game only ever sends the default request (no options).
struct AdRequest {
    static AdRequest default_request() { return {}; }
};

class AdObject;

// What an event carries: the network's error message for a failed load, else nothing.
struct AdEventArgs {
    std::string message;
};

// One event of an ad object. Handlers run in the order they were added.
class AdEvent {
public:
    using Fn = std::function<void(AdObject& sender, const AdEventArgs& args)>;

    // `owner` is the behaviour the handler belongs to (once it is destroyed the handler is skipped);
    // null for a handler that belongs to none.
    void add(Behaviour* owner, Fn fn);
    template <class B>
    void add(B* owner, void (B::*handler)(AdObject&, const AdEventArgs&)) {
        add(owner, [owner, handler](AdObject& s, const AdEventArgs& a) { (owner->*handler)(s, a); });
    }
    size_t handler_count() const { return handlers_.size(); }

    // Runs every handler whose owner is alive, each guarded (`what` names the event in error
    // lines). The network calls it when the event is due; handlers added meanwhile wait for the next.
    void raise(AdObject& sender, const AdEventArgs& args, const char* what);

private:
    struct Handler {
        Handle owner;
        bool owned;
        Fn fn;
    };
    std::vector<Handler> handlers_;
};

// =============================================================================================
// [Ad objects]
// =============================================================================================

// Per ad object: not requested, loading, loaded, shown, failed. Only `loaded` lets a show through.
enum class AdState : uint8_t { not_requested, loading, loaded, shown, failed };
// "not requested", "loading", "loaded", "shown", "failed".
const char* ad_state_name(AdState s);

enum class AdSize : uint8_t { SmartBanner };  // the full screen width; the network picks the height
enum class AdPosition : uint8_t { Top };

class AdObject : public std::enable_shared_from_this<AdObject> {
public:
    enum class Kind : uint8_t { banner, interstitial, rewarded_video };

    virtual ~AdObject() = default;
    AdObject(const AdObject&) = delete;
    AdObject& operator=(const AdObject&) = delete;

    Kind kind() const { return kind_; }
    const std::string& unit_id() const { return unit_id_; }
    AdState state() const { return state_; }
    bool is_loaded() const { return state_ == AdState::loaded; }
    // Loads so far (each one gets its own answer).
    int32_t load_count() const { return loads_; }

    AdEvent on_loaded;
    AdEvent on_failed_to_load;  // the args carry the network's message
    AdEvent on_opening;
    AdEvent on_closed;
    AdEvent on_leaving_application;

protected:
    AdObject(Kind kind, std::string unit_id) : kind_(kind), unit_id_(std::move(unit_id)) {}
    void set_unit_id(std::string id) { unit_id_ = std::move(id); }
    void start_load(const AdRequest& request);
    // Shows the ad when it is loaded (the test network's placeholder); otherwise does nothing.
    void start_show();

private:
    friend class AdNetworkHost;
    Kind kind_;
    std::string unit_id_;
    AdState state_ = AdState::not_requested;
    int32_t loads_ = 0;
};

// A banner: loading it shows it when the ad arrives; it is never hidden.
class BannerView final : public AdObject {
public:
    static std::shared_ptr<BannerView> create(std::string unit_id, AdSize size, AdPosition position);
    void load_ad(const AdRequest& request) { start_load(request); }
    AdSize size() const { return size_; }
    AdPosition position() const { return position_; }

private:
    BannerView(std::string unit_id, AdSize size, AdPosition position)
        : AdObject(Kind::banner, std::move(unit_id)), size_(size), position_(position) {}
    AdSize size_;
    AdPosition position_;
};

// A full-screen ad, shown at most once per load.
class InterstitialAd final : public AdObject {
public:
    static std::shared_ptr<InterstitialAd> create(std::string unit_id);
    void load_ad(const AdRequest& request) { start_load(request); }
    void show() { start_show(); }

private:
    explicit InterstitialAd(std::string unit_id) : AdObject(Kind::interstitial, std::move(unit_id)) {}
};

// The network's one rewarded-video object (per engine); each load names the ad unit. It has the
// same events as the other ads; the network never grants a reward.
class RewardBasedVideoAd final : public AdObject {
public:
    static std::shared_ptr<RewardBasedVideoAd> instance();
    void load_ad(const AdRequest& request, std::string unit_id);
    void show() { start_show(); }

private:
    friend class AdNetworkHost;
    RewardBasedVideoAd() : AdObject(Kind::rewarded_video, std::string()) {}
};

// =============================================================================================
// [Handles]
// =============================================================================================

// A behaviour's field holding an ad object. Using an empty handle (->, *, get()) throws
// MissingReference like an unassigned Ref, so a missing ad ends the operation, never the game.
template <class T>
class AdHandle {
public:
    AdHandle() = default;
    explicit AdHandle(const char* name) : name_(name) {}
    AdHandle& operator=(std::shared_ptr<T> p) {
        p_ = std::move(p);
        return *this;
    }
    T& get() const {
        if (!p_) throw_missing_reference(name_, false);
        return *p_;
    }
    T* operator->() const { return &get(); }
    T& operator*() const { return get(); }
    T* try_get() const noexcept { return p_.get(); }
    explicit operator bool() const noexcept { return p_ != nullptr; }
    const char* name() const { return name_; }
    void set_name(const char* n) { name_ = n; }

private:
    std::shared_ptr<T> p_;
    const char* name_ = nullptr;
};

// Run-time state only: written as the ad's state name (null while empty); scene files cannot set it.
template <class T>
struct Codec<AdHandle<T>> {
    static std::string type_name() { return "ad"; }
    static void read(AdHandle<T>&, const JsonView&, ReadContext& c) {
        c.fail_message("ad objects are made at run time and cannot be written in scene data");
    }
    static nlohmann::json write(const AdHandle<T>& v) {
        const T* p = v.try_get();
        return p ? nlohmann::json(ad_state_name(p->state())) : nlohmann::json(nullptr);
    }
    static void name(AdHandle<T>& v, const char* n) { v.set_name(n); }
};

// What the test network has on screen in the running engine, for tests: full-screen placeholders
// open now (oldest first) and banners shown.
struct AdScreen {
    std::vector<const AdObject*> open;
    int32_t banners = 0;
};
AdScreen ad_screen();

}  // namespace lifesim
