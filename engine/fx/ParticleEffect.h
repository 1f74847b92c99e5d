#pragma once
// ParticleEffect: a small particle system (explosions, coin sparks, death puffs). It plays when
// its object is shown, emits bursts and a steady rate, moves its particles under gravity and
// fades them by colour and size over their life. The renderer draws `particles()` as
// camera-facing quads; the EffectsService advances every effect once a frame, after Update.
// All randomness comes from the engine's shared Random, so a seeded run repeats exactly.
#include "engine/core/ServiceOrder.h"
#include "engine/core/Component.h"
#include "engine/core/Engine.h"
#include "engine/core/Math.h"
#include "engine/core/Color.h"
#include "engine/tween/Ease.h"
#include "engine/tween/InlineVector.h"

#include <cstdint>
#include <vector>

namespace engine {

class GameObject;

enum class ParticleSystemSimulationSpace { Local, World };
/// What happens once the effect has stopped and its last particle has died.
enum class ParticleSystemStopAction { None, Disable, Destroy, Callback };
enum class ParticleSystemShapeType { Sphere, Hemisphere, Cone, Box };
enum class ParticleSystemStopBehavior { StopEmittingAndClear, StopEmitting };

/// A value picked uniformly between min and max for each particle (min == max: a constant).
struct MinMaxFloat {
    float min = 0.0f, max = 0.0f;
    constexpr MinMaxFloat() = default;
    constexpr MinMaxFloat(float constant) : min(constant), max(constant) {}
    constexpr MinMaxFloat(float lo, float hi) : min(lo), max(hi) {}
    float Pick() const;   // draws from Random only when min != max
};

/// Colour keys over a particle's normalized age 0..1, in time order, interpolated linearly. Up
/// to four keys live in the gradient itself, so an effect made from a template copies them
/// without the heap.
struct Gradient {
    struct Key {
        float time = 0.0f;   // 0..1
        Color color;
    };
    using Keys = InlineVector<Key, 4>;
    Keys keys;
    Gradient() = default;
    Gradient(Keys k) : keys(std::move(k)) {}
    /// Clamps outside the first and last key; white when there are no keys.
    Color Evaluate(float t) const;
};

struct ParticleBurst {
    float time = 0.0f;        // seconds from the start of each cycle of the effect
    int count = 10;
    int cycles = 1;           // how many times the burst repeats
    float repeatInterval = 0.01f;   // seconds between repeats
};

class ParticleEffect : public Component {
public:
    struct MainModule {
        float duration = 5.0f;            // seconds of one cycle
        bool looping = true;
        float startDelay = 0.0f;          // seconds before the first emission
        MinMaxFloat startLifetime{5.0f};  // seconds
        MinMaxFloat startSpeed{5.0f};     // units per second, along the shape's direction
        MinMaxFloat startSize{1.0f};      // world units (quad side)
        MinMaxFloat startRotation{0.0f};  // degrees about the view axis
        Color startColor = Color::White();
        float gravityModifier = 0.0f;     // multiples of 9.81 units/s² downwards (world -y)
        float simulationSpeed = 1.0f;
        int maxParticles = 1000;
        ParticleSystemSimulationSpace simulationSpace = ParticleSystemSimulationSpace::Local;
        bool playOnAwake = true;          // plays whenever the object is shown (OnEnable)
        ParticleSystemStopAction stopAction = ParticleSystemStopAction::None;
    };
    struct EmissionModule {
        bool enabled = true;
        MinMaxFloat rateOverTime{10.0f};  // particles per second (picked once a frame)
        InlineVector<ParticleBurst, 2> bursts;   // more than two go to the heap
    };
    struct ShapeModule {
        bool enabled = true;              // off: every particle starts at the centre, along +z
        ParticleSystemShapeType shapeType = ParticleSystemShapeType::Cone;
        float radius = 1.0f;              // sphere, hemisphere, cone base
        float angle = 25.0f;              // cone half-angle, degrees
        vec3 position{0.0f};              // offset of the shape in the effect's space
        vec3 rotation{0.0f};              // Euler degrees; the shape emits along its +z
        vec3 scale{1.0f};                 // box size (and scales the other shapes)
    };
    struct ColorOverLifetimeModule {
        bool enabled = false;
        Gradient color;                   // multiplies the start colour
    };
    struct SizeOverLifetimeModule {
        bool enabled = false;
        AnimationCurve size;              // multiplies the start size, over normalized age
    };

    /// One live particle. Positions and velocities are in the simulation space (see
    /// `simulationToWorld`).
    struct Particle {
        vec3 position{0.0f};
        vec3 velocity{0.0f};
        Color startColor;
        Color color;                      // current colour (start colour × colour over life)
        float startSize = 1.0f;
        float size = 1.0f;                // current size
        float startLifetime = 1.0f;       // seconds
        float remainingLifetime = 1.0f;   // seconds; the particle dies at 0
        float rotation = 0.0f;            // degrees about the view axis (0: upright)
    };

    MainModule main;
    EmissionModule emission;
    ShapeModule shape;
    ColorOverLifetimeModule colorOverLifetime;
    SizeOverLifetimeModule sizeOverLifetime;

    ~ParticleEffect() override;

    /// Starts (or restarts after a stop) the effect; with children, every effect below too.
    void Play(bool withChildren = true);
    /// Stops emitting; the particles already out live on unless told to clear.
    void Stop(bool withChildren = true,
              ParticleSystemStopBehavior behavior = ParticleSystemStopBehavior::StopEmitting);
    /// Removes every particle at once (the effect keeps playing if it was).
    void Clear(bool withChildren = true);
    /// Emits `count` particles now, whether playing or not.
    void Emit(int count);

    /// Playing: started and not stopped (it may be in its start delay, or out of particles
    /// between bursts). A stopped effect whose particles still fly is not playing.
    bool isPlaying() const { return playing_; }
    bool isEmitting() const { return playing_ && emitting_; }
    bool isStopped() const { return !playing_ && particles_.empty(); }
    /// Still playing or still has particles; with children, any effect below counts too.
    bool isAlive(bool withChildren = true) const;
    /// Seconds into the current cycle.
    float time() const { return float(time_); }

    const std::vector<Particle>& particles() const { return particles_; }
    int particleCount() const { return int(particles_.size()); }
    /// Maps particle positions to the world: identity in world space, the object's
    /// local-to-world matrix in local space.
    mat4 simulationToWorld() const;

    /// Advances the effect by `deltaTime` seconds of game time (times `main.simulationSpeed`),
    /// then runs the stop action if it just finished. Called by the EffectsService.
    void Simulate(float deltaTime);

protected:
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

private:
    void EmitOne();
    void EmitOver(double from, double to);
    void RunStopAction();
    template <class F> void ForFamily(bool withChildren, F&& act);
    // Storage for the particles comes from a pool kept between effects (a block's burst plays
    // once and goes), sized for what the effect can have out at once; it goes back when the
    // effect is hidden or destroyed.
    void TakeStorage();
    void GiveBackStorage();
    size_t ExpectedPeak() const;

    std::vector<Particle> particles_;
    bool playing_ = false;
    bool emitting_ = false;     // within the duration (a finished one-shot plays out its particles)
    bool played_ = false;       // has played since the last stop action ran
    double time_ = 0;           // seconds into the current cycle (after the start delay)
    double delayLeft_ = 0;
    double emitCarry_ = 0;      // fractional particles owed by the rate
    bool registered_ = false;
};

/// Plays every effect on `root` and below it (the loss effect is a parent with children).
void PlayAll(GameObject& root);

/// Advances every effect on an active object once a frame, after Update.
class EffectsService : public EngineService {
public:
    int order() const override { return OrderOf(ServiceOrder::Effects); }
    void OnUpdate(float dt) override;

    void Register(ParticleEffect& effect);
    void Unregister(ParticleEffect& effect);
    size_t count() const;

private:
    std::vector<ParticleEffect*> effects_;
    bool iterating_ = false;
    bool holes_ = false;
};

}
