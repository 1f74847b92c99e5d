/*
 * Runs particle effects: emits particles from a shape, moves and ages them, and decides when an
 * effect is over. OnEnable registers the effect with EffectsService, whose OnUpdate calls Simulate
 * once per pass. Simulate first advances the particles already out, then emits through EmitOver,
 * Emit and EmitOne, and last runs the stop action if the effect has ended. The flags playing_,
 * emitting_ and played_ carry its state between calls. Particle arrays are borrowed from a locked
 * pool shared by the process and given back on disable or destruction.
 */
#include "engine/fx/ParticleEffect.h"

#include "engine/core/GameObject.h"
#include "engine/core/Random.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <mutex>

namespace engine {

namespace {

constexpr float kGravity = 9.81f;   // units per second², along world -y
constexpr float kTwoPi = 6.28318530717958647692f;

Color Multiply(const Color& a, const Color& b) { return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a}; }

// A uniformly random unit vector.
vec3 RandomDirection() {
    // Slices of equal height on a sphere have equal area, so a uniform z gives uniform directions.
    // For z = 0.6 the circle's radius is 0.8; the max below keeps rounding from putting a negative
    // number under the root.
    const float z = Random::Range(-1.0f, 1.0f);
    const float phi = Random::Range(0.0f, kTwoPi);
    const float r = std::sqrt(std::max(0.0f, 1.0f - z * z));
    return {r * std::cos(phi), r * std::sin(phi), z};
}

}

// A constant uses up no random number, so turning one into a range shifts what later draws from
// the shared Random return.
float MinMaxFloat::Pick() const { return min == max ? min : Random::Range(min, max); }

Color Gradient::Evaluate(float t) const {
    if (keys.empty()) return Color::White();
    if (t <= keys.front().time) return keys.front().color;
    for (size_t i = 1; i < keys.size(); ++i) {
        const Key& a = keys[i - 1];
        const Key& b = keys[i];
        if (t <= b.time) {
            // For keys at 0.2 and 0.6, t = 0.3 blends a quarter of the way. Two keys at the same
            // time make a hard step: the first ends one blend and the second starts the next.
            const float span = b.time - a.time;
            return span <= 0.0f ? b.color : Color::Lerp(a.color, b.color, (t - a.time) / span);
        }
    }
    return keys.back().color;
}

// ---------------------------------------------------------------------------------------------

ParticleEffect::~ParticleEffect() {
    // The service holds plain pointers, so a registered effect must be taken off its list before
    // it goes. The engine or the service may already be gone by then, hence both checks.
    if (registered_ && Engine::HasCurrent())
        if (auto* service = Engine::Current().FindService<EffectsService>()) service->Unregister(*this);
    GiveBackStorage();
}

namespace {

// Particle storage of effects that went, for the next ones. Shared by every engine of the
// process (tools play several at once on threads), kept for the process.
struct StoragePool {
    std::mutex lock;
    std::vector<std::vector<ParticleEffect::Particle>> spare;
};

StoragePool& Storage() {
    // Created on first use and not deleted, so effects destroyed while the process shuts down can
    // still give storage back.
    static auto* pool = [] {
        auto* p = new StoragePool();
        p->spare.reserve(64);
        return p;
    }();
    return *pool;
}

}

size_t ParticleEffect::ExpectedPeak() const {
    // The bursts of one cycle and what the rate keeps alive, never more than the cap.
    double peak = 1.0;
    // A burst of 10 with 3 cycles and a rate of 20 per second over 2 seconds give 1 + 30 + 40 =
    // 71. Doubles keep large settings from overflowing before the cap applies. This is an
    // estimate; the array can still grow past it.
    for (const ParticleBurst& b : emission.bursts) peak += double(std::max(0, b.count)) * double(std::max(1, b.cycles));
    peak += double(std::max(0.0f, emission.rateOverTime.max)) * double(std::max(0.0f, main.startLifetime.max));
    return size_t(std::min(std::ceil(peak), double(std::max(0, main.maxParticles))));
}

void ParticleEffect::TakeStorage() {
    const size_t wanted = ExpectedPeak();
    {
        StoragePool& pool = Storage();
        // Held just for the search and the handover; the reserve below may allocate and runs after
        // the lock is released.
        std::lock_guard<std::mutex> guard(pool.lock);
        // The latest spare that holds the peak, else the latest of all (it grows once, then
        // serves the larger effects).
        if (!pool.spare.empty()) {
            size_t pick = pool.spare.size() - 1;
            for (size_t i = pool.spare.size(); i-- > 0;)
                if (pool.spare[i].capacity() >= wanted) {
                    pick = i;
                    break;
                }
            particles_ = std::move(pool.spare[pick]);
            // Removes the emptied slot, so one buffer is not lent to two effects.
            pool.spare.erase(pool.spare.begin() + std::ptrdiff_t(pick));
        }
    }
    particles_.clear();
    particles_.reserve(wanted);
}

void ParticleEffect::GiveBackStorage() {
    // Nothing was borrowed, or it has been returned already. This lets OnDisable, OnDestroy and
    // the destructor each call it in turn.
    if (particles_.capacity() == 0) return;
    particles_.clear();
    StoragePool& pool = Storage();
    std::lock_guard<std::mutex> guard(pool.lock);
    // The move passes the buffer on without copying and leaves no capacity here, which EmitOne
    // takes as the sign to borrow again.
    pool.spare.push_back(std::move(particles_));
    particles_ = {};
}

namespace {

// Every effect on `g` and below it other than `lead`, on shown objects only (an object under
// a hidden one is hidden too), in hierarchy order. Walks the objects in place: playing a burst
// every shot builds no list.
template <class F> void ForShownBelow(const GameObject& g, const ParticleEffect* lead, F& act) {
    if (!g.activeInHierarchy()) return;
    // The component and child lists are walked in place, so act must not add or remove components
    // or objects.
    for (const auto& c : g.components())
        if (auto* e = dynamic_cast<ParticleEffect*>(c.get()); e && e != lead) act(*e);
    for (const Transform* child : g.transform().children()) ForShownBelow(child->gameObject(), lead, act);
}

}

// This effect first, then, with its children, the others the engine would play with it.
template <class F> void ParticleEffect::ForFamily(bool withChildren, F&& act) {
    // Runs even when this object is hidden; the walk below skips this effect so that it is not
    // handled twice.
    act(*this);
    if (withChildren) ForShownBelow(gameObject(), this, act);
}

void ParticleEffect::Play(bool withChildren) {
    ForFamily(withChildren, [](ParticleEffect& e) {
        // An effect that is already playing is left as it is, not restarted.
        if (!e.isActiveAndEnabled() || e.playing_) return;   // hidden effects do not play
        e.playing_ = true;
        e.emitting_ = true;
        // Arms the stop action; Simulate clears it when the action runs.
        e.played_ = true;
        e.time_ = 0.0;
        e.delayLeft_ = std::max(0.0f, e.main.startDelay);
        // Drops the fraction of a particle still owed from an earlier run.
        e.emitCarry_ = 0.0;
    });
}

void ParticleEffect::Stop(bool withChildren, ParticleSystemStopBehavior behavior) {
    ForFamily(withChildren, [behavior](ParticleEffect& e) {
        // played_ stays set, so the stop action still runs in a later Simulate, once no particles
        // are left.
        e.playing_ = false;
        e.emitting_ = false;
        if (behavior == ParticleSystemStopBehavior::StopEmittingAndClear) e.particles_.clear();
    });
}

void ParticleEffect::Clear(bool withChildren) {
    ForFamily(withChildren, [](ParticleEffect& e) { e.particles_.clear(); });
}

void ParticleEffect::Emit(int count) {
    for (int i = 0; i < count; ++i) EmitOne();
}

bool ParticleEffect::isAlive(bool withChildren) const {
    if (playing_ || !particles_.empty()) return true;
    if (!withChildren) return false;
    for (ParticleEffect* e : gameObject().GetComponentsInChildren<ParticleEffect>(true))
        if (e != this && (e->playing_ || !e->particles_.empty())) return true;
    return false;
}

mat4 ParticleEffect::simulationToWorld() const {
    return main.simulationSpace == ParticleSystemSimulationSpace::World ? mat4(1.0f) : transform().localToWorldMatrix();
}

void ParticleEffect::EmitOne() {
    // At the cap new particles are dropped; older ones are not replaced. Checked first, so an
    // effect with a cap of 0 borrows no storage.
    if (int(particles_.size()) >= std::max(0, main.maxParticles)) return;
    if (particles_.capacity() == 0) TakeStorage();
    vec3 position(0.0f);
    vec3 direction(0.0f, 0.0f, 1.0f);
    if (shape.enabled) {
        switch (shape.shapeType) {
        case ParticleSystemShapeType::Sphere:
        case ParticleSystemShapeType::Hemisphere: {
            direction = RandomDirection();
            // Folding the lower half onto the upper one keeps the directions uniform.
            if (shape.shapeType == ParticleSystemShapeType::Hemisphere) direction.z = std::abs(direction.z);
            // The cube root spreads points evenly through the volume: half the radius holds an
            // eighth of it, and the cube root of 0.125 is 0.5.
            position = direction * (shape.radius * std::cbrt(Random::value()));
            break;
        }
        case ParticleSystemShapeType::Cone: {
            // A point on the base disc; the farther out, the more the particle leans outwards,
            // up to the cone's angle at the rim.
            const float rim = std::sqrt(Random::value());
            const float phi = Random::Range(0.0f, kTwoPi);
            // At an angle of 25 degrees, a point halfway out leans 12.5. With no radius, every
            // particle starts at one point and the lean gets a draw of its own.
            const float lean = glm::radians(std::clamp(shape.angle, 0.0f, 90.0f)) *
                               (shape.radius > 0.0f ? rim : std::sqrt(Random::value()));
            position = vec3(std::cos(phi), std::sin(phi), 0.0f) * (shape.radius * rim);
            direction = {std::sin(lean) * std::cos(phi), std::sin(lean) * std::sin(phi), std::cos(lean)};
            break;
        }
        case ParticleSystemShapeType::Box:
            // A unit box around the centre, sized by shape.scale below; the direction stays +z.
            position = {Random::Range(-0.5f, 0.5f), Random::Range(-0.5f, 0.5f), Random::Range(-0.5f, 0.5f)};
            break;
        }
        const quat shapeRotation = math::Euler(shape.rotation);
        // Scaling comes before rotation so that it acts along the shape's own axes. The direction
        // is not scaled, so the scale does not change the speed.
        position = shapeRotation * (position * shape.scale) + shape.position;
        direction = shapeRotation * direction;
    }

    Particle p;
    const float speed = main.startSpeed.Pick();
    p.startLifetime = main.startLifetime.Pick();
    p.startSize = main.startSize.Pick();
    p.rotation = main.startRotation.Pick();
    // Simulate divides by the start lifetime, so a particle without one must not enter the list.
    // The random draws are already spent by then.
    if (p.startLifetime <= 0.0f) return;
    p.remainingLifetime = p.startLifetime;
    p.startColor = main.startColor;
    // Set for age 0 here, because a particle emitted in Simulate is not advanced until the next
    // call.
    p.color = colorOverLifetime.enabled ? Multiply(p.startColor, colorOverLifetime.color.Evaluate(0.0f)) : p.startColor;
    p.size = (sizeOverLifetime.enabled && !sizeOverLifetime.size.keys.empty())
                 ? p.startSize * sizeOverLifetime.size.Evaluate(0.0f)
                 : p.startSize;
    p.velocity = direction * speed;
    p.position = position;
    if (main.simulationSpace == ParticleSystemSimulationSpace::World) {
        // Converted once at birth, so the particle stays behind when the object moves on. The
        // velocity is rotated but not scaled.
        p.position = transform().TransformPoint(position);
        p.velocity = transform().rotation() * p.velocity;
    }
    particles_.push_back(p);
}

void ParticleEffect::EmitOver(double from, double to) {
    if (to <= from || !emission.enabled) return;
    // At 10 per second and 0.016 seconds a frame, 0.16 is owed each time. After seven frames 1.12
    // is due: one particle goes out and 0.12 is carried over.
    emitCarry_ += double(std::max(0.0f, emission.rateOverTime.Pick())) * (to - from);
    const int fromRate = int(std::floor(emitCarry_));
    emitCarry_ -= fromRate;
    for (const ParticleBurst& b : emission.bursts) {
        const int cycles = std::max(1, b.cycles);
        for (int c = 0; c < cycles; ++c) {
            const double at = double(b.time) + double(c) * double(std::max(0.0f, b.repeatInterval));
            // The start counts and the end does not, so a burst on the border of two steps fires
            // once. One placed at or past the duration does not fire, because the steps end there.
            if (at >= from && at < to) Emit(b.count);
        }
    }
    // Comes after the bursts, which therefore get the room left under the cap first.
    Emit(fromRate);
}

void ParticleEffect::Simulate(float deltaTime) {
    const double dt = double(deltaTime) * double(main.simulationSpeed);
    // With no time passing nothing moves or is emitted, but the end of the effect is still checked
    // below.
    if (dt > 0.0) {
        // Move and age the particles already out.
        vec3 gravity(0.0f, -kGravity * main.gravityModifier, 0.0f);
        if (main.simulationSpace == ParticleSystemSimulationSpace::Local)
            gravity = glm::inverse(transform().rotation()) * gravity;
        const float step = float(dt);
        const bool colour = colorOverLifetime.enabled;
        const bool sized = sizeOverLifetime.enabled && !sizeOverLifetime.size.keys.empty();
        // Survivors are packed to the front in their old order. kept does not get ahead of i, so
        // no unread particle is overwritten.
        size_t kept = 0;
        for (size_t i = 0; i < particles_.size(); ++i) {
            Particle p = particles_[i];
            p.remainingLifetime -= step;
            if (p.remainingLifetime <= 0.0f) continue;
            p.velocity += gravity * step;
            p.position += p.velocity * step;
            // Runs from 0 at birth toward 1: a particle with 0.5 of its 2 seconds left has age
            // 0.75.
            const float age = 1.0f - p.remainingLifetime / p.startLifetime;
            if (colour) p.color = Multiply(p.startColor, colorOverLifetime.color.Evaluate(age));
            if (sized) p.size = p.startSize * sizeOverLifetime.size.Evaluate(age);
            particles_[kept++] = p;
        }
        particles_.resize(kept);

        // Emit for the time that passed, cycle by cycle.
        if (playing_ && emitting_) {
            double left = dt;
            if (delayLeft_ > 0.0) {
                // The delay uses up just its share of the step: with 0.05 left to wait and a step
                // of 0.08, emission covers the remaining 0.03.
                const double waited = std::min(delayLeft_, left);
                delayLeft_ -= waited;
                left -= waited;
            }
            // A cycle of zero length would use up no time, and the loop below would make no
            // progress.
            const double duration = std::max(0.0001f, main.duration);
            // A step may cross cycles: with duration 1, time 0.9 and 0.3 left, it emits for 0.9 to
            // 1.0, then 0 to 0.2. After 1000 cycles in one call the remaining time is dropped.
            for (int guard = 0; left > 0.0 && emitting_ && guard < 1000; ++guard) {
                const double end = std::min(time_ + left, duration);
                EmitOver(time_, end);
                left -= end - time_;
                time_ = end;
                if (time_ >= duration) {
                    if (main.looping) time_ = 0.0;
                    else emitting_ = false;
                }
            }
        }
    }
    // A one-shot that has played out its duration and its last particle is over.
    if (playing_ && !emitting_ && particles_.empty()) playing_ = false;
    if (played_ && !playing_ && particles_.empty()) {
        // Cleared before the action, so it runs once per play and a receiver that calls Play can
        // arm it again.
        played_ = false;
        RunStopAction();
    }
}

void ParticleEffect::RunStopAction() {
    switch (main.stopAction) {
    case ParticleSystemStopAction::None: break;
    case ParticleSystemStopAction::Disable: gameObject().SetActive(false); break;
    case ParticleSystemStopAction::Destroy: Object::Destroy(&gameObject()); break;
    case ParticleSystemStopAction::Callback: {
        // A receiver may destroy the object or add components; call the ones there now, while
        // they still exist. An object has a handful of components: they are listed on the stack.
        const auto& components = gameObject().components();
        constexpr size_t kOnStack = 16;
        std::array<Ref<Component>, kOnStack> onStack;
        std::vector<Ref<Component>> far;
        const size_t n = components.size();
        if (n > kOnStack) far.reserve(n - kOnStack);
        for (size_t i = 0; i < n; ++i) {
            if (i < kOnStack) onStack[i] = Ref<Component>(components[i].get());
            else far.emplace_back(components[i].get());
        }
        // The count was taken beforehand, so components added by a receiver are not called. Index
        // 17 is found in far[1].
        for (size_t i = 0; i < n; ++i)
            if (Component* c = (i < kOnStack ? onStack[i] : far[i - kOnStack]).get()) c->OnParticleSystemStopped();
        break;
    }
    }
}

void ParticleEffect::OnEnable() {
    if (!registered_) {
        Engine::Current().Service<EffectsService>().Register(*this);
        registered_ = true;
    }
    // Left to this effect alone, as each effect below has its own OnEnable and playOnAwake.
    if (main.playOnAwake) Play(false);
}

void ParticleEffect::OnDisable() {
    // A hidden effect is over without ceremony: no stop action, nothing left to draw.
    playing_ = emitting_ = played_ = false;
    GiveBackStorage();
    if (registered_) {
        // This may happen while the service is in the middle of its pass; Unregister then leaves a
        // hole instead of moving the list.
        if (auto* service = Engine::Current().FindService<EffectsService>()) service->Unregister(*this);
        registered_ = false;
    }
}

void ParticleEffect::OnDestroy() {
    // If OnDisable ran first, the flag is already down and this does nothing.
    if (registered_) {
        if (auto* service = Engine::Current().FindService<EffectsService>()) service->Unregister(*this);
        registered_ = false;
    }
    GiveBackStorage();
}

void PlayAll(GameObject& root) {
    // The list already includes the effects below root, so none has to play its children as well.
    for (ParticleEffect* e : root.GetComponentsInChildren<ParticleEffect>()) e->Play(false);
}

// ---------------------------------------------------------------------------------------------

void EffectsService::Register(ParticleEffect& effect) {
    // A second entry would make the effect run twice as fast, with two Simulate calls per frame.
    if (std::find(effects_.begin(), effects_.end(), &effect) == effects_.end()) effects_.push_back(&effect);
}

void EffectsService::Unregister(ParticleEffect& effect) {
    auto it = std::find(effects_.begin(), effects_.end(), &effect);
    if (it == effects_.end()) return;
    // Erasing during the pass would shift later effects down, and the loop would skip one.
    if (iterating_) {
        *it = nullptr;
        holes_ = true;
    } else {
        effects_.erase(it);
    }
}

size_t EffectsService::count() const {
    // Leaves out the holes made during a pass.
    return size_t(std::count_if(effects_.begin(), effects_.end(), [](ParticleEffect* e) { return e != nullptr; }));
}

void EffectsService::OnUpdate(float dt) {
    iterating_ = true;
    const size_t n = effects_.size();   // effects shown during the pass start next frame
    // Goes by index because a Register during the pass may move the array. Null slots belong to
    // effects that left.
    for (size_t i = 0; i < n; ++i)
        if (ParticleEffect* e = effects_[i]) e->Simulate(dt);
    iterating_ = false;
    if (holes_) {
        // The holes are closed in one go, once no index into the list is in use.
        std::erase(effects_, nullptr);
        holes_ = false;
    }
}

}
