/*
 * Turns trigger contacts and per-frame checks on driving levels into bar fills, drag changes and
 * win or fail reports. The parking pieces are the most closely linked: the outer zone raises a
 * flag, the inner spot reads it through a static instance and fills a bar in update(), and a
 * wrecked truck empties that same bar. Those instances are set in start(), so each must have
 * started before another behaviour reaches for it. The fuel gauge stands apart and works from the
 * distance its vehicle covers between frames.
 */
#include "activities/vehicle_tasks.h"

#include <cmath>

#include "core/game_manager.h"
#include "core/hud_popup_manager.h"
#include "core/level_manager.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "engine/registry.h"
#include "engine/text_form.h"
#include "engine/world.h"

namespace lifesim {

namespace {

constexpr const char* kPlayerTag = "Player";
constexpr const char* kPlayerVehicleTag = "PlayerVehicle";
constexpr const char* kCriminalTag = "criminal";
constexpr const char* kCrateTag = "crate";
constexpr const char* kRivalTag = "Rival";
constexpr const char* kLevelManagerTag = "LevelManager";

// Drag damps velocity over the following physics steps, so a vehicle given one of the high values
// slows down quickly instead of stopping dead.
constexpr float kHaltDrag = 10;
constexpr float kHardBrakeDrag = 20;
constexpr float kFreeDrag = 0;
constexpr float kReleasedDrag = 0.01f;

bool tagged(const Collider& c, const char* tag) { return c.game_object().compare_tag(tag); }

// The rigid body of the level's player object (the car or truck on a driving level).
Rigidbody& player_body() {
    // The body is looked up on each call, so it belongs to whatever LevelManager.Player refers to
    // at that moment. The string labels the reference with the place the body was looked for.
    Ref<Rigidbody> body{"Rigidbody on LevelManager.Player"};
    body = LevelManager::instance->Player->get_component<Rigidbody>();
    return body.get();
}

Rigidbody& body_of(const Ref<GameObject>& object, const char* what) {
    Ref<Rigidbody> body{what};
    body = object->get_component<Rigidbody>();
    return body.get();
}

}  // namespace

// =============================================================================================
// [Parking]
// =============================================================================================

void parkhere::start() { instance = this; }

void parkhere::on_trigger_stay(Collider& other) {
    if (!tagged(other, kPlayerTag)) return;
    greenimage->set_active(true);
    a = true;
}

// The tag is not tested here. If the player is still inside when something else leaves, the next
// stay callback sets the flag and the image again.
void parkhere::on_trigger_exit(Collider&) {
    a = false;
    greenimage->set_active(false);
}

void parkhere::describe(ClassBuilder<parkhere>& c) {
    c.field("a", &parkhere::a).field("greenimage", &parkhere::greenimage);
}

void parkhere1::start() {
    mask->set_fill_amount(0);
    isparked = false;
    instance = this;
}

void parkhere1::update() {
    if (mask->fill_amount() >= 1) lvlscuess();
    // The step scales with game time: 0.01 at normal speed, 0.005 at half speed and nothing at
    // time scale 0, so a frozen game holds the bar where it is.
    if (isparked) {
        // Per frame, not per second: the bar fills in a fixed number of frames.
        mask->set_fill_amount(mask->fillAmount + game_time().time_scale / 100);
    } else {
        mask->set_fill_amount(0);
    }
}

void parkhere1::on_trigger_stay(Collider& other) {
    if (!tagged(other, kPlayerTag)) return;
    grenimage->set_active(true);
    // The outer flag matters at this moment only. Once isparked is set it stays set, even if the
    // outer zone clears its flag, until a collider leaves this spot.
    if (parkhere::instance->a) {
        slider->set_active(true);
        isparked = true;
    }
}

// The next update() then empties the bar, so parking starts again from zero. The slider is not
// touched here; lvlscuess() is what hides it.
void parkhere1::on_trigger_exit(Collider&) {
    grenimage->set_active(false);
    isparked = false;
}

// Neither isparked nor the bar changes here, so update() calls this again on later frames.
// Repeating it sets the same drag and the same hidden slider.
void parkhere1::lvlscuess() {
    slider->set_active(false);
    player_body().drag = kHaltDrag;
    GameManager::Instance->onSuccess();
}

void parkhere1::describe(ClassBuilder<parkhere1>& c) {
    c.field("isparked", &parkhere1::isparked)
        .field("mask", &parkhere1::mask)
        .field("slider", &parkhere1::slider)
        .field("grenimage", &parkhere1::grenimage)
        .op("lvlscuess", &parkhere1::lvlscuess);
}

// =============================================================================================
// [Truck]
// =============================================================================================

void truckhealth::start() {
    // playerdetection lowers this truck's bar through the instance, so it has to be set before the
    // first obstacle is hit.
    instance = this;
    mask->set_fill_amount(1);
}

void truckhealth::update() {
    // An exact comparison with 0 works for hits of 0.5: from a full bar they give 0.5 and then 0,
    // and binary floats hold these values without rounding.
    if (mask->fill_amount() != 0) return;
    // Clearing the parking bar first keeps a nearly full bar from reporting success while the
    // truck is wrecked; a parked frame can then add just one small step.
    parkhere1::instance->mask->set_fill_amount(0);
    GameManager::Instance->onFail();
}

void truckhealth::playhrn(const std::string& clip) { hrn->play_one_shot(std::string_view(clip)); }

void truckhealth::describe(ClassBuilder<truckhealth>& c) {
    c.field("hrn", &truckhealth::hrn).field("mask", &truckhealth::mask).op("playhrn", &truckhealth::playhrn);
}

void truckload::on_trigger_enter(Collider& other) {
    if (!tagged(other, kCrateTag)) return;
    HUD_PopupManager& hud = HUD_PopupManager::Instance.get();
    // Hiding comes before showing, so nothing that onHideHUD() switches off can take the popup or
    // its canvas with it.
    hud.onHideHUD();
    hud.LevelFailPopup->set_active(true);
    hud.PopCanvas->set_enabled(true);
    body_of(car, "Rigidbody on truckload.car").drag = kHaltDrag;
}

void truckload::describe(ClassBuilder<truckload>& c) { c.field("car", &truckload::car); }

// =============================================================================================
// [Chase and race]
// =============================================================================================

void collisionchase::start() {
    // The time scale is global, so a value left over from a pause or slow motion would otherwise
    // carry into the chase.
    game_time().time_scale = 1;
    health = 100;
}

void collisionchase::on_trigger_enter(Collider& other) {
    if (!tagged(other, kCriminalTag)) return;
    health -= 20;
    slid->set_value(static_cast<float>(health));
    log::info(std::to_string(health));
    // Starting from 100, the entries leave 80, 60, 40, 20 and 0, so the fifth one wins. A
    // different start value or step must still land on 0 exactly.
    if (health != 0) return;
    Ref<GameManager> gm{"GameManager on collisionchase.levelupp"};
    gm = levelupp->get_component<GameManager>();
    gm->onSuccess();
    log::info("levelup");
}

void collisionchase::describe(ClassBuilder<collisionchase>& c) {
    c.field("health", &collisionchase::health)
        .field("slid", &collisionchase::slid)
        .field("levelupp", &collisionchase::levelupp);
}

void RaceDestination::start() {
    Ref<GameObject> holder{"object tagged \"LevelManager\""};
    holder = world().find_with_tag(kLevelManagerTag);
    // The lookup replaces whatever LM held before.
    LM = holder->get_component<LevelManager>();
}

void RaceDestination::on_trigger_enter(Collider& other) {
    log::info(other.game_object().name());
    // Other objects, the player's included, are logged and have no further effect here.
    if (tagged(other, kRivalTag)) LM->Failed();
}

void RaceDestination::describe(ClassBuilder<RaceDestination>& c) { c.field("LM", &RaceDestination::LM); }

// =============================================================================================
// [Brakes]
// =============================================================================================

void rigi::stop() { rb->drag = kHardBrakeDrag; }

void rigi::on_trigger_enter(Collider& other) {
    if (!tagged(other, kPlayerTag)) return;
    rb->drag = kHardBrakeDrag;
    log::info("jhsgdjh");
    // The sequence runs on its own after this callback returns. With entries at 0 and 0.6 s the
    // releases come at 1.0 and 1.6 s, so the second braking lasts just 0.4 s.
    start_sequence(release());
}

// Each entry has its own release; the body is looked up again after the wait.
Sequence rigi::release() {
    co_await seconds(1);
    rb->drag = kFreeDrag;
}

void rigi::describe(ClassBuilder<rigi>& c) { c.field("rb", &rigi::rb).op("stop", &rigi::stop); }

void carstop::start() { carrb = game_object().get_component<Rigidbody>(); }

void carstop::on_trigger_enter(Collider& other) {
    if (tagged(other, kPlayerTag)) carrb->drag = kHaltDrag;
}

void carstop::on_trigger_exit(Collider&) { carrb->drag = kFreeDrag; }

void carstop::describe(ClassBuilder<carstop>& c) { c.state("carrb", &carstop::carrb); }

void cardrag::on_trigger_enter(Collider& other) {
    if (tagged(other, kPlayerVehicleTag)) body_of(car, "Rigidbody on cardrag.car").drag = kHaltDrag;
}

void cardrag::describe(ClassBuilder<cardrag>& c) { c.field("car", &cardrag::car); }

// This acts on the same body that lvlscuess() brakes, looked up afresh through the level manager.
void drag0::dragzero() { player_body().drag = kReleasedDrag; }

void drag0::describe(ClassBuilder<drag0>& c) { c.op("dragzero", &drag0::dragzero); }

// =============================================================================================
// [Props]
// =============================================================================================

void balon::start() { rb = game_object().get_component<Rigidbody>(); }

// Rotating the up vector ties the push to the balloon's own tilt: upright it lifts, and tipped by
// 90 degrees it pushes sideways.
void balon::fixed_update() { rb->add_force(game_object().rotation() * Vec3::up() * thrust); }

void balon::describe(ClassBuilder<balon>& c) { c.field("thrust", &balon::thrust).state("rb", &balon::rb); }

void tyrebrust::start() { game_object().set_euler_angles({1.791f, 179.191f, -5.095f}); }

void tyrebrust::describe(ClassBuilder<tyrebrust>&) {}

void nextvehiclesc::describe(ClassBuilder<nextvehiclesc>&) {}

// =============================================================================================
// [Fuel]
// =============================================================================================

void fuel::SetMaxHealth(int32_t health) {
    // The maximum has to be raised before the value, because the slider keeps its value within
    // range: going from 100 to 150 the other way round would stop at 100.
    healthbar->maxValue = static_cast<float>(health);
    healthbar->set_value(static_cast<float>(health));
}

void fuel::sethealth(int32_t health) { healthbar->set_value(static_cast<float>(health)); }

void fuel::start() {
    GameObject* v = vehicle.try_get();
    if (!v) return;
    // Without this starting point the first update() would measure the distance from the world
    // origin and charge it as fuel.
    last_ = v->position();
    travelled_ = 0;
    SetMaxHealth(capacity);
}

void fuel::update() {
    GameObject* v = vehicle.try_get();
    if (!v) return;
    const Vec3 now = v->position();
    // Height is left out, so bumps and jumps cost nothing; a climb is charged for its horizontal
    // part.
    const float dx = now.x - last_.x, dz = now.z - last_.z;
    last_ = now;
    travelled_ += std::sqrt(dx * dx + dz * dz);
    // The test for a positive metresPerUnit guards the division below, and a value of 0 or less
    // switches consumption off.
    if (metresPerUnit > 0 && travelled_ >= metresPerUnit) {
        // Whole units are taken and the rest is carried over: 27 m at 10 m per unit takes 2 units
        // and leaves 7 m. A fast frame can therefore take several units at once without losing
        // distance.
        const auto units = static_cast<int32_t>(travelled_ / metresPerUnit);
        travelled_ -= static_cast<float>(units) * metresPerUnit;
        sethealth(static_cast<int32_t>(healthbar->value()) - units);
    }
    // failed_ is never cleared here, so refilling the tank after a failure does not arm it again.
    // Emptiness is measured against the slider's own minimum, which need not be 0.
    if (failWhenEmpty && !failed_ && healthbar->value() <= healthbar->minValue) {
        failed_ = true;
        GameManager::Instance->onFail();
    }
}

void fuel::describe(ClassBuilder<fuel>& c) {
    c.field("healthbar", &fuel::healthbar)
        .field("vehicle", &fuel::vehicle)
        .field("capacity", &fuel::capacity)
        .field("metresPerUnit", &fuel::metresPerUnit)
        .field("failWhenEmpty", &fuel::failWhenEmpty)
        .op("SetMaxHealth", &fuel::SetMaxHealth)
        .op("sethealth", &fuel::sethealth);
}

void fuelbar::update() {
    // The loss ignores the frame time. A full bar goes through 0.8, 0.6, 0.4 and 0.2, so the
    // message first appears on the fifth frame.
    health_bar->set_fill_amount(health_bar->fillAmount - 0.2f);
    if (health_bar->fill_amount() <= 0.1f) log::info("ghf");
}

void fuelbar::describe(ClassBuilder<fuelbar>& c) { c.field("health_bar", &fuelbar::health_bar); }

}  // namespace lifesim
