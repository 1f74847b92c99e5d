/*
 * Runs particle effects inside a world stepped at 0.02 s a frame and checks what can be read back:
 * particle counts, playing state, stop callbacks, particle values and storage addresses. Puff
 * builds a short one-shot burst that a test then adjusts, and Run steps the world while adding up
 * the fixture's clock. StopCounter sits on the same object as the effect and records its stop
 * callbacks. The settings that shape a burst must be written before the step that emits it, so
 * tests configure first, then run, then read.
 */
#include "engine/core/GameObject.h"
#include "engine/core/Random.h"
#include "engine/core/World.h"
#include "engine/fx/ParticleEffect.h"

#include <gtest/gtest.h>

using namespace engine;

namespace {

// Removes the effect's parent when the effect is over, as the game's death effects do.
struct StopCounter : Component {
    int stops = 0;
    // Stays -1 until a stop arrives while clock is set; no elapsed time is negative, so "never
    // called" cannot pass for a time. A later stop overwrites it.
    float at = -1;
    // Borrowed, not owned. Tests that need just the count leave it null.
    float* clock = nullptr;
    void OnParticleSystemStopped() override {
        ++stops;
        if (clock) at = *clock;
    }
};

struct ParticleEffectTest : ::testing::Test {
    // The frame length in seconds. Run divides by the same 0.02, so the two have to change
    // together.
    World world{0.02f};
    float clock = 0;   // seconds of frames stepped through Run

    // A one-shot puff: one burst of 10 at the start, 1 s lifetime, 0.5 s duration.
    ParticleEffect& Puff(GameObject& on) {
        auto& fx = on.AddComponent<ParticleEffect>();
        fx.main.looping = false;
        fx.main.duration = 0.5f;
        fx.main.startLifetime = 1.0f;
        fx.emission.rateOverTime = 0.0f;
        // With the rate at 0 this burst is the sole source of particles, so the tests can expect
        // exact counts.
        fx.emission.bursts = {{0.0f, 10}};
        return fx;
    }
    void Run(float seconds) {
        // Adding 0.5 before the cast rounds to the nearest frame count. A quotient that lands just
        // under a whole number would otherwise lose a frame; 0.7 s gives 35 steps.
        for (int i = 0; i < int(seconds / 0.02f + 0.5f); ++i) {
            world.Step();
            // Added after the step, so a callback raised inside Step reads the time before the
            // current frame.
            clock += 0.02f;
        }
    }
};

}

TEST_F(ParticleEffectTest, ShownEffectPlaysAndCallsBackOnceWhenItsLastParticleDies) {
    GameObject& enemy = GameObject::Create("Enemy");
    GameObject& death = GameObject::Create("DeathFx", &enemy.transform());
    death.SetActive(false);   // authored hidden: shown when the enemy dies
    auto& fx = Puff(death);
    fx.main.stopAction = ParticleSystemStopAction::Callback;
    auto& counter = death.AddComponent<StopCounter>();
    counter.clock = &clock;
    Run(0.5f);
    EXPECT_EQ(fx.particleCount(), 0);
    EXPECT_FALSE(fx.isPlaying()) << "hidden effects do not play";

    // Restarted at the moment of showing, so that counter.at reads as the age of the effect.
    clock = 0;
    death.SetActive(true);
    Run(0.02f);
    EXPECT_TRUE(fx.isPlaying());
    EXPECT_EQ(fx.particleCount(), 10);
    // About 0.72 s after showing: past the 0.5 s duration, short of the 1 s lifetime.
    Run(0.7f);
    EXPECT_FALSE(fx.isEmitting()) << "past its duration";
    EXPECT_TRUE(fx.isPlaying()) << "a one-shot plays on while its particles live";
    EXPECT_EQ(counter.stops, 0);
    Run(0.5f);
    EXPECT_EQ(counter.stops, 1);
    EXPECT_NEAR(counter.at, 1.02f, 0.03f) << "when the last particle died, not at the end of the duration";
    EXPECT_TRUE(fx.isStopped());
    Run(2.0f);
    EXPECT_EQ(counter.stops, 1);

    // Shown again: plays again, calls back again. Hidden mid-play: no call back.
    death.SetActive(false);
    death.SetActive(true);
    Run(1.2f);
    EXPECT_EQ(counter.stops, 2);
    death.SetActive(false);
    death.SetActive(true);
    // Leaves the particles well short of their 1 s, so hiding interrupts a live effect.
    Run(0.2f);
    death.SetActive(false);
    // Read without a step in between: hiding clears the particles at once.
    EXPECT_EQ(fx.particleCount(), 0);
    // Longer than the lifetime that was cut short, so a callback that was merely delayed would
    // show up here.
    Run(2.0f);
    EXPECT_EQ(counter.stops, 2);
}

TEST_F(ParticleEffectTest, StopActions) {
    // active and exists describe the object once the effect is over; active is not looked at when
    // exists is false.
    struct Case { ParticleSystemStopAction action; bool active, exists; int callbacks; };
    for (auto c : {Case{ParticleSystemStopAction::None, true, true, 0},
                   Case{ParticleSystemStopAction::Disable, false, true, 0},
                   Case{ParticleSystemStopAction::Destroy, false, false, 0},
                   Case{ParticleSystemStopAction::Callback, true, true, 1}}) {
        GameObject& go = GameObject::Create("Fx");
        auto& fx = Puff(go);
        fx.main.stopAction = c.action;
        // The Destroy case removes the object during Run. A Ref tests false once its object is
        // gone, where a plain reference would dangle.
        Ref<StopCounter> counter(go.AddComponent<StopCounter>());
        Ref<GameObject> object(go);
        Run(1.5f);
        EXPECT_EQ(bool(object), c.exists) << int(c.action);
        // The counter lives on this object, so one test guards both reads.
        if (object) {
            EXPECT_EQ(object->activeSelf(), c.active) << int(c.action);
            EXPECT_EQ(counter->stops, c.callbacks) << int(c.action);
        }
    }
}

TEST_F(ParticleEffectTest, LoopingEffectRunsUntilStoppedThenDrainsAndCallsBack) {
    GameObject& go = GameObject::Create("Smoke");
    auto& fx = go.AddComponent<ParticleEffect>();
    fx.main.duration = 1.0f;
    fx.main.startLifetime = 0.5f;
    fx.main.maxParticles = 20;
    // Uncapped, 100 per second living 0.5 s would settle at 50 particles, so the limit of 20 is
    // what holds the count down.
    fx.emission.rateOverTime = 100.0f;
    fx.main.stopAction = ParticleSystemStopAction::Callback;
    auto& counter = go.AddComponent<StopCounter>();
    Run(0.2f);
    EXPECT_NEAR(fx.particleCount(), 20, 1) << "100 per second for 0.2 s";
    Run(3.0f);
    EXPECT_EQ(fx.particleCount(), 20) << "held at maxParticles, still looping";
    EXPECT_EQ(counter.stops, 0);

    fx.Stop();
    // Unlike a one-shot past its duration, an effect stopped by hand no longer counts as playing
    // while its particles live; isAlive tells the difference.
    EXPECT_FALSE(fx.isPlaying());
    EXPECT_TRUE(fx.isAlive()) << "its particles still fly";
    Run(0.3f);
    EXPECT_EQ(counter.stops, 0);
    // Now 0.6 s after Stop, longer than the 0.5 s lifetime, so even a particle born in the last
    // frame is gone.
    Run(0.3f);
    EXPECT_FALSE(fx.isAlive());
    EXPECT_EQ(counter.stops, 1);
}

TEST_F(ParticleEffectTest, ParticlesFallFadeAndShrinkOverTheirLife) {
    GameObject& go = GameObject::Create("Spark");
    go.transform().SetPosition({5, 10, 0});
    auto& fx = Puff(go);
    fx.emission.bursts = {{0.0f, 1}};
    // With no shape the particle starts at the object's own position, which keeps the expected
    // values below plain arithmetic.
    fx.shape.enabled = false;
    fx.main.startSpeed = 2.0f;   // along the object's forward
    fx.main.gravityModifier = 1.0f;
    fx.main.simulationSpace = ParticleSystemSimulationSpace::World;
    fx.main.startColor = Color(1, 0.5f, 0, 1);
    fx.colorOverLifetime.enabled = true;
    fx.colorOverLifetime.color = Gradient({{0.0f, Color::White()}, {1.0f, Color(1, 1, 1, 0)}});
    fx.sizeOverLifetime.enabled = true;
    fx.sizeOverLifetime.size = AnimationCurve::Linear(0, 1, 1, 0);
    // One frame gives birth to the particle without ageing it; the 25 frames after the move bring
    // it to 0.5 s, half its life.
    Run(0.02f);
    go.transform().SetPosition({0, 0, 0});   // world-space particles stay where they were born
    Run(0.5f);
    ASSERT_EQ(fx.particleCount(), 1);
    const auto& p = fx.particles()[0];
    EXPECT_NEAR(p.position.x, 5.0f, 1e-4);
    EXPECT_NEAR(p.position.z, 2.0f * 0.5f, 0.01f);
    // The formula gives a fall of 1.23. Moving in 25 steps with each step's new velocity falls
    // about 0.05 further, which the tolerance allows.
    EXPECT_NEAR(p.position.y, 10.0f - 0.5f * 9.81f * 0.25f, 0.06f);
    EXPECT_NEAR(p.velocity.y, -9.81f * 0.5f, 1e-3);
    EXPECT_NEAR(p.remainingLifetime, 0.5f, 1e-3);
    EXPECT_NEAR(p.color.a, 0.5f, 1e-3);
    EXPECT_FLOAT_EQ(p.color.g, 0.5f) << "the gradient multiplies the start colour";
    EXPECT_NEAR(p.size, 0.5f, 1e-3);
    // World-space positions need no conversion, hence the identity.
    EXPECT_EQ(fx.simulationToWorld(), mat4(1.0f));

    // Local space: particles ride along with their object.
    fx.main.simulationSpace = ParticleSystemSimulationSpace::Local;
    go.transform().SetPosition({3, 0, 0});
    EXPECT_NEAR((fx.simulationToWorld() * vec4(0, 0, 0, 1)).x, 3.0f, 1e-5);
}

TEST_F(ParticleEffectTest, SameSeedSameParticlesAndChildrenPlayWithTheirParent) {
    auto shoot = [&](uint64_t seed) {
        // Seeded before anything is created, so that a run depends on its seed and not on what
        // earlier runs drew.
        Random::InitState(seed);
        GameObject& root = GameObject::Create("Explosion");
        root.SetActive(false);   // set up before it is shown, as a template is
        GameObject& child = GameObject::Create("Debris", &root.transform());
        auto& parent = Puff(root);
        auto& debris = Puff(child);
        for (auto* e : {&parent, &debris}) {
            e->main.playOnAwake = false;
            e->main.startSpeed = MinMaxFloat(1.0f, 4.0f);
            e->shape.shapeType = ParticleSystemShapeType::Sphere;
        }
        debris.shape.shapeType = ParticleSystemShapeType::Cone;
        root.SetActive(true);
        Run(0.1f);
        EXPECT_EQ(parent.particleCount() + debris.particleCount(), 0) << "not played by itself";
        PlayAll(root);
        Run(0.1f);
        EXPECT_EQ(debris.particleCount(), 10);
        // A copy, because the effect that owns the particles is destroyed below. The parent's 10
        // come first, then the child's 10.
        auto out = parent.particles();
        out.insert(out.end(), debris.particles().begin(), debris.particles().end());
        Object::DestroyImmediate(&root);
        return out;
    };
    auto a = shoot(7), b = shoot(7), c = shoot(8);
    ASSERT_EQ(a.size(), 20u);
    ASSERT_EQ(b.size(), a.size());
    bool differs = false;
    for (size_t i = 0; i < a.size(); ++i) {
        // Compared exactly: the same seed must repeat the same arithmetic, not just come close.
        EXPECT_EQ(a[i].position, b[i].position) << i;
        EXPECT_EQ(a[i].velocity, b[i].velocity) << i;
        differs = differs || a[i].position != c[i].position;
        const float speed = glm::length(a[i].velocity);
        EXPECT_TRUE(speed >= 1.0f - 1e-4f && speed <= 4.0f + 1e-4f) << speed;
    }
    EXPECT_TRUE(differs) << "another seed, another cloud";
}

// A block's burst plays once and goes; the next effect takes its storage instead of the heap.
// The storage must come back empty and never be shared by two effects that are out at once.
TEST_F(ParticleEffectTest, StorageOfAGoneEffectServesTheNextOneClean) {
    GameObject& first = GameObject::Create("FirstFx");
    auto& a = Puff(first);
    Run(0.02f);
    ASSERT_EQ(a.particleCount(), 10);
    // Kept for comparing addresses and not read through, since the storage may change hands.
    const ParticleEffect::Particle* kept = a.particles().data();
    first.SetActive(false);   // hidden: over, its storage goes back
    EXPECT_EQ(a.particleCount(), 0);

    GameObject& second = GameObject::Create("SecondFx");
    auto& b = Puff(second);
    // Fewer than the first effect's 10, so leftovers in the reused storage would raise the count.
    b.emission.bursts = {{0.0f, 3}};
    Run(0.02f);
    EXPECT_EQ(b.particleCount(), 3) << "nothing of the first effect's particles comes along";
    EXPECT_EQ(b.particles().data(), kept) << "the storage of the effect that went is taken again";

    first.SetActive(true);   // out again beside the second: storage of its own
    Run(0.02f);
    EXPECT_EQ(a.particleCount(), 10);
    EXPECT_EQ(b.particleCount(), 3);
    EXPECT_NE(a.particles().data(), b.particles().data());

    Object::DestroyImmediate(&second);   // destroyed with particles out: its storage goes back too
    GameObject& third = GameObject::Create("ThirdFx");
    auto& c = Puff(third);
    c.emission.bursts = {{0.0f, 2}};
    Run(0.02f);
    EXPECT_EQ(c.particleCount(), 2);
    EXPECT_EQ(a.particleCount(), 10);
}
