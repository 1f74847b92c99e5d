/*
 * Plays tweens from frame to frame and builds sequences and Transform tweens on top of them. A new
 * core waits in the manager's added list until the next step, which passes it the frame time;
 * Advance uses up the delay, and Goto turns the position into a loop and an eased progress for
 * Apply. A Sequence is itself a core whose Apply moves its children with Goto, so the manager
 * leaves those alone. Tween handles share their core with the manager, and killed_ is the flag by
 * which finished cores are dropped.
 */
#include "engine/tween/Tween.h"

#include "engine/core/Engine.h"
#include "engine/core/Transform.h"

#include <algorithm>
#include <cmath>

namespace engine {

// ---------------------------------------------------------------- TweenCore

float TweenCore::Ease01(float t) const { return curved ? EvaluateCurve(curve, t) : Evaluate(ease, t); }

// Runs Startup and onStart once, at the first Goto and so after any delay. The flag is set first,
// so a callback that moves this tween does not start it again. Restart leaves the flag set.
void TweenCore::EnsureStarted() {
    if (started_) return;
    started_ = true;
    Startup();
    if (onStart) onStart();
}

// Moves the tween by one frame and returns false once it is killed. A paused tween, or a complete
// one that has not been killed, still returns true.
bool TweenCore::Advance(float dt) {
    if (killed_) return false;
    // The handle outlives the object and its target turns null on destruction. onKill is not
    // called in this case.
    if (target && !target->target) {
        // The object went away: the tween ends quietly.
        killed_ = true;
        return false;
    }
    if (paused_ || complete_) return !killed_;
    if (delayElapsed_ < delay) {
        delayElapsed_ += dt;
        if (delayElapsed_ < delay) return true;
        // Time beyond the delay goes into the tween: with a delay of 0.5, 0.4 elapsed and a step
        // of 0.2, it starts 0.1 in. Pinning delayElapsed_ to the delay makes later steps skip this
        // block.
        dt = delayElapsed_ - delay;
        delayElapsed_ = delay;
    }
    Goto(position_ + dt);
    return !killed_;
}

// Moves to an absolute position, delay not included, and fires whatever callbacks lie on the way.
// It ignores paused_ and the delay, which is how Complete and sequences can drive a tween
// directly.
void TweenCore::Goto(float position) {
    if (killed_) return;
    EnsureStarted();
    const bool finite = loops >= 0;
    const int loopCount = std::max(loops, 1);
    const float full = FullDuration();
    // Frame times summed in floats fall a hair short of round durations: snap to the end.
    if (finite && position >= full - 1e-5f * std::max(1.0f, full)) position = full;
    // Endless tweens have no upper bound, so their position keeps growing.
    position_ = std::max(0.0f, finite ? std::min(position, full) : position);

    int loopIndex;
    float local;
    // Without a length there is nothing to divide by: the tween goes straight to the end of its
    // last loop.
    if (duration <= 0.0f) {
        loopIndex = loopCount - 1;
        local = 1.0f;
        position_ = full;
    } else if (finite && position_ >= full) {
        // At the very end the division below would name a loop that does not exist: three loops of
        // 2 seconds at position 6 give index 3. The last loop at its end is index 2 with local 1.
        loopIndex = loopCount - 1;
        local = 1.0f;
    } else {
        // For example, a duration of 2 and a position of 5 give loop 2 and local 0.5.
        loopIndex = int(std::floor(position_ / duration));
        if (finite) loopIndex = std::min(loopIndex, loopCount - 1);
        local = (position_ - float(loopIndex) * duration) / duration;
    }
    // incrementsApplied_ counts the loops already finished. A step from 0.9 to 2.3 with a duration
    // of 1 finishes loops 0 and 1 here before loop 2 is applied below. Moving to an earlier loop
    // does not lower the count.
    while (incrementsApplied_ < loopIndex) {
        // A frame that crosses the end of a loop first finishes that loop (its end value, the
        // callbacks a sequence holds up to its end), then starts the next one.
        const bool leavingBackwards = loopType == LoopType::Yoyo && (incrementsApplied_ % 2 == 1);
        // A yoyo's odd loops run back, so they end at progress 0 instead of 1.
        Apply(Ease01(leavingBackwards ? 0.0f : 1.0f), !leavingBackwards);
        if (killed_) return;
        if (loopType == LoopType::Incremental) NextIncrement();
        // Must be raised before LoopRestarted, which in a sequence reads it to learn the direction
        // of the loop that starts.
        ++incrementsApplied_;
        LoopRestarted();
        if (onStepComplete) onStepComplete();
    }
    bool backwards = loopType == LoopType::Yoyo && (loopIndex % 2 == 1);
    // Time is reversed before easing, so the way back retraces the same curve: local 0.25 on an
    // odd loop shows the value of 0.75 on an even one.
    float t = backwards ? 1.0f - local : local;
    Apply(Ease01(t), !backwards);
    if (onUpdate) onUpdate();

    if (finite && position_ >= full && !complete_) {
        // Set before the callbacks, so that a Complete call from one of them does nothing. The
        // last loop's onStepComplete fires here and not in the loop above, which gives three calls
        // for three loops.
        complete_ = true;
        if (onStepComplete) onStepComplete();
        if (onComplete) onComplete();
        // onComplete may have killed the tween already; the check keeps onKill from firing twice.
        if (autoKill && !killed_) {
            killed_ = true;
            if (onKill) onKill();
        }
    }
}

// Ends the tween for good, first jumping to its end when asked. An endless tween has no end, so it
// keeps its current value and only reports completion.
void TweenCore::Kill(bool complete) {
    if (killed_) return;
    if (complete && !complete_) {
        if (loops >= 0) Goto(FullDuration());
        else {
            complete_ = true;
            if (onComplete) onComplete();
        }
    }
    // With autoKill the Goto above has already killed the tween and called onKill.
    if (!killed_) {
        killed_ = true;
        if (onKill) onKill();
    }
}

// Jumps to the end at once, even when the tween is paused or still waiting for its delay.
void TweenCore::Complete() {
    if (killed_ || complete_) return;
    if (loops < 0) return;  // an endless tween has no end to jump to
    Goto(FullDuration());
}

// Works only on a tween that is not killed, so replaying a finished one needs autoKill off. The
// delay is waited out again, but Startup and onStart do not run a second time.
void TweenCore::Restart() {
    if (killed_) return;
    position_ = 0;
    delayElapsed_ = 0;
    complete_ = false;
    paused_ = false;
    incrementsApplied_ = 0;
    // Comes after the count is zeroed, because a sequence would otherwise take this for a later
    // loop and keep some callbacks marked as fired.
    LoopRestarted();
    // A started tween shows its beginning right away; one that never started stays untouched until
    // its delay has passed.
    if (started_) Goto(0);
}

// ---------------------------------------------------------------- Tween handle

Tween& Tween::SetEase(Ease e) {
    // A handle without a core ignores the setters and still returns itself, so chained calls go
    // through. Copies of a handle change the same tween.
    if (core_) {
        core_->ease = e;
        core_->curve.clear();
        // Ease01 looks at this flag to choose between curve and ease, so the last SetEase call
        // wins.
        core_->curved = false;
    }
    return *this;
}
Tween& Tween::SetEase(const AnimationCurve& c) {
    if (core_) {
        // The keys are copied, so the caller's curve may change or go away. An empty curve still
        // counts as one and holds the progress at 0.
        core_->curve.assign(c.keys.begin(), c.keys.end());
        core_->curved = true;
    }
    return *this;
}
Tween& Tween::SetLoops(int loops, LoopType type) {
    if (core_) {
        // A negative count means endless; zero is stored as a single play.
        core_->loops = loops == 0 ? 1 : loops;
        core_->loopType = type;
    }
    return *this;
}
Tween& Tween::SetRelative(bool relative) {
    if (core_) core_->relative = relative;
    return *this;
}
// A sequence reads the delay and the full length when the tween is placed in it, so both must be
// set before that.
Tween& Tween::SetDelay(float seconds) {
    if (core_) core_->delay = seconds;
    return *this;
}
Tween& Tween::SetUpdate(bool unscaledTime) {
    if (core_) core_->unscaled = unscaledTime;
    return *this;
}
// When off, a completed tween stays with the manager until it is killed, and can be restarted.
Tween& Tween::SetAutoKill(bool autoKill) {
    if (core_) core_->autoKill = autoKill;
    return *this;
}
// The target does two jobs: Advance ends the tween once that object is destroyed, and
// TweenManager::Kill finds tweens by it.
Tween& Tween::SetTarget(const Object& target) {
    if (core_) core_->target = target.handle();
    return *this;
}
Tween& Tween::OnStart(TweenCallback f) {
    if (core_) core_->onStart = std::move(f);
    return *this;
}
Tween& Tween::OnUpdate(TweenCallback f) {
    if (core_) core_->onUpdate = std::move(f);
    return *this;
}
Tween& Tween::OnStepComplete(TweenCallback f) {
    if (core_) core_->onStepComplete = std::move(f);
    return *this;
}
Tween& Tween::OnComplete(TweenCallback f) {
    if (core_) core_->onComplete = std::move(f);
    return *this;
}
Tween& Tween::OnKill(TweenCallback f) {
    if (core_) core_->onKill = std::move(f);
    return *this;
}
void Tween::Kill(bool complete) {
    if (core_) core_->Kill(complete);
}
void Tween::Complete() {
    if (core_) core_->Complete();
}
void Tween::Pause() {
    if (core_) core_->Pause();
}
void Tween::Play() {
    if (core_) core_->Play();
}
void Tween::Restart() {
    if (core_) core_->Restart();
}
float Tween::Duration(bool includeLoops) const {
    if (!core_) return 0;
    return includeLoops ? core_->FullDuration() : core_->duration;
}

// ---------------------------------------------------------------- Sequence

namespace {
// A timeline as a tween: its duration is the length of one pass, and its progress is the playhead
// that places the children.
class SequenceTween final : public TweenCore {
public:
    // Holds either a tween or a callback. For a tween, `at` already includes its delay; `fired`
    // concerns callbacks and applies to the current loop.
    struct Entry {
        float at;
        std::shared_ptr<TweenCore> tween;
        TweenCallback callback;
        bool fired = false;
    };
    std::vector<Entry, engine::detail::PoolAllocator<Entry>> entries;
    // Where the latest appended or prepended item begins, which is where Join puts its tween.
    float lastStart = 0;

    // Takes over a tween and lengthens the timeline if needed. Placed at 2 with a delay of 0.5 and
    // a length of 1, it starts at 2.5 and the sequence lasts at least 3.5. The inSequence_ mark
    // makes the manager stop playing it by itself.
    void Place(float at, const std::shared_ptr<TweenCore>& t) {
        if (!t) return;
        t->inSequence_ = true;
        float start = at + t->delay;
        entries.push_back({start, t, nullptr});
        duration = std::max(duration, start + t->FullDuration());
    }

protected:
    // Forward, a callback fires when the playhead reaches it and a tween plays up to its end;
    // backward (the return leg of a yoyo) the same happens in reverse, tweens winding back to
    // their start.
    void Apply(float eased, bool forward) override {
        float t = eased * duration;
        for (size_t i = 0; i < entries.size(); ++i) {
            Entry& e = entries[i];
            if (e.callback) {
                const bool reached = forward ? t >= e.at - 1e-6f : t <= e.at + 1e-6f;
                if (!e.fired && reached) {
                    e.fired = true;
                    // Copied because the callback may append to this sequence, which can move the
                    // entries in memory while it runs. The loop goes by index for the same reason.
                    auto cb = e.callback;
                    cb();
                    if (!IsActive()) return;  // the callback killed the sequence
                }
                continue;
            }
            TweenCore& tween = *e.tween;
            const float local = std::max(0.0f, t - e.at);
            if (forward) {
                // A child not yet reached is left unstarted. One that has started in an earlier
                // loop is sent to 0 instead, so it shows its beginning again.
                if (t < e.at && !tween.started_) continue;
                if (tween.killed_ && tween.complete_) continue;
            } else {
                if (!tween.started_) continue;
                if (local >= tween.FullDuration() && tween.complete_) continue;
                // Goto refuses a killed tween, and a finished child has usually killed itself. For
                // a child at 1 lasting 1, a playhead coming back to 1.6 moves it to 0.6.
                tween.killed_ = tween.complete_ = false;  // winding back from its end
            }
            tween.Goto(local);
        }
    }
    void LoopRestarted() override {
        // The loop that starts now; in a yoyo, a callback on the turning point already fired.
        const bool backward = loopType == LoopType::Yoyo && (incrementsApplied_ % 2 == 1);
        // The point where the new loop begins. With a duration of 2, a callback at 2 fired as the
        // first leg ended, so it stays marked and does not fire again at once; the other callbacks
        // are armed anew.
        const float edge = backward ? duration : 0.0f;
        for (auto& e : entries) {
            e.fired = loopType == LoopType::Yoyo && incrementsApplied_ > 0 && e.callback &&
                      std::abs(e.at - edge) <= 1e-6f;
            if (e.tween) {
                // Children that ended in the last loop would ignore Goto, so they are revived
                // here. Their started_ flag stays, so they do not start up again.
                e.tween->killed_ = false;
                e.tween->complete_ = false;
                e.tween->position_ = 0;
                e.tween->incrementsApplied_ = 0;
            }
        }
    }
    friend class engine::Sequence;
};
}

Sequence::Sequence() {
    auto core = std::allocate_shared<SequenceTween>(engine::detail::PoolAllocator<SequenceTween>());
    // Linear keeps the playhead in step with time; the children bring their own easing. The
    // sequence is registered empty and filled afterwards, which works because it does not play
    // before the next manager step.
    core->ease = Ease::Linear;
    handle_ = DOTween::Add(core);
}

// The cast holds because the constructor puts a SequenceTween into the handle.
static SequenceTween& Core(Tween& t) { return static_cast<SequenceTween&>(*t.core()); }

Sequence& Sequence::Append(const Tween& tween) {
    auto& s = Core(handle_);
    // Saved before Place lengthens the sequence. Append 1 second, append 2, then join 3: the last
    // two both start at 1, and the next append starts at 4.
    s.lastStart = s.duration;
    s.Place(s.duration, tween.core());
    return *this;
}

Sequence& Sequence::Join(const Tween& tween) {
    auto& s = Core(handle_);
    s.Place(s.lastStart, tween.core());
    return *this;
}

// Leaves lastStart alone, so a later Join still lines up with the last append.
Sequence& Sequence::Insert(float at, const Tween& tween) {
    Core(handle_).Place(at, tween.core());
    return *this;
}

Sequence& Sequence::Prepend(const Tween& tween) {
    auto& s = Core(handle_);
    // The room to make is delay plus length, as Place adds the delay itself. Prepending 1 second
    // with a delay of 0.5 moves the old items by 1.5, and the new one runs from 0.5 to 1.5.
    float shift = tween.core() ? tween.core()->delay + tween.core()->FullDuration() : 0.0f;
    for (auto& e : s.entries) e.at += shift;
    s.duration += shift;
    s.Place(0, tween.core());
    s.lastStart = 0;
    return *this;
}

Sequence& Sequence::AppendInterval(float seconds) {
    auto& s = Core(handle_);
    // A Join after an interval therefore starts with the pause and plays during it. Negative
    // intervals count as zero.
    s.lastStart = s.duration;
    s.duration += std::max(0.0f, seconds);
    return *this;
}

// Takes no time and does not move lastStart, so a following Join still runs beside the last tween.
Sequence& Sequence::AppendCallback(TweenCallback callback) {
    auto& s = Core(handle_);
    s.entries.push_back({s.duration, nullptr, std::move(callback)});
    return *this;
}

Sequence& Sequence::InsertCallback(float at, TweenCallback callback) {
    auto& s = Core(handle_);
    s.entries.push_back({at, nullptr, std::move(callback)});
    // A callback beyond the end lengthens the sequence, since the playhead would not reach it
    // otherwise.
    s.duration = std::max(s.duration, at);
    return *this;
}

// ---------------------------------------------------------------- manager

void TweenManager::Add(const std::shared_ptr<TweenCore>& tween) { added_.push_back(tween); }

void TweenManager::Advance(float scaledDelta, float unscaledDelta) {
    // Tweens made before this step play from this frame; those made by callbacks during it
    // wait for the next.
    for (auto& t : added_)
        if (!t->inSequence_ && !t->killed_) tweens_.push_back(t);
    added_.clear();
    advancing_.assign(tweens_.begin(), tweens_.end());   // callbacks may add and kill tweens
    for (auto& t : advancing_) {
        // Checked again because a callback earlier in this step may have killed this tween or
        // placed it in a sequence.
        if (t->inSequence_ || t->killed_) continue;
        t->Advance(t->unscaled ? unscaledDelta : scaledDelta);
    }
    advancing_.clear();
    // Children leave the list here but live on in their sequence's entries.
    tweens_.erase(std::remove_if(tweens_.begin(), tweens_.end(),
                                 [](const auto& t) { return t->killed_ || t->inSequence_; }),
                  tweens_.end());
}

int TweenManager::Kill(const Object& target, bool complete) {
    int count = 0;
    auto kill = [&](std::vector<std::shared_ptr<TweenCore>>& list) {
        // Iterates over a copy, as onComplete and onKill may add tweens and so change the list.
        // Killed tweens stay listed until the next step removes them.
        auto copy = list;
        for (auto& t : copy)
            if (t->target == target.handle() && !t->killed_) {
                t->Kill(complete);
                ++count;
            }
    };
    kill(tweens_);
    kill(added_);
    return count;
}

// Children are passed over, so their own onKill is not called. A step in progress walks its
// separate list and skips what was killed here.
void TweenManager::KillAll(bool complete) {
    auto all = tweens_;
    all.insert(all.end(), added_.begin(), added_.end());
    for (auto& t : all)
        if (!t->inSequence_) t->Kill(complete);
    tweens_.clear();
    added_.clear();
}

// Paused tweens and completed ones that were not killed count too; a sequence counts as one,
// without its children.
size_t TweenManager::activeCount() const {
    size_t n = 0;
    for (auto& t : tweens_) n += (!t->killed_ && !t->inSequence_);
    for (auto& t : added_) n += (!t->killed_ && !t->inSequence_);
    return n;
}

// Manager and handle share the core, so the tween plays on even if the caller drops the handle.
Tween DOTween::Add(std::shared_ptr<TweenCore> core) {
    Engine::Current().tweens().Add(core);
    return Tween(std::move(core));
}

int DOTween::Kill(const Object& target, bool complete) { return Engine::Current().tweens().Kill(target, complete); }
void DOTween::KillAll(bool complete) { Engine::Current().tweens().KillAll(complete); }

std::function<bool()> TweenEnded(const Tween& tween) {
    // Completion is tested as well, because with autoKill off a tween ends without being killed.
    // The captured copy keeps the core alive as long as the condition is held.
    return [copy = tween] { return !copy.IsActive() || copy.IsComplete(); };
}

// ---------------------------------------------------------------- transform tweens

namespace {
Ref<Transform> R(Transform& t) { return Ref<Transform>(t); }

template <class V>
Tween Bound(Transform& t, InlineFunction<V()> get, InlineFunction<void(V)> set, V to, float duration) {
    Tween tw = DOTween::To<V>(std::move(get), std::move(set), to, duration);
    // Ties the tween to the Transform, so it ends when that is destroyed and can be killed through
    // it.
    tw.SetTarget(t);
    return tw;
}

Tween AxisMove(Transform& t, int axis, float to, float duration, bool local) {
    auto r = R(t);
    return Bound<float>(
        t,
        [r, axis, local] { return local ? r->localPosition()[axis] : r->position()[axis]; },
        [r, axis, local](float v) {
            // Complete and sequences reach the setter without the target check in Advance, so it
            // checks the reference itself.
            if (!r) return;
            // The position is read afresh on each update and only one component replaced, so
            // tweens on x and y can run together.
            vec3 p = local ? r->localPosition() : r->position();
            p[axis] = v;
            local ? r->SetLocalPosition(p) : r->SetPosition(p);
        },
        to, duration);
}

Tween RotateTween(Transform& t, const vec3& toEuler, float duration, RotateMode mode, bool local) {
    auto r = R(t);
    // Fast tweens the orientation, in which 360 degrees equals 0, so a full turn cannot be
    // expressed this way.
    if (mode == RotateMode::Fast) {
        return Bound<quat>(
            t, [r, local] { return local ? r->localRotation() : r->rotation(); },
            [r, local](quat q) {
                if (r) local ? r->SetLocalRotation(q) : r->SetRotation(q);
            },
            math::Euler(toEuler), duration);
    }
    // Angles directly: the Euler angles themselves are tweened, so 360 turns once round.
    return Bound<vec3>(
        t, [r, local] { return local ? r->localEulerAngles() : r->eulerAngles(); },
        [r, local](vec3 e) {
            if (r) local ? r->SetLocalEulerAngles(e) : r->SetEulerAngles(e);
        },
        toEuler, duration);
}
}

// Writes all three components, so of two such tweens on one Transform the one applied later in the
// frame wins.
Tween DOMove(Transform& t, const vec3& to, float duration) {
    auto r = R(t);
    return Bound<vec3>(t, [r] { return r->position(); }, [r](vec3 p) { if (r) r->SetPosition(p); }, to, duration);
}
Tween DOMoveX(Transform& t, float to, float duration) { return AxisMove(t, 0, to, duration, false); }
Tween DOMoveY(Transform& t, float to, float duration) { return AxisMove(t, 1, to, duration, false); }
Tween DOMoveZ(Transform& t, float to, float duration) { return AxisMove(t, 2, to, duration, false); }
Tween DOLocalMove(Transform& t, const vec3& to, float duration) {
    auto r = R(t);
    return Bound<vec3>(t, [r] { return r->localPosition(); }, [r](vec3 p) { if (r) r->SetLocalPosition(p); }, to, duration);
}
Tween DOLocalMoveX(Transform& t, float to, float duration) { return AxisMove(t, 0, to, duration, true); }
Tween DOLocalMoveY(Transform& t, float to, float duration) { return AxisMove(t, 1, to, duration, true); }
Tween DOLocalMoveZ(Transform& t, float to, float duration) { return AxisMove(t, 2, to, duration, true); }
Tween DORotate(Transform& t, const vec3& toEuler, float duration, RotateMode mode) {
    return RotateTween(t, toEuler, duration, mode, false);
}
Tween DOLocalRotate(Transform& t, const vec3& toEuler, float duration, RotateMode mode) {
    return RotateTween(t, toEuler, duration, mode, true);
}
// Takes the orientation as given and otherwise works like the Fast mode in world space.
Tween DORotateQuaternion(Transform& t, const quat& to, float duration) {
    auto r = R(t);
    return Bound<quat>(t, [r] { return r->rotation(); }, [r](quat q) { if (r) r->SetRotation(q); }, to, duration);
}
Tween DOScale(Transform& t, const vec3& to, float duration) {
    auto r = R(t);
    return Bound<vec3>(t, [r] { return r->localScale(); }, [r](vec3 s) { if (r) r->SetLocalScale(s); }, to, duration);
}
Tween DOScale(Transform& t, float to, float duration) { return DOScale(t, vec3(to), duration); }

}
