#pragma once
// Tweens: values animated over time with easing, loops, sequences and callbacks. A tween
// advances in the tween step of the frame it is made in; its start value is read when it
// starts (after its delay). Tweens bound to a target object die quietly with it.
#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/core/detail/Pool.h"
#include "engine/tween/Ease.h"
#include "engine/tween/InlineFunction.h"

#include <functional>
#include <memory>
#include <vector>

namespace engine {

class Transform;

/// A tween's callback: a callable whose captures (up to 64 bytes: two Refs and a few numbers)
/// are kept inside the tween (see InlineFunction).
using TweenCallback = InlineFunction<void(), 64>;

enum class LoopType { Restart, Yoyo, Incremental };
enum class RotateMode { Fast, FastBeyond360 };  // shortest way, or the Euler angles directly

class TweenCore {
public:
    virtual ~TweenCore() = default;

    float duration = 0;            // seconds of one loop
    float delay = 0;               // seconds before the first loop
    Ease ease = Ease::OutQuad;
    // A designer's easing curve, copied into recycled memory (a hit's flash sets one); used
    // instead of `ease` while `curved` is set.
    std::vector<Keyframe, detail::PoolAllocator<Keyframe>> curve;
    bool curved = false;
    int loops = 1;                 // -1: forever
    LoopType loopType = LoopType::Restart;
    bool relative = false;
    bool unscaled = false;         // advance by real frame time
    bool autoKill = true;
    TweenCallback onStart, onUpdate, onStepComplete, onComplete, onKill;
    std::shared_ptr<detail::Handle> target;   // the tween dies with this object

    bool IsActive() const { return !killed_; }
    bool IsPlaying() const { return !killed_ && !paused_ && !complete_; }
    bool IsComplete() const { return complete_; }
    float Elapsed() const { return position_; }
    float FullDuration() const { return loops < 0 ? 1e30f : duration * float(std::max(loops, 1)); }
    bool InSequence() const { return inSequence_; }

    /// Moves the tween by `dt` seconds (delay first). Returns false when it has ended.
    bool Advance(float dt);
    /// Puts the tween at `position` seconds after its delay (used by sequences).
    void Goto(float position);
    void Kill(bool complete);
    void Complete();
    void Pause() { paused_ = true; }
    void Play() { paused_ = false; }
    void Restart();

protected:
    virtual void Startup() {}                          // read start values
    virtual void Apply(float eased, bool forward) = 0;  // set the value for eased progress
    virtual void NextIncrement() {}                    // incremental loop: shift the range
    virtual void LoopRestarted() {}                    // a new loop begins (sequences rewind)

private:
    friend class TweenManager;
    template <class> friend struct TweenAccess;
public:
    // Sequences place tweens on their timeline through these.
    bool started_ = false, killed_ = false, paused_ = false, complete_ = false, inSequence_ = false;
    float position_ = 0;          // seconds since the delay ended, over all loops
    int incrementsApplied_ = 0;
private:
    float Ease01(float t) const;
    void EnsureStarted();
    float delayElapsed_ = 0;
};

/// A handle to a tween: chain settings on it right after making it.
class Tween {
public:
    Tween() = default;
    explicit Tween(std::shared_ptr<TweenCore> core) : core_(std::move(core)) {}

    Tween& SetEase(Ease ease);
    Tween& SetEase(const AnimationCurve& curve);
    Tween& SetLoops(int loops, LoopType type = LoopType::Restart);
    Tween& SetRelative(bool relative = true);
    Tween& SetDelay(float seconds);
    Tween& SetUpdate(bool unscaledTime);
    Tween& SetAutoKill(bool autoKill);
    Tween& SetTarget(const Object& target);
    Tween& OnStart(TweenCallback f);
    Tween& OnUpdate(TweenCallback f);
    Tween& OnStepComplete(TweenCallback f);
    Tween& OnComplete(TweenCallback f);
    Tween& OnKill(TweenCallback f);

    /// Stops the tween; with `complete` it first jumps to its end (and calls OnComplete).
    void Kill(bool complete = false);
    void Complete();
    void Pause();
    void Play();
    void Restart();

    bool IsActive() const { return core_ && core_->IsActive(); }
    bool IsPlaying() const { return core_ && core_->IsPlaying(); }
    bool IsComplete() const { return core_ && core_->IsComplete(); }
    float Duration(bool includeLoops = true) const;
    float Elapsed() const { return core_ ? core_->Elapsed() : 0.0f; }
    explicit operator bool() const { return IsActive(); }
    const std::shared_ptr<TweenCore>& core() const { return core_; }

private:
    std::shared_ptr<TweenCore> core_;
};

/// A timeline of tweens and callbacks.
class Sequence {
public:
    Sequence();
    Sequence& Append(const Tween& tween);
    Sequence& Join(const Tween& tween);
    Sequence& Insert(float atPosition, const Tween& tween);
    Sequence& AppendInterval(float seconds);
    Sequence& AppendCallback(TweenCallback callback);
    Sequence& InsertCallback(float atPosition, TweenCallback callback);
    Sequence& Prepend(const Tween& tween);
    /// The sequence as a tween (for settings, Kill, Until).
    Tween& tween() { return handle_; }
    operator Tween&() { return handle_; }
    Tween* operator->() { return &handle_; }

private:
    Tween handle_;
};

class TweenManager {
public:
    // Room for the tweens of a busy scene (every block punching and flashing), set aside once.
    TweenManager() {
        tweens_.reserve(256);
        added_.reserve(64);
        advancing_.reserve(256);
    }
    void Add(const std::shared_ptr<TweenCore>& tween);
    /// Advances every playing tween (step 6 of the frame).
    void Advance(float scaledDelta, float unscaledDelta);
    /// Kills the tweens bound to `target`; returns how many.
    int Kill(const Object& target, bool complete = false);
    void KillAll(bool complete = false);
    size_t activeCount() const;

private:
    std::vector<std::shared_ptr<TweenCore>> tweens_;
    std::vector<std::shared_ptr<TweenCore>> added_;   // made since the last tween step
    std::vector<std::shared_ptr<TweenCore>> advancing_;   // the step's copy, kept from frame to frame
};

/// The tween library's front door.
class DOTween {
public:
    /// Tweens a value through `getter` and `setter` (each with up to 48 bytes of captures).
    template <class V>
    static Tween To(InlineFunction<V()> getter, InlineFunction<void(V)> setter, V endValue, float duration);
    static Sequence MakeSequence() { return Sequence(); }
    static int Kill(const Object& target, bool complete = false);
    static void KillAll(bool complete = false);
    /// Registers a tween made by a module (material and image colours).
    static Tween Add(std::shared_ptr<TweenCore> core);
};

// ---- transform tweens ----
Tween DOMove(Transform& t, const vec3& to, float duration);
Tween DOMoveX(Transform& t, float to, float duration);
Tween DOMoveY(Transform& t, float to, float duration);
Tween DOMoveZ(Transform& t, float to, float duration);
Tween DOLocalMove(Transform& t, const vec3& to, float duration);
Tween DOLocalMoveX(Transform& t, float to, float duration);
Tween DOLocalMoveY(Transform& t, float to, float duration);
Tween DOLocalMoveZ(Transform& t, float to, float duration);
Tween DORotate(Transform& t, const vec3& toEuler, float duration, RotateMode mode = RotateMode::Fast);
Tween DOLocalRotate(Transform& t, const vec3& toEuler, float duration, RotateMode mode = RotateMode::Fast);
Tween DORotateQuaternion(Transform& t, const quat& to, float duration);
Tween DOScale(Transform& t, const vec3& to, float duration);
Tween DOScale(Transform& t, float to, float duration);

// ---- value tweens ----
namespace detail {
template <class V> V TweenLerp(const V& a, const V& b, float t) { return a + (b - a) * t; }
template <> inline quat TweenLerp<quat>(const quat& a, const quat& b, float t) { return glm::slerp(a, b, t); }
template <class V> V TweenAdd(const V& a, const V& b) { return a + b; }
template <> inline quat TweenAdd<quat>(const quat& a, const quat& b) { return a * b; }
template <class V> V TweenDiff(const V& from, const V& to) { return to - from; }
template <> inline quat TweenDiff<quat>(const quat& from, const quat& to) { return glm::inverse(from) * to; }

template <class V>
class ValueTween final : public TweenCore {
public:
    InlineFunction<V()> getter;
    InlineFunction<void(V)> setter;
    V endArgument{};
    V start{}, end{};

protected:
    void Startup() override {
        start = getter();
        end = relative ? TweenAdd(start, endArgument) : endArgument;
        if constexpr (std::is_same_v<V, quat>) {
            if (glm::dot(start, end) < 0.0f) end = -end;  // the shortest way round
        }
    }
    void Apply(float eased, bool) override { setter(TweenLerp(start, end, eased)); }
    void NextIncrement() override {
        V diff = TweenDiff(start, end);
        start = end;
        end = TweenAdd(end, diff);
    }
};
}

template <class V>
Tween DOTween::To(InlineFunction<V()> getter, InlineFunction<void(V)> setter, V endValue, float duration) {
    // Tweens come and go by the dozen a second (a hit's punch and flash): their memory is recycled.
    auto core = std::allocate_shared<detail::ValueTween<V>>(detail::PoolAllocator<detail::ValueTween<V>>());
    core->getter = std::move(getter);
    core->setter = std::move(setter);
    core->endArgument = endValue;
    core->duration = duration;
    return Add(core);
}

/// Routine wait for the end (completion or kill) of a tween: co_await Until(TweenEnded(t)).
std::function<bool()> TweenEnded(const Tween& tween);

}
