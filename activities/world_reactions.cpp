/*
 * Holds small scene reactions: a level's content is switched on, and after that trigger contacts,
 * delayed calls and per-frame movement change objects, animators and materials or report the
 * outcome. The behaviours are mostly independent; they meet in the shared managers and, for truck
 * damage, in the truck's health bar. Many reports have no guard against repeats and count on the
 * game manager to run one ending. Components are often looked up at the moment of use, so the
 * objects they sit on must be wired by then.
 */
#include "activities/world_reactions.h"

#include <algorithm>
#include <cmath>

#include "engine/animator.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "engine/physics.h"
#include "engine/registry.h"
#include "engine/render_components.h"
#include "engine/scene_check.h"
#include "engine/world.h"

#include "activities/activity_refs.h"
#include "activities/npc_activities.h"
#include "activities/vehicle_tasks.h"
#include "core/game_manager.h"
#include "core/level_manager.h"
#include "frontend/levelmanager.h"

namespace lifesim {

void lvl::awake() {
    // Level numbers count from 1, so level 3 reads lvls[2]. The test for at least 1 matters most
    // for 0, which would pass the size comparison and then index one slot before the start.
    const int32_t number = UseMyKey ? key : levelmanager::GetLevel();
    // A level whose content is not in this scene has no entry, or an empty one: the scene would play
    // without level content, which a player would not understand, so say which levels exist.
    GameObject* entry = number >= 1 && static_cast<size_t>(number) <= lvls.size()
                            ? lvls[static_cast<size_t>(number - 1)].try_get()
                            : nullptr;
    // A number out of range and a slot left empty both arrive here as null and get the same
    // warning.
    if (!entry) {
        std::string known;
        for (size_t i = 0; i < lvls.size(); ++i) {
            // Only filled slots are listed. With slots 1 and 3 filled, asking for level 2 reports
            // "there is no level 2 (levels: 1, 3)".
            if (!lvls[i].try_get()) continue;
            known += (known.empty() ? "" : ", ") + std::to_string(i + 1);
        }
        log::warning("lvl: there is no level " + std::to_string(number) +
                     (known.empty() ? std::string(" (no levels are listed)") : " (levels: " + known + ")"));
        return;
    }
    if (!UseMyKey) log::info(entry->name());
    entry->set_active(true);
}

void lvl::describe(ClassBuilder<lvl>& c) {
    c.field("lvls", &lvl::lvls)
        .field("UseMyKey", &lvl::UseMyKey)
        .field("key", &lvl::key)
        .check(&lvl::check_wiring);
}

// Each level entry holds its own level manager somewhere below it; an entry without one switches on
// content that nothing plays.
void lvl::check_wiring(const lvl& l, WiringCheck& w) {
    // Messages count from 1 to match the level numbers awake() uses. Every entry is examined, so
    // one pass reports all the gaps instead of stopping at the first.
    for (size_t i = 0; i < l.lvls.size(); ++i) {
        GameObject* entry = w.target(l.lvls[i]);
        if (!entry) {
            w.warning("level entry " + std::to_string(i + 1) + " of \"lvls\" is empty");
        } else if (!WiringCheck::find_below(*entry, class_of<LevelManager>())) {
            w.warning("level entry " + std::to_string(i + 1) + " (\"" + entry->path() +
                      "\") has no LevelManager under it");
        }
    }
}

// ---- Classroom and crossing reactions ----------------------------------------------------------

void Lvl4scr::start() {
    Ref<Animator> flag{"Animator on Lvl4scr.flaganimator"};
    flag = flaganimator->get_component<Animator>();
    flag->set_enabled(true);
    // The win is delayed so the flag animation enabled above has time to play. The string must
    // match the operation registered in describe().
    invoke("win", kCeremonySeconds);
}

void Lvl4scr::win() {
    // The manager is looked up when the delay ends, not at start, so a missing component shows up
    // only then.
    Ref<GameManager> gm{"GameManager on Lvl4scr.gamemanager"};
    gm = gamemanager->get_component<GameManager>();
    gm->onSuccess();
}

void Lvl4scr::describe(ClassBuilder<Lvl4scr>& c) {
    c.field("gamemanager", &Lvl4scr::gamemanager)
        .field("flaganimator", &Lvl4scr::flaganimator)
        .op("win", &Lvl4scr::win);
}

void stop_kids::on_trigger_enter(Collider& other) {
    GameObject& walker = other.game_object();
    if (!walker.compare_tag("ped")) return;
    Ref<NM_MoveToDes> move{"NM_MoveToDes on the entering walker"};
    move = walker.get_component<NM_MoveToDes>();
    // Movement is switched off and the idle clip played in the same call, so the walker does not
    // stand still in a walking pose. Nothing in this class switches the movement on again.
    move->set_enabled(false);
    Ref<Animator> anim{"Animator on the entering walker"};
    anim = walker.get_component<Animator>();
    anim->play("HumanoidIdle");
}

void stop_kids::describe(ClassBuilder<stop_kids>&) {}

// --- Driving levels: projectiles, a moving platform, obstacles that damage the truck -------------

void Bullet::start() { world().destroy(&game_object(), lifeTime); }

// Contact with any object ends the bullet early; otherwise the timed removal requested in start()
// does.
void Bullet::on_collision_enter(Collision&) { world().destroy(&game_object()); }

void Bullet::describe(ClassBuilder<Bullet>& c) { c.field("lifeTime", &Bullet::lifeTime); }

// The marker is moved to a fixed world position, so where it was placed in the scene has no effect
// on the ride.
void elevator::start() { uppos->set_position({-12.0f, -12.28f, 8.0f}); }

void elevator::update() {
    GameObject& self = game_object();
    // The target is read every frame, so moving the marker during the ride redirects the platform.
    const Vec3 from = self.position(), to = uppos->position();
    const Vec3 d = to - from;
    const float left = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    const float step = 2.0f * game_time().delta;
    // When the rest is no longer than one step the platform lands exactly on the target, which
    // prevents overshooting and also avoids dividing by zero once it has arrived. At a delta of
    // 0.02 s the step is 0.04: with 0.03 left it lands, with 10 left it covers 0.004 of the way.
    self.set_position(left <= step ? to : from + d * (step / left));
}

void elevator::describe(ClassBuilder<elevator>& c) {
    c.field("uppos", &elevator::uppos).field("downpos", &elevator::downpos);
}

void playerdetection::on_trigger_enter(Collider& other) {
    if (!other.game_object().compare_tag("Player")) return;
    Ref<MeshRenderer> look{"MeshRenderer on playerdetection"};
    look = game_object().get_component<MeshRenderer>();
    look->set_color(mat);
    Image& bar = truckhealth::instance->mask.get();
    // Half the bar goes with each entry, so two hits empty a full one. Nothing is reported here;
    // truckhealth::update() sees the empty bar and fails the level.
    bar.set_fill_amount(bar.fillAmount - 0.5f);
}

void playerdetection::describe(ClassBuilder<playerdetection>& c) { c.field("mat", &playerdetection::mat); }

// --- Night level: the world switched to night, and the fail zone ------------------------------

void envchange::start() {
    env->set_active(true);
    preenv->set_active(false);
}

void envchange::describe(ClassBuilder<envchange>& c) {
    c.field("env", &envchange::env).field("preenv", &envchange::preenv);
}

void changeenv::on_trigger_enter(Collider& other) {
    const GameObject& body = other.game_object();
    // Every matching entry schedules its own call, so a vehicle with several tagged colliders may
    // run st() more than once; the extra calls just switch env1 off again.
    if (body.compare_tag("Player") || body.compare_tag("PlayerVehicle")) invoke("st", 0.5f);
}

void changeenv::st() { env1->set_active(false); }

void changeenv::describe(ClassBuilder<changeenv>& c) {
    c.field("tagname", &changeenv::tagname)
        .field("env1", &changeenv::env1)
        .field("env2", &changeenv::env2)
        .op("st", &changeenv::st);
}

void fail::on_trigger_enter(Collider& other) {
    // Logged ahead of the tag test, so the line appears for any collider that enters.
    log::info("sdasd");
    if (!other.game_object().compare_tag("Item")) return;
    // The failure is shown by switching objects directly; the game manager is not told.
    levelfail->set_active(true);
    controls->set_active(false);
}

void fail::describe(ClassBuilder<fail>& c) { c.field("levelfail", &fail::levelfail).field("controls", &fail::controls); }

// =============================================================================================
// Park, gym and party reactions; house, sky and clothes switches
// =============================================================================================

namespace {
bool tagged(const Collider& other, std::string_view tag) { return other.game_object().compare_tag(tag); }
}  // namespace

// Speed is in degrees per second: 90 at a delta of 0.02 s turns the object by 1.8 degrees. The
// turn is added to the current rotation, so turns made elsewhere are kept.
void rotate::update() { game_object().rotate({0, static_cast<float>(speed) * game_time().delta, 0}); }

void rotate::describe(ClassBuilder<rotate>& c) { c.field("speed", &rotate::speed); }

// The object's pose in the scene is the starting point and replaces any value the angle field was
// given.
void Rotate::start() { angle = game_object().euler_angles(); }

void Rotate::update() {
    angle.y += kDegreesPerSecond * game_time().delta;
    // The whole stored rotation is written each frame, so unlike rotate above, this overrides
    // turns made by other code.
    game_object().set_euler_angles(angle);
}

void Rotate::describe(ClassBuilder<Rotate>& c) { c.field("angle", &Rotate::angle); }

void CameraFollow::fixed_update() {
    GameObject& self = game_object();
    const Vec3 from = self.position();
    const Vec3 goal = target->position();
    // The height is the camera's own, so it follows along the ground plane and ignores the
    // target's jumps.
    const Vec3 to{goal.x, from.y, goal.z + ZOffset};
    // Each physics step closes the same fraction of the remaining gap, so the camera moves fast
    // when far away and eases in when near. Running in the fixed step keeps this independent of
    // the frame rate.
    self.set_position(from + (to - from) * kFollowFraction);
}

void CameraFollow::describe(ClassBuilder<CameraFollow>& c) {
    c.field("target", &CameraFollow::target).field("ZOffset", &CameraFollow::ZOffset);
}

void ballcol::on_trigger_enter(Collider& other) {
    if (!tagged(other, "banana")) return;
    animator_on(ped, "Animator on ballcol.ped").set_trigger("bana");
    // The level timer is turned off before success is reported; ballroll, which reacts to the same
    // tag, leaves it alone.
    LevelManager::instance->UseTimer = false;
    GameManager::Instance->onSuccess();
}

void ballcol::describe(ClassBuilder<ballcol>& c) { c.field("ped", &ballcol::ped); }

void ballmove::on_trigger_enter(Collider& other) {
    if (tagged(other, "Player"))
        animator_on(myplayer, "Animator on ballmove.myplayer").set_bool("pushball", true);
}

// This undoes on_trigger_enter: pushball is a lasting flag, not a one-shot trigger, so without the
// exit the pushing state would stay on.
void ballmove::on_trigger_exit(Collider& other) {
    if (tagged(other, "Player"))
        animator_on(myplayer, "Animator on ballmove.myplayer").set_bool("pushball", false);
}

void ballmove::describe(ClassBuilder<ballmove>& c) { c.field("myplayer", &ballmove::myplayer); }

// There is no latch here, so each further entry with the tag fires the trigger and reports success
// again.
void ballroll::on_trigger_enter(Collider& other) {
    if (!tagged(other, "banana")) return;
    animator_on(ped, "Animator on ballroll.ped").set_trigger("bana");
    laugh->set_active(true);
    GameManager::Instance->onSuccess();
}

void ballroll::describe(ClassBuilder<ballroll>& c) {
    c.field("ped", &ballroll::ped).field("moral", &ballroll::moral).field("laugh", &ballroll::laugh);
}

void bannafall::on_trigger_enter(Collider& other) {
    // The latch makes the reaction happen once. It is also a scene field, so an object that starts
    // with it set does not react at all.
    if (!tagged(other, "banana") || a) return;
    animator_on(myPlayer, "Animator on bannafall.myPlayer").set_trigger("bana");
    evcam->set_active(true);
    GameManager::Instance->onSuccess();
    sucesssound->set_active(true);
    a = true;
}

void bannafall::describe(ClassBuilder<bannafall>& c) {
    c.field("myPlayer", &bannafall::myPlayer)
        .field("sucesssound", &bannafall::sucesssound)
        .field("a", &bannafall::a)
        .field("evcam", &bannafall::evcam);
}

void slip::on_trigger_enter(Collider& other) {
    if (!tagged(other, "b")) return;
    // The fall is shown by swapping one object for another. No position is copied, so the second
    // one appears where it already stands.
    walkingplayer->set_active(false);
    sliperplayer->set_active(true);
}

void slip::describe(ClassBuilder<slip>& c) {
    c.field("sliperplayer", &slip::sliperplayer).field("walkingplayer", &slip::walkingplayer);
}

void setoff::on_trigger_enter(Collider& other) {
    if (tagged(other, "b")) boy->set_active(false);
    if (tagged(other, "g")) girl->set_active(false);
    // This case hides the zone's own object, while the two above hide a wired one.
    if (tagged(other, "boxx")) game_object().set_active(false);
}

void setoff::describe(ClassBuilder<setoff>& c) { c.field("boy", &setoff::boy).field("girl", &setoff::girl); }

void Lvl6scr::on_trigger_enter(Collider& other) {
    if (!tagged(other, "Player")) return;
    // The manager is looked up before the branch, so it is needed whichever way the level ends.
    GameManager& gm = component_on<GameManager>(gamemanager, "GameManager on Lvl6scr.gamemanager");
    // The flag is read at the moment of entry; changing it afterwards has no effect until the
    // player enters again.
    if (go)
        gm.onSuccess();
    else
        gm.onFail();
}

void Lvl6scr::describe(ClassBuilder<Lvl6scr>& c) {
    c.field("gamemanager", &Lvl6scr::gamemanager).field("go", &Lvl6scr::go);
}

void revolveingg::start() { rectComponent = game_object().get_component<RectTransform>(); }

// Turning about z spins the element within the plane of the screen, at a rate in degrees per
// second.
void revolveingg::update() { rectComponent->game_object().rotate({0, 0, rotateSpeed * game_time().delta}); }

void revolveingg::describe(ClassBuilder<revolveingg>& c) {
    c.field("rectComponent", &revolveingg::rectComponent)
        .field("rotateSpeed", &revolveingg::rotateSpeed)
        .field("spinSpeed", &revolveingg::spinSpeed);
}

// The sky belongs to the whole scene, and nothing here puts the earlier one back.
void changeskybox::start() { set_sky_material(secondskybox.get()); }

void changeskybox::describe(ClassBuilder<changeskybox>& c) {
    c.field("secondskybox", &changeskybox::secondskybox);
}

void changehouse::start() {
    const int32_t level = levelmanager::GetLevel();
    int shown = -1;
    // Each house covers four levels. Level 7 gives index 1, so the second house is shown and the
    // other two are hidden; level 13 matches no range and leaves the houses as the scene has them.
    if (level >= 1 && level <= 4) shown = 0;
    if (level >= 5 && level <= 8) shown = 1;
    if (level >= 9 && level <= 12) shown = 2;
    if (shown < 0) return;
    for (size_t i = 0; i < 3; ++i) entry(houses, i, "changehouse.houses").set_active(static_cast<int>(i) == shown);
}

void changehouse::describe(ClassBuilder<changehouse>& c) { c.field("houses", &changehouse::houses); }

// Materials are shared assets: giving one a texture shows on everything drawn with it.
void lvl1scr::start() {
    // The lists are paired by index, and a longer one has its surplus ignored.
    const size_t n = std::min(chmats.size(), chtexts.size());
    for (size_t i = 0; i < n; ++i) {
        const Material* m = find_material(chmats[i].get());
        if (!m) {
            log::warning("lvl1scr: material '" + chmats[i].name + "' is not defined");
            // One missing material does not stop the rest from getting their textures.
            continue;
        }
        // The lookup gives read-only access, so a copy is changed and defined again; everything
        // but the main texture is carried over.
        Material textured = *m;
        textured.mainTexture = chtexts[i];
        define_material(textured);
    }
}

void lvl1scr::describe(ClassBuilder<lvl1scr>& c) {
    c.field("chmats", &lvl1scr::chmats).field("chtexts", &lvl1scr::chtexts);
}

void cameraefectlvl1::start() { cam->set_active(false); }

void cameraefectlvl1::describe(ClassBuilder<cameraefectlvl1>& c) { c.field("cam", &cameraefectlvl1::cam); }

}  // namespace lifesim

// =============================================================================================
// Funfair reactions: the cage, the level-won marker and the controls switches
// =============================================================================================

#include "core/hud_popup_manager.h"

namespace lifesim {

void cageon::cageoon() { cage->set_active(true); }

void cageon::update() {
    const float d1 = distance(pedop->position(), cubep->position());
    const float d2 = distance(mplayer->position(), cubep->position());
    // Both conditions must hold at once: the pursuer nearer to the cage point than kCaughtDistance
    // and the player farther away than kPlayerClear. Standing exactly on either limit does not
    // count yet.
    if (d1 >= kCaughtDistance || d2 <= kPlayerClear) return;
    // No once-flag: each frame the pursuer stays caught reports the win again; the game manager
    // runs a single ending however often it hears it.
    eventcam->set_active(true);
    gameplaymusic->set_active(false);
    laugh->set_active(true);
    moral->set_active(true);
    GameManager::Instance->onSuccess();
}

// The player entering the volume loses at once, whatever the distances measured in update() say.
void cageon::on_trigger_enter(Collider& other) {
    if (other.game_object().compare_tag("Player")) GameManager::Instance->onFail();
}

// A second way to win, by contact instead of distance. It is reported again for as long as the
// pursuer stays inside, and it leaves the music, laugh and moral objects alone.
void cageon::on_trigger_stay(Collider& other) {
    if (!other.game_object().compare_tag("ped")) return;
    eventcam->set_active(true);
    GameManager::Instance->onSuccess();
}

void cageon::describe(ClassBuilder<cageon>& c) {
    using Self = cageon;
    c.field("cubep", &Self::cubep)
        .field("pedop", &Self::pedop)
        .field("mplayer", &Self::mplayer)
        .field("eventcam", &Self::eventcam)
        .field("laugh", &Self::laugh)
        .field("moral", &Self::moral)
        .field("gameplaymusic", &Self::gameplaymusic)
        .field("b", &Self::b)
        .field("cage", &Self::cage)
        .field("myPlayer", &Self::myPlayer)
        .op("cageoon", &Self::cageoon);
}

// Success is reported as soon as this behaviour starts, so switching on an object that carries it
// is enough to win the level.
void levelcomp::start() { GameManager::Instance->onSuccess(); }
void levelcomp::describe(ClassBuilder<levelcomp>&) {}

// Hides the controls once, so anything that shows them later has its way; controloff below hides
// them again every frame.
void offcontroll::start() { HUD_PopupManager::Instance->onhideControl(); }
void offcontroll::describe(ClassBuilder<offcontroll>&) {}

void controloff::start() { HUD_PopupManager::Instance->onhideControl(); }
// Repeated each frame so that controls shown by other code do not stay visible while this object
// is active.
void controloff::update() { HUD_PopupManager::Instance->onhideControl(); }
void controloff::describe(ClassBuilder<controloff>&) {}

void bath::describe(ClassBuilder<bath>&) {}
void cameraplaychk::describe(ClassBuilder<cameraplaychk>&) {}

}  // namespace lifesim
