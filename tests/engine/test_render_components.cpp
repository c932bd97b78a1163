// What the front end draws: camera choice, particle systems, materials on renderers and the sky.
#include <algorithm>
#include <cmath>

#include <gtest/gtest.h>

#include "engine/assets.h"
#include "engine/camera.h"
#include "engine/particles.h"
#include "engine/render_components.h"
#include "engine/scene_loader.h"

#include "support/engine_fixture.h"

namespace lifesim {
namespace {

// Drives cameras, particle systems, mesh renderers and the sky in a running test world and checks
// the state they expose. The constructor registers the classes first, because scene texts and
// files name them by string. camera() and particles() put objects straight into the world, build()
// loads a text just for its errors, and other tests load the render_level scene. Much of what is
// checked hangs on liveness: switching a component or its object on or off changes the result of
// the next lookup, with no frame in between.
class RenderTest : public test::EngineTest {
protected:
    RenderTest() {
        register_render_classes();
        register_camera_classes();
        register_particle_classes();
    }
    // The camera is live as soon as it is added, before its depth is written. That works because
    // Camera::current() reads the depth at the time of the call.
    Camera& camera(const char* name, float depth, const char* tag = "") {
        GameObject& o = w().create(name);
        o.set_tag(tag);
        auto& c = o.add_component<Camera>();
        c.depth = depth;
        return c;
    }
    // A particle system on a new object, configured before it becomes live.
    ParticleSystem& particles(std::function<void(ParticleSystem&)> setup) {
        GameObject& o = w().create("Fx");
        o.set_active(false);
        auto& p = o.add_component<ParticleSystem>();
        setup(p);
        // Activation starts the system at once: burst particles exist when this returns, before a
        // frame has run. Settings such as burstCount, maxParticles and the object's rotation
        // therefore have to be made in setup.
        o.set_active(true);
        return p;
    }
    // The objects stay in the local BuiltScene and are not committed, so nothing reaches the
    // world. An empty result means that the text was accepted.
    std::vector<LoadError> build(const std::string& text) {
        auto parsed = SceneLoader::parse_text("scenes/inline.json", text);
        BuiltScene built;
        std::vector<LoadError> errors;
        e().scenes().loader().build_scene(*parsed, built, errors);
        return errors;
    }
};

// ---------------------------------------------------------------------------------------------
// Cameras
// ---------------------------------------------------------------------------------------------

TEST_F(RenderTest, CurrentCameraIsTheLiveOneWithTheHighestDepthFirstComeOnTies) {
    EXPECT_FALSE(Camera::current());
    Camera& a = camera("A", 0);
    Camera& b = camera("B", 1);
    Camera& c = camera("C", 1);
    EXPECT_EQ(Camera::current().try_get(), &b);  // tie with C: B became live first
    b.set_enabled(false);
    EXPECT_EQ(Camera::current().try_get(), &c);
    c.game_object().set_active(false);
    EXPECT_EQ(Camera::current().try_get(), &a);
    // The order of these two lines decides the tie at depth 1: C comes back first and B second, so
    // C now wins where B won before.
    c.game_object().set_active(true);
    b.set_enabled(true);  // live again, now after C
    EXPECT_EQ(Camera::current().try_get(), &c);
    c.depth = -1;  // depth is read when asked
    EXPECT_EQ(Camera::current().try_get(), &b);
    // Destruction takes two steps here, the request and the sweep. Afterwards A at depth 0 beats C
    // at depth -1, and two live cameras remain.
    w().destroy(&b.game_object());
    w().sweep_destroyed();
    EXPECT_EQ(Camera::current().try_get(), &a);
    EXPECT_EQ(Camera::live().size(), 2u);
}

TEST_F(RenderTest, MainCameraIsTheFirstLiveCameraTaggedMainCamera) {
    EXPECT_FALSE(Camera::main());
    // Reading through an empty reference throws instead of crashing, so a scene without a main
    // camera gives an error that can be caught.
    EXPECT_THROW((void)Camera::main()->depth, MissingReference);
    Camera& untagged = camera("Overview", 10);
    // Two cameras carry the tag but neither is live: one has its component disabled, the other
    // sits on an inactive object. Both must be passed over.
    Camera& off = camera("Off", 0, "MainCamera");
    off.set_enabled(false);
    Camera& hidden = camera("Hidden", 0, "MainCamera");
    hidden.game_object().set_active(false);
    EXPECT_FALSE(Camera::main());
    Camera& player = camera("Player", 0, "MainCamera");
    EXPECT_EQ(Camera::main().try_get(), &player);
    EXPECT_EQ(Camera::current().try_get(), &untagged);  // main is a lookup, not the drawing camera
    // Hidden was created before Player but becomes live after it, and the order of becoming live
    // is what counts. Once Player loses the tag, Hidden is next.
    hidden.game_object().set_active(true);
    EXPECT_EQ(Camera::main().try_get(), &player);
    player.game_object().set_tag("Untagged");
    EXPECT_EQ(Camera::main().try_get(), &hidden);

    ASSERT_TRUE(e().scenes().load_now("render_level"));  // the scene's camera replaces all of these
    ASSERT_TRUE(Camera::main());
    EXPECT_EQ(Camera::main()->game_object().name(), "Main Camera");
    EXPECT_FLOAT_EQ(Camera::main()->fieldOfView, 50);
    EXPECT_EQ(Camera::live().size(), 1u);
}

// ---------------------------------------------------------------------------------------------
// Particles
// ---------------------------------------------------------------------------------------------

TEST_F(RenderTest, ParticleTemplateCopyPlaysOnActivationAndIsGoneAfterItsDuration) {
    TemplateRef burst;
    burst.name = "particle_burst";
    GameObject* fx = instantiate(burst, {1, 2, 3}, Quat::identity());
    ASSERT_NE(fx, nullptr);
    // The reference turns false when the object is destroyed, which a raw pointer cannot show.
    // After that, neither fx nor ps may be used.
    Ref<GameObject> ref(fx);
    auto ps = fx->get_component<ParticleSystem>();
    EXPECT_TRUE(ps->is_playing());
    EXPECT_EQ(ps->particle_count(), 5u);  // the burst
    EXPECT_EQ(ps->particles()[0].position, (Vec3{1, 2, 3}));
    w().destroy(fx, ps->duration);
    // Frames last 1/60 s, so 20 of them are a third of a second, short of the 0.5 s delay given to
    // destroy().
    frames(20);
    EXPECT_TRUE(ref);
    EXPECT_GT(ps->particle_count(), 0u);
    frames(11);  // 31 frames > 0.5 s
    EXPECT_FALSE(ref);
}

TEST_F(RenderTest, EmissionFollowsRateDurationAndLifetime) {
    ParticleSystem& p = particles([](ParticleSystem& s) {
        s.duration = 1;
        s.loop = false;
        s.emissionRate = 10;
        s.startLifetime = 0.5f;
    });
    // Thirty frames are 0.5 s, and 10 per second for 0.5 s makes 5 particles. The oldest has not
    // yet outlived its 0.5 s lifetime.
    frames(30);
    EXPECT_EQ(p.particle_count(), 5u);
    frames(31);  // the cycle has ended: 10 emitted in all, those of the last half second alive
    EXPECT_FALSE(p.is_emitting());
    EXPECT_TRUE(p.is_playing());
    EXPECT_EQ(p.particle_count(), 5u);
    // Another 31 frames outlast the 0.5 s lifetime of the last particle emitted. With none left,
    // the system stops counting as playing.
    frames(31);
    EXPECT_EQ(p.particle_count(), 0u);
    EXPECT_FALSE(p.is_playing());

    // No frame runs in this part: the burst of 50 is cut to the maximum of 10 during activation.
    ParticleSystem& capped = particles([](ParticleSystem& s) {
        s.burstCount = 50;
        s.maxParticles = 10;
        s.emissionRate = 0;
    });
    EXPECT_EQ(capped.particle_count(), 10u);
    capped.stop();
    // stop() ends playing at once even though particles are alive, unlike a cycle that runs out,
    // which counts as playing until its last particle is gone.
    EXPECT_FALSE(capped.is_playing());
    EXPECT_EQ(capped.particle_count(), 10u);  // they live out their lifetimes
    capped.game_object().set_active(false);
    EXPECT_EQ(capped.particle_count(), 0u);
}

TEST_F(RenderTest, ParticlesAreDeterministicForASeedAndFollowTheObjectsUpAxis) {
    auto run = [&] {
        // Each run needs the seed set again, or the second would carry on from where the first
        // left the random sequence.
        e().random().seed(42);
        ParticleSystem& p = particles([](ParticleSystem& s) {
            s.emissionRate = 30;
            s.gravityModifier = 1;
        });
        frames(20);
        std::vector<Vec3> out;
        for (const Particle& q : p.particles()) out.push_back(q.position);
        // The positions are already copied out, since p is gone after this. The extra frame clears
        // the first system away before the second run begins.
        w().destroy(&p.game_object());
        frames(1);
        return out;
    };
    std::vector<Vec3> first = run(), second = run();
    // Thirty per second over 20 frames emits about ten. The check keeps two empty lists from
    // passing as equal.
    ASSERT_GT(first.size(), 5u);
    EXPECT_EQ(first, second);

    ParticleSystem& sideways = particles([](ParticleSystem& s) {
        s.burstCount = 1;
        s.emissionRate = 0;
        s.coneAngle = 0;
        s.startSpeed = 3;
        // A quarter turn about z lays the up axis along x. With a cone angle of 0 there is no
        // spread, so the whole speed of 3 lands on x; the sign is left open.
        s.game_object().set_euler_angles({0, 0, 90});
    });
    Vec3 v = sideways.particles()[0].velocity;
    EXPECT_NEAR(std::fabs(v.x), 3, 1e-4);
    EXPECT_NEAR(v.y, 0, 1e-4);
}

// ---------------------------------------------------------------------------------------------
// Materials and the sky
// ---------------------------------------------------------------------------------------------

TEST_F(RenderTest, SceneMaterialsReachRenderersAndCanBeReassigned) {
    ASSERT_TRUE(e().scenes().load_now("render_level"));
    auto wall = w().find("Wall")->get_component<MeshRenderer>();
    EXPECT_EQ(wall->mesh, MeshKind::Box);
    ASSERT_NE(wall->material_asset(), nullptr);
    EXPECT_EQ(wall->effective_color(), (Color{0.7f, 0.25f, 0.2f, 1}));
    EXPECT_EQ(MeshRenderer::live().size(), 1u);

    EXPECT_TRUE(wall->set_material("fx_Dusk"));
    EXPECT_TRUE(wall->material_asset()->gradient);
    EXPECT_FALSE(wall->set_material("fx_Marble"));
    EXPECT_EQ(wall->material.name, "fx_Dusk");
    EXPECT_EQ(logged("MeshRenderer on \"Wall\": material \"fx_Marble\" does not exist (the renderer keeps "
                     "\"fx_Dusk\")"),
              1u);

    Material code;
    code.name = "fx_Code";
    code.color = {0, 1, 0, 1};
    define_material(code);
    EXPECT_TRUE(wall->set_material("fx_Code"));
    EXPECT_EQ(wall->effective_color(), (Color{0, 1, 0, 1}));
    code.color = {0, 0, 1, 1};
    define_material(code);  // redefinition updates renderers that use it
    EXPECT_EQ(wall->effective_color(), (Color{0, 0, 1, 1}));
    // A colour set on the renderer wins over the material's until the override is cleared.
    wall->set_color({1, 0, 1, 1});
    EXPECT_EQ(wall->effective_color(), (Color{1, 0, 1, 1}));
    wall->clear_color_override();
    EXPECT_TRUE(wall->set_material(""));
    EXPECT_EQ(wall->effective_color(), (Color{1, 1, 1, 1}));

    wall->game_object().set_active(false);
    EXPECT_TRUE(MeshRenderer::live().empty());
}

TEST_F(RenderTest, SceneMaterialNamesAreChecked) {
    auto errors = build(R"({"objects": [{"name": "W", "components": [
        {"type": "MeshRenderer", "fields": {"material": "fx_Undefined"}}]}]})");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].text().find("unknown material \"fx_Undefined\""), std::string::npos)
        << errors[0].text();
    // The library placed after the object that names its material: the error says why.
    errors = build(R"({"objects": [
        {"name": "W", "components": [{"type": "MeshRenderer", "fields": {"material": "fx_Late", "mesh": "quad"}}]},
        {"name": "L", "components": [{"type": "MaterialLibrary", "fields": {"materials": [{"name": "fx_Late"}]}}]}
    ]})");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].text().find("must come earlier in the file: place its MaterialLibrary, such as the "
                                    "\"Palette\" template, before the objects that name it"),
              std::string::npos)
        << errors[0].text();

    // A library earlier in the same file defines what later objects name.
    EXPECT_TRUE(build(R"({"objects": [
        {"name": "L", "components": [{"type": "MaterialLibrary", "fields": {"materials": [{"name": "fx_Inline"}]}}]},
        {"name": "W", "components": [{"type": "MeshRenderer", "fields": {"material": "fx_Inline", "mesh": "quad"}}]}
    ]})")
                    .empty());

    // The entry at index 1 has a colour but no name, so the error pointer ends in /materials/1.
    errors = build(R"({"objects": [{"name": "L", "components": [
        {"type": "MaterialLibrary", "fields": {"materials": [{"name": "fx_Half"}, {"color": [1, 0, 0]}]}}]}]})");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].pointer, "/objects/0/components/0/fields/materials/1");
    EXPECT_EQ(find_material("fx_Half"), nullptr);  // a refused list defines nothing
}

TEST_F(RenderTest, SkyIsSetByTheSceneAndReplaceableAtRunTime) {
    ASSERT_TRUE(e().scenes().load_now("render_level"));
    EXPECT_EQ(sky(), Sky::solid({0.2f, 0.4f, 0.6f, 1}));

    EXPECT_TRUE(set_sky_material("fx_Dusk"));
    EXPECT_EQ(sky().mode, SkyMode::Gradient);
    EXPECT_EQ(sky().at(1), (Color{0.1f, 0.1f, 0.4f, 1}));
    EXPECT_EQ(sky().at(0), (Color{1, 0.5f, 0.2f, 1}));
    // Halfway between the red of 1 at the bottom and 0.1 at the top: (1 + 0.1) / 2 = 0.55.
    EXPECT_NEAR(sky().at(0.5f).r, 0.55f, 1e-6);

    EXPECT_FALSE(set_sky_material("fx_Nothing"));
    EXPECT_EQ(sky().mode, SkyMode::Gradient);

    // Black matches neither sky, so the change made by the operation below cannot be mistaken for
    // a leftover.
    set_sky(Sky::solid({0, 0, 0, 1}));
    auto settings = w().find("Settings")->get_component<RenderSettings>();
    // Calls the operation by name with a text argument, the way a stored event call names its
    // operation, rather than through a C++ method.
    OpArg arg;
    arg.kind = OpArg::Kind::text;
    arg.s = "fx_Brick";
    Registry::get().find("RenderSettings")->find_op("SetSkyMaterial")->call(*settings, arg);
    EXPECT_EQ(sky(), Sky::solid({0.7f, 0.25f, 0.2f, 1}));
    EXPECT_EQ(settings->skyMaterial.name, "fx_Brick");

    set_sky(Sky::solid({0, 0, 0, 1}));
    settings->game_object().set_active(false);
    // Going live applies the component's current skyMaterial. The operation changed that field to
    // fx_Brick, so brick returns and not the blue the scene was loaded with.
    settings->game_object().set_active(true);  // live again: the scene's sky comes back
    EXPECT_EQ(sky(), Sky::solid({0.7f, 0.25f, 0.2f, 1}));
}

}  // namespace
}  // namespace lifesim
