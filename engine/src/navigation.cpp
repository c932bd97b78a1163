// Navigation components and the per-engine crowd (the mesh build is in navigation_build.cpp).
#include "engine/navigation.h"
#include "engine/physics.h"

#include <DetourCommon.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <string>
#include <utility>

#include "engine/engine.h"
#include "engine/log.h"
#include "engine/registry.h"
#include "engine/text_form.h"
#include "navigation_system.h"

namespace lifesim {

namespace {

// Where agents are looked for on the mesh: around their own position, and (wider) around a
// destination, which is often the centre of a building or another object off the mesh.
constexpr Vec3 kDestinationExtents{16, 8, 16};
// An agent within this distance of its path's end has arrived even with a stopping distance of 0.
constexpr float kArriveDistance = 0.01f;
// The final approach brakes at this share of the agent's acceleration, leaving the crowd's
// acceleration limit some room, and starts this far (m) before braking has to begin.
constexpr float kBrakeShare = 0.8f;
constexpr float kApproachMargin = 0.25f;
// Below this horizontal speed (m/s) the object keeps its facing.
constexpr float kTurnSpeed = 0.1f;
constexpr int kInitialCrowd = 64;
constexpr float kMinCrowdRadius = 1.0f;
// The crowd keeps corridors of at most this many polygons; path lengths need one point more.
constexpr int kMaxCorridor = 256;

Vec3 agent_extents(const NavMeshAgent& a) {
    float r = std::max(2.0f, a.radius * 2);
    return {r, 4, r};
}

const float* fp(const Vec3& v) { return &v.x; }
Vec3 vec(const float* p) { return {p[0], p[1], p[2]}; }

// One navigation state per engine. Components and the scene-loaded listener hold it; the table only
// remembers it, so it goes away with the last of them (after the engine's world is cleared).
std::shared_ptr<NavSystem> system_for(Engine& e) {
    static std::vector<std::pair<Engine*, std::weak_ptr<NavSystem>>> table;
    std::erase_if(table, [](auto& entry) { return entry.second.expired(); });
    for (auto& [engine, weak] : table)
        if (engine == &e) return weak.lock();
    auto sys = std::make_shared<NavSystem>(e);
    table.emplace_back(&e, sys);
    e.scenes().add_loaded_listener([sys](const std::string&) { sys->rebuild(); });
    return sys;
}

NavBox box_of(const GameObject& o, Vec3 size, Vec3 center, bool flat_when_thin) {
    NavBox b;
    b.flat = flat_when_thin && size.y == 0;
    for (int i = 0; i < 8; ++i) {
        Vec3 local{center.x + size.x * ((i & 1) ? 0.5f : -0.5f), center.y + size.y * ((i & 2) ? 0.5f : -0.5f),
                   center.z + size.z * ((i & 4) ? 0.5f : -0.5f)};
        b.corners[size_t(i)] = o.transform_point(local);
    }
    return b;
}

bool is_pending(unsigned char state) {
    return state == DT_CROWDAGENT_TARGET_REQUESTING || state == DT_CROWDAGENT_TARGET_WAITING_FOR_QUEUE ||
           state == DT_CROWDAGENT_TARGET_WAITING_FOR_PATH;
}

std::string where(const Behaviour& b) { return "\"" + b.game_object().path() + "\""; }

}  // namespace

// ============================================================================================
// NavSystem
// ============================================================================================

NavSystem::NavSystem(Engine& engine)
    : engine_(engine), cache_dir_(nav_cache_dir(engine.config().nav_cache_dir)) {
    filter_.setIncludeFlags(0xffff);
    filter_.setExcludeFlags(0);
    straight_.resize(size_t(kMaxCorridor + 1) * 3);
}

NavSystem::~NavSystem() {
    for (NavMeshAgent* a : agents_) a->crowd_index_ = -1;
    dtFreeCrowd(crowd_);
    dtFreeNavMeshQuery(query_);
    dtFreeNavMesh(mesh_);
}

void NavSystem::remove(NavMeshAgent& a) {
    leave(a);
    list_remove(agents_, a);
}

bool NavSystem::rebuild() {
    std::vector<NavBox> surfaces, obstacles;
    surfaces.reserve(surfaces_.size());
    obstacles.reserve(obstacles_.size());
    for (NavMeshSurface* s : surfaces_) surfaces.push_back(box_of(s->game_object(), s->size, s->center, true));
    for (NavMeshObstacle* o : obstacles_) obstacles.push_back(box_of(o->game_object(), o->size, o->center, false));
    // Static colliders count too: those marked walkable are ground, the other solid ones block.
    std::vector<StaticBox> statics;
    collect_static_geometry(engine_.world(), statics);
    for (const StaticBox& sb : statics) {
        NavBox b;
        for (int i = 0; i < 8; ++i) {
            Vec3 local{(i & 1) ? sb.half_extents.x : -sb.half_extents.x, (i & 2) ? sb.half_extents.y : -sb.half_extents.y,
                       (i & 4) ? sb.half_extents.z : -sb.half_extents.z};
            b.corners[size_t(i)] = sb.center + sb.rotation * local;
        }
        b.flat = false;
        (sb.walkable ? surfaces : obstacles).push_back(b);
    }

    free_crowd();
    dtFreeNavMeshQuery(query_);
    query_ = nullptr;
    dtFreeNavMesh(mesh_);
    mesh_ = nullptr;
    // A mesh built before from the same input is loaded instead; a new one is kept for next time,
    // unless its build warned (a load would not repeat the warnings).
    std::string key;
    std::filesystem::path cache_file;
    if (!cache_dir_.empty() && !surfaces.empty()) {
        const auto started = std::chrono::steady_clock::now();
        key = nav_build_key(settings, surfaces, obstacles);
        cache_file = nav_cache_file(cache_dir_, key);
        stats = NavMeshBuildStats{};
        stats.surfaces = int32_t(surfaces.size());
        stats.obstacles = int32_t(obstacles.size());
        mesh_ = load_cached_nav_mesh(cache_file, key, stats);
        stats.milliseconds =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
    }
    if (!mesh_) {
        int warnings = 0;
        mesh_ = build_nav_mesh(settings, surfaces, obstacles, stats, &warnings);
        if (mesh_ && !cache_file.empty() && warnings == 0) save_cached_nav_mesh(cache_file, key, *mesh_, stats);
    }
    ever_built_ = true;
    if (!mesh_) {
        if (!surfaces.empty())
            log::warning("Navigation mesh is empty: " + std::to_string(surfaces.size()) +
                         " surface(s) gave no walkable polygon");
        return false;
    }
    query_ = dtAllocNavMeshQuery();
    if (!query_ || dtStatusFailed(query_->init(mesh_, 2048))) {
        log::error("Navigation: the mesh query could not be set up");
        dtFreeNavMesh(mesh_);
        mesh_ = nullptr;
        stats.built = false;
        return false;
    }
    log::debug("Navigation mesh: " + std::to_string(stats.polygons) + " polygons from " +
               std::to_string(stats.surfaces) + " surface(s) and " + std::to_string(stats.obstacles) +
               " obstacle(s)");
    reset_crowd();
    return true;
}

// Every agent is out of the crowd afterwards; destinations stay and are asked for again on joining.
void NavSystem::free_crowd() {
    for (NavMeshAgent* a : agents_) {
        a->crowd_index_ = -1;
        a->approach_ = false;
    }
    dtFreeCrowd(crowd_);
    crowd_ = nullptr;
}

// A new crowd sized for every live agent; all of them join it again.
void NavSystem::reset_crowd() {
    free_crowd();
    if (!mesh_) return;
    int capacity = std::max(kInitialCrowd, crowd_capacity_);
    while (capacity < int(agents_.size())) capacity *= 2;
    float radius = kMinCrowdRadius;
    for (NavMeshAgent* a : agents_) radius = std::max(radius, a->radius);
    crowd_ = dtAllocCrowd();
    if (!crowd_ || !crowd_->init(capacity, radius, mesh_)) {
        log::error("Navigation: the crowd could not be set up");
        dtFreeCrowd(crowd_);
        crowd_ = nullptr;
        return;
    }
    crowd_capacity_ = capacity;
    crowd_radius_ = radius;
    // The crowd's default avoidance refines its velocity samples 5 times per agent and step; 3
    // refinements cost 40% less and steer as well in streets.
    dtObstacleAvoidanceParams avoid = *crowd_->getObstacleAvoidanceParams(0);
    avoid.adaptiveDivs = 7;
    avoid.adaptiveRings = 2;
    avoid.adaptiveDepth = 3;
    crowd_->setObstacleAvoidanceParams(0, &avoid);
    for (NavMeshAgent* a : agents_) join(*a);
}

bool NavSystem::snap(Vec3 p, Vec3 half_extents, Vec3& out, dtPolyRef* ref_out) const {
    if (!query_) return false;
    dtPolyRef ref = 0;
    float nearest[3];
    if (dtStatusFailed(query_->findNearestPoly(fp(p), fp(half_extents), &filter_, &ref, nearest)) || !ref)
        return false;
    out = vec(nearest);
    if (ref_out) *ref_out = ref;
    return true;
}

dtCrowdAgentParams NavSystem::params_of(const NavMeshAgent& a) const {
    dtCrowdAgentParams p{};
    p.radius = std::max(0.0f, a.radius);
    p.height = std::max(0.01f, a.height);
    p.maxAcceleration = std::max(0.0f, a.acceleration);
    // A stopped agent keeps its corridor and brakes; the crowd then steers it nowhere.
    p.maxSpeed = a.isStopped ? 0.0f : std::max(0.0f, a.speed);
    p.collisionQueryRange = std::max(p.radius, 0.1f) * 12.0f;
    p.pathOptimizationRange = std::max(p.radius, 0.1f) * 30.0f;
    p.separationWeight = 2.0f;
    p.updateFlags = DT_CROWD_ANTICIPATE_TURNS | DT_CROWD_OPTIMIZE_VIS | DT_CROWD_OPTIMIZE_TOPO | DT_CROWD_SEPARATION;
    // Avoidance scores every velocity towards a nearby wall badly, so an agent whose end point lies
    // on the mesh's edge (a destination inside a building snaps there) would crawl the last metre;
    // the straight final approach goes without it.
    if (!a.approach_) p.updateFlags |= DT_CROWD_OBSTACLE_AVOIDANCE;
    p.obstacleAvoidanceType = 0;
    p.queryFilterType = 0;
    p.userData = const_cast<NavMeshAgent*>(&a);
    return p;
}

void NavSystem::remember_params(const NavMeshAgent& a, float (&applied)[6]) {
    applied[0] = a.speed;
    applied[1] = a.acceleration;
    applied[2] = a.radius;
    applied[3] = a.height;
    applied[4] = a.isStopped ? 1.0f : 0.0f;
    applied[5] = a.approach_ ? 1.0f : 0.0f;
}

// Distance an agent needs to brake from full speed on its final approach.
static float braking_distance(const NavMeshAgent& a) {
    float decel = kBrakeShare * std::max(a.acceleration, 0.1f);
    return a.speed * a.speed / (2 * decel);
}

bool NavSystem::join(NavMeshAgent& a) {
    if (!crowd_ || a.crowd_index_ >= 0) return a.crowd_index_ >= 0;
    if (a.radius > crowd_radius_) {
        // A wider agent than the crowd was made for: re-creating it lets every agent (this one too)
        // join again.
        reset_crowd();
        return a.crowd_index_ >= 0;
    }
    GameObject& o = a.game_object();
    Vec3 pos;
    if (!snap(o.position(), agent_extents(a), pos)) {
        if (!a.off_mesh_warned_)
            log::warning("NavMeshAgent on " + where(a) + " is not on the navigation mesh (at " +
                         vec3_text(o.position()) + ")");
        a.off_mesh_warned_ = true;
        if (a.has_destination_) a.failed_ = true;
        return false;
    }
    dtCrowdAgentParams p = params_of(a);
    int idx = crowd_->addAgent(fp(pos), &p);
    if (idx < 0) {
        // The crowd is full: one twice the size takes everyone in.
        crowd_capacity_ *= 2;
        reset_crowd();
        return a.crowd_index_ >= 0;
    }
    a.crowd_index_ = idx;
    a.off_mesh_warned_ = false;
    remember_params(a, a.applied_);
    o.set_position(pos);
    a.written_position_ = o.position();
    if (a.has_destination_) submit(a);
    return true;
}

void NavSystem::leave(NavMeshAgent& a) {
    if (a.crowd_index_ < 0) return;
    if (crowd_) crowd_->removeAgent(a.crowd_index_);
    a.crowd_index_ = -1;
    a.approach_ = false;
    if (a.has_destination_) a.request_dirty_ = true;
}

void NavSystem::submit(NavMeshAgent& a) {
    if (a.crowd_index_ < 0 || !crowd_) return;
    a.request_dirty_ = false;
    a.arrived_ = false;
    a.approach_ = false;
    dtPolyRef ref = 0;
    Vec3 target;
    if (!snap(a.requested_, kDestinationExtents, target, &ref) || !crowd_->requestMoveTarget(a.crowd_index_, ref, fp(target))) {
        a.failed_ = true;
        crowd_->resetMoveTarget(a.crowd_index_);
        log::warning("NavMeshAgent on " + where(a) + ": no path, the destination " + vec3_text(a.requested_) +
                     " is not near the navigation mesh");
        return;
    }
    a.failed_ = false;
    a.destination_ = target;
}

void NavSystem::reset_target(NavMeshAgent& a) {
    if (a.crowd_index_ >= 0 && crowd_) crowd_->resetMoveTarget(a.crowd_index_);
}

bool NavSystem::warp(NavMeshAgent& a, Vec3 position) {
    GameObject& o = a.game_object();
    if (!ever_built_) {
        o.set_position(position);
        return true;
    }
    Vec3 pos;
    if (!snap(position, agent_extents(a), pos)) return false;
    if (a.crowd_index_ >= 0 && crowd_) {
        // Detour has no teleport: the agent leaves and joins at the new place, which resets its
        // corridor; the slot just freed is the one it gets back unless a lower one is free.
        crowd_->removeAgent(a.crowd_index_);
        dtCrowdAgentParams p = params_of(a);
        a.crowd_index_ = crowd_->addAgent(fp(pos), &p);
        remember_params(a, a.applied_);
        if (a.has_destination_ && a.crowd_index_ >= 0) submit(a);
    }
    o.set_position(pos);
    a.written_position_ = o.position();
    return true;
}

const dtCrowdAgent* NavSystem::crowd_agent(const NavMeshAgent& a) const {
    if (a.crowd_index_ < 0 || !crowd_) return nullptr;
    return crowd_->getAgent(a.crowd_index_);
}

float NavSystem::path_length(const NavMeshAgent& a) const {
    const dtCrowdAgent* ag = crowd_agent(a);
    if (!ag || !query_) return 0;
    const dtPolyRef* path = ag->corridor.getPath();
    int npath = ag->corridor.getPathCount();
    const float* end = ag->corridor.getTarget();
    int n = 0;
    int max_points = int(straight_.size() / 3);
    if (npath <= 0 || dtStatusFailed(query_->findStraightPath(ag->npos, end, path, std::min(npath, max_points - 1),
                                                               straight_.data(), nullptr, nullptr, &n, max_points)))
        return dtVdist(ag->npos, end);
    float len = 0;
    const float* prev = ag->npos;
    for (int i = 0; i < n; ++i) {
        len += dtVdist(prev, &straight_[size_t(i) * 3]);
        prev = &straight_[size_t(i) * 3];
    }
    // A straight path cut short by the buffer still has the rest to go.
    return len + dtVdist(prev, end);
}

void NavSystem::step_frame() {
    const Time& t = engine_.time();
    if (last_frame_ == t.frame) return;
    last_frame_ = t.frame;
    step(t.delta);
}

// Before the crowd moves: agents waiting to join try again, positions set by code become warps,
// changed fields reach the crowd and new destinations are handed over.
void NavSystem::sync(NavMeshAgent& a, float dt) {
    if (a.crowd_index_ < 0) {
        join(a);
        return;
    }
    GameObject& o = a.game_object();
    Vec3 p = o.position();
    if ((p - a.written_position_).length_squared() > 1e-8f) {
        if (!warp(a, p)) {
            leave(a);
            if (!a.off_mesh_warned_)
                log::warning("NavMeshAgent on " + where(a) + " was moved off the navigation mesh (to " + vec3_text(p) + ")");
            a.off_mesh_warned_ = true;
            return;
        }
    }
    float now[6];
    remember_params(a, now);
    if (!std::equal(std::begin(now), std::end(now), std::begin(a.applied_))) {
        if (a.radius > crowd_radius_) {
            reset_crowd();
            return;
        }
        dtCrowdAgentParams params = params_of(a);
        crowd_->updateAgentParameters(a.crowd_index_, &params);
        std::copy(std::begin(now), std::end(now), std::begin(a.applied_));
    }
    if (a.request_dirty_) {
        submit(a);
    } else if (a.approach_) {
        // Straight at the end point, braking so as to stand still at the stopping distance: the speed
        // follows v = sqrt(2 d gap) and, in the last step, exactly covers the gap.
        const dtCrowdAgent* ag = crowd_->getAgent(a.crowd_index_);
        Vec3 to = a.end_point_ - vec(ag->npos);
        // The gap is measured as arrival is (in 3D, along a slope); the crowd keeps the agent on the
        // mesh, so the velocity asked for is horizontal.
        float gap = std::max(0.0f, to.length() - a.stoppingDistance);
        to.y = 0;
        if (gap > braking_distance(a) + kApproachMargin + 1.0f) {
            // Pushed well away (by other agents): follow a path again.
            submit(a);
            return;
        }
        float v = a.isStopped ? 0.0f : std::min(a.speed, std::sqrt(2 * kBrakeShare * std::max(a.acceleration, 0.1f) * gap));
        if (dt > 0) v = std::min(v, gap / dt);
        Vec3 vel = to.normalized() * v;
        crowd_->requestMoveVelocity(a.crowd_index_, fp(vel));
    }
}

void NavSystem::arrive(NavMeshAgent& a, dtCrowdAgent& ag) {
    a.arrived_ = true;
    a.approach_ = false;
    crowd_->resetMoveTarget(a.crowd_index_);
    // Without a stopping distance it stands exactly on the end point: the approach leaves it at most
    // kArriveDistance short and still creeping, and both are settled here.
    if (a.stoppingDistance < kArriveDistance) {
        dtVcopy(ag.npos, fp(a.end_point_));
        dtVset(ag.vel, 0, 0, 0);
        dtVset(ag.nvel, 0, 0, 0);
        dtVset(ag.dvel, 0, 0, 0);
    }
}

// After the crowd moved: failed searches and arrivals are noted, and the object follows its agent.
void NavSystem::after_step(NavMeshAgent& a, float dt) {
    if (a.crowd_index_ < 0 || !crowd_) return;
    dtCrowdAgent* ag = crowd_->getEditableAgent(a.crowd_index_);
    if (!ag || !ag->active || ag->state == DT_CROWDAGENT_STATE_INVALID) return;

    if (ag->targetState == DT_CROWDAGENT_TARGET_FAILED && !a.failed_) {
        a.failed_ = true;
        log::warning("NavMeshAgent on " + where(a) + ": no path to " + vec3_text(a.destination_));
    }
    if (a.has_destination_ && !a.arrived_ && !a.approach_ && ag->targetState == DT_CROWDAGENT_TARGET_VALID) {
        // The corners reach the end of the path once it is at most four turns away.
        int n = ag->ncorners;
        if (n == 0) {
            a.approach_ = true;
            a.end_point_ = vec(ag->corridor.getTarget());
        } else if (ag->cornerFlags[n - 1] & DT_STRAIGHTPATH_END) {
            float left = 0;
            const float* prev = ag->npos;
            for (int i = 0; i < n; ++i) {
                left += dtVdist(prev, &ag->cornerVerts[i * 3]);
                prev = &ag->cornerVerts[i * 3];
            }
            a.end_point_ = vec(prev);
            if (left <= std::max(a.stoppingDistance, kArriveDistance)) {
                arrive(a, *ag);
            } else if (n == 1 && left - a.stoppingDistance <= braking_distance(a) + kApproachMargin) {
                // The end is in straight sight: from here the agent steers itself (see sync, which
                // also hands the changed steering flags over).
                a.approach_ = true;
            }
        }
    }
    if (a.approach_ && distance(vec(ag->npos), a.end_point_) <= std::max(a.stoppingDistance, kArriveDistance))
        arrive(a, *ag);

    GameObject& o = a.game_object();
    o.set_position(vec(ag->npos));
    a.written_position_ = o.position();
    if (a.updateRotation && dt > 0) {
        Vec3 flat{ag->vel[0], 0, ag->vel[2]};
        if (flat.length_squared() > kTurnSpeed * kTurnSpeed)
            o.set_rotation(rotate_towards(o.rotation(), Quat::look_rotation(flat), a.angularSpeed * dt));
    }
}

void NavSystem::step(float dt) {
    if (!ever_built_) rebuild();
    ++steps_;
    if (!crowd_) {
        for (NavMeshAgent* a : agents_) {
            if (a->has_destination_) a->failed_ = true;
            if (a->off_mesh_warned_) continue;
            log::warning("NavMeshAgent on " + where(*a) + " has no navigation mesh to walk on");
            a->off_mesh_warned_ = true;
        }
        return;
    }
    // Indexed loops: sync may re-create the crowd, never the agent list.
    for (size_t i = 0; i < agents_.size(); ++i) sync(*agents_[i], dt);
    // At time scale 0 the crowd does not run at all: even its overlap resolution would move agents.
    if (dt > 0 && crowd_) crowd_->update(dt, nullptr);
    for (size_t i = 0; i < agents_.size(); ++i) after_step(*agents_[i], dt);
}

// ============================================================================================
// Components
// ============================================================================================

void NavMeshSurface::on_enable() {
    if (!system_) system_ = system_for(engine());
    system_->add(*this);
}
void NavMeshSurface::on_disable() {
    if (system_) system_->remove(*this);
}
NavMeshSurface::~NavMeshSurface() {
    if (system_) system_->remove(*this);
}
void NavMeshSurface::describe(ClassBuilder<NavMeshSurface>& c) {
    c.field("size", &NavMeshSurface::size).field("center", &NavMeshSurface::center);
}

void NavMeshObstacle::on_enable() {
    if (!system_) system_ = system_for(engine());
    system_->add(*this);
}
void NavMeshObstacle::on_disable() {
    if (system_) system_->remove(*this);
}
NavMeshObstacle::~NavMeshObstacle() {
    if (system_) system_->remove(*this);
}
void NavMeshObstacle::describe(ClassBuilder<NavMeshObstacle>& c) {
    c.field("size", &NavMeshObstacle::size).field("center", &NavMeshObstacle::center);
}

void NavMeshAgent::on_enable() {
    if (!system_) system_ = system_for(engine());
    system_->add(*this);
}
void NavMeshAgent::on_disable() {
    if (system_) system_->remove(*this);
}
void NavMeshAgent::on_destroy() {
    if (system_) system_->remove(*this);
    system_.reset();
}
NavMeshAgent::~NavMeshAgent() {
    if (system_) system_->remove(*this);
}

void NavMeshAgent::late_update() {
    if (system_) system_->step_frame();
}

bool NavMeshAgent::set_destination(Vec3 target) {
    if (system_ && system_->ever_built()) {
        Vec3 snapped;
        if (!system_->snap(target, kDestinationExtents, snapped)) {
            log::warning("NavMeshAgent on " + where(*this) + ": destination " + vec3_text(target) +
                         (system_->has_mesh() ? " is not near the navigation mesh" : " ignored, there is no navigation mesh"));
            return false;
        }
        destination_ = snapped;
    } else {
        destination_ = target;
    }
    requested_ = target;
    has_destination_ = true;
    arrived_ = false;
    failed_ = false;
    request_dirty_ = true;
    distance_step_ = UINT64_MAX;
    if (system_ && crowd_index_ >= 0) system_->submit(*this);
    return true;
}

bool NavMeshAgent::set_destination(GameObject* target) {
    if (!target) {
        log::warning("NavMeshAgent on " + where(*this) + ": SetDestination without a target object");
        return false;
    }
    return set_destination(target->position());
}

void NavMeshAgent::reset_path() {
    has_destination_ = false;
    request_dirty_ = false;
    failed_ = false;
    arrived_ = false;
    approach_ = false;
    destination_ = {};
    if (system_) system_->reset_target(*this);
}

bool NavMeshAgent::path_pending() const {
    if (!has_destination_ || failed_) return false;
    if (request_dirty_) return true;
    const dtCrowdAgent* ag = system_ ? system_->crowd_agent(*this) : nullptr;
    return ag && !arrived_ && is_pending(ag->targetState);
}

bool NavMeshAgent::has_path() const {
    if (!has_destination_ || failed_ || request_dirty_) return false;
    if (arrived_ || approach_) return true;
    const dtCrowdAgent* ag = system_ ? system_->crowd_agent(*this) : nullptr;
    return ag && ag->targetState == DT_CROWDAGENT_TARGET_VALID;
}

float NavMeshAgent::remaining_distance() const {
    if (!has_destination_) return 0;
    if (failed_) return std::numeric_limits<float>::infinity();
    const dtCrowdAgent* ag = system_ ? system_->crowd_agent(*this) : nullptr;
    if (!ag) return distance(game_object().position(), destination_);
    if (arrived_ || approach_) return distance(vec(ag->npos), end_point_);
    if (request_dirty_ || ag->targetState != DT_CROWDAGENT_TARGET_VALID) return distance(vec(ag->npos), destination_);
    // One path search per agent and step at most, however often game code asks.
    if (distance_step_ != system_->step_count()) {
        distance_cache_ = system_->path_length(*this);
        distance_step_ = system_->step_count();
    }
    return distance_cache_;
}

Vec3 NavMeshAgent::velocity() const {
    const dtCrowdAgent* ag = system_ ? system_->crowd_agent(*this) : nullptr;
    return ag ? vec(ag->vel) : Vec3{};
}

bool NavMeshAgent::warp(Vec3 position) {
    if (!system_) {
        game_object().set_position(position);
        return true;
    }
    distance_step_ = UINT64_MAX;
    return system_->warp(*this, position);
}

bool NavMeshAgent::warp_op(GameObject* target) {
    if (!target) {
        log::warning("NavMeshAgent on " + where(*this) + ": Warp without a target object");
        return false;
    }
    return warp(target->position());
}

void NavMeshAgent::describe(ClassBuilder<NavMeshAgent>& c) {
    c.field("speed", &NavMeshAgent::speed)
        .field("acceleration", &NavMeshAgent::acceleration)
        .field("angularSpeed", &NavMeshAgent::angularSpeed)
        .field("stoppingDistance", &NavMeshAgent::stoppingDistance)
        .field("radius", &NavMeshAgent::radius)
        .field("height", &NavMeshAgent::height)
        .field("isStopped", &NavMeshAgent::isStopped)
        .field("updateRotation", &NavMeshAgent::updateRotation)
        .op("SetDestination", &NavMeshAgent::set_destination_op)
        .op("Warp", &NavMeshAgent::warp_op)
        .op("ResetPath", &NavMeshAgent::reset_path);
}

// ============================================================================================
// Set-up and engine-wide functions
// ============================================================================================

void init_navigation(Engine& engine) { (void)system_for(engine); }

void register_navigation_classes() {
    auto& r = Registry::get();
    r.add<NavMeshSurface>("NavMeshSurface", &NavMeshSurface::describe);
    r.add<NavMeshObstacle>("NavMeshObstacle", &NavMeshObstacle::describe);
    r.add<NavMeshAgent>("NavMeshAgent", &NavMeshAgent::describe);
}

namespace navigation {

NavMeshBuildSettings& settings() { return system_for(engine())->settings; }

bool rebuild() { return system_for(engine())->rebuild(); }

const NavMeshBuildStats& last_build() { return system_for(engine())->stats; }

bool sample_position(Vec3 position, float max_distance, Vec3& out) {
    float d = std::max(0.0f, max_distance);
    return system_for(engine())->snap(position, Vec3{d, d, d}, out);
}

}  // namespace navigation

}  // namespace lifesim
