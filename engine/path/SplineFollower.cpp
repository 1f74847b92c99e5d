/*
 * Advances a percent along a path and writes the matching placement to the object's transform. The
 * frame callback chosen by updateMethod calls Step, which goes through Move when there is distance
 * to cover and straight to Place otherwise. Move works in world units of arc length and turns the
 * result back into a percent; Place samples the path there and applies motion, skipping work whose
 * inputs have not changed. The path's onRebuild signal also leads to Place, so Watch keeps the
 * subscription matched to the current path.
 */
#include "engine/path/SplineFollower.h"

#include "engine/core/Time.h"
#include "engine/core/Transform.h"

#include <cmath>

namespace engine {

namespace {
double Sanitize(double p) {
    // Written as a negated test so that NaN, which fails every comparison, becomes 0 as well.
    if (!(p > 0.0)) return 0.0;
    return p < 1.0 ? p : 1.0;
}
// Bounces and loops handled in one move; a frame never crosses more ends than this.
constexpr int kMaxWraps = 64;
}

SplineFollower::~SplineFollower() { Watch(nullptr); }

// Until Start, SetPercent or Move fixes a percent, edits to startPercent still show through here.
double SplineFollower::GetPercent() const { return started_ || percentSet_ ? percent_ : Sanitize(startPercent); }

void SplineFollower::SetSpline(SplineComputer* computer) {
    spline = computer;
    Place();
}

void SplineFollower::SetPercent(double percent) {
    percent_ = Sanitize(percent);
    percentSet_ = true;
    // Leaving an end rearms its signal. Jumping to 1 raises nothing by itself; the next forward
    // Move in Default mode does.
    if (percent_ < 1.0) endRaised_ = false;
    if (percent_ > 0.0) beginningRaised_ = false;
    Place();
}

void SplineFollower::SetDistance(float distance) {
    SplineComputer* s = spline.get();
    SetPercent(s ? s->DistanceToPercent(distance) : 0.0);
}

void SplineFollower::SetOffset(const vec2& offset) {
    motion.offset = offset;
    Place();
}

void SplineFollower::RebuildImmediate() { Place(); }

void SplineFollower::Start() {
    if (!percentSet_) percent_ = Sanitize(startPercent);
    started_ = true;
    Place();
}

void SplineFollower::FixedUpdate() {
    if (updateMethod == UpdateMethod::FixedUpdate) Step(Time::deltaTime());
}

void SplineFollower::Update() {
    if (updateMethod == UpdateMethod::Update) Step(Time::deltaTime());
}

void SplineFollower::LateUpdate() {
    if (updateMethod == UpdateMethod::LateUpdate) Step(Time::deltaTime());
}

void SplineFollower::OnDestroy() { Watch(nullptr); }

void SplineFollower::Step(float dt) {
    if (follow && followSpeed != 0.0f && dt > 0.0f && spline) {
        Move(followSpeed * dt);
    } else {
        // Standing still also places, so an object that something else moved is put back on the
        // path.
        Place();
    }
}

void SplineFollower::Move(float distance) {
    SplineComputer* s = spline.get();
    if (!s) return;
    // A Move before Start sets out from startPercent, and percentSet_ then keeps Start from
    // undoing the progress.
    if (!started_ && !percentSet_) percent_ = Sanitize(startPercent);
    percentSet_ = true;
    const double length = s->length();
    // A path of no length would make the division by length below meaningless, and a non-finite
    // distance would spoil percent_.
    if (length <= 0.0 || distance == 0.0f || !std::isfinite(distance)) {
        Place();
        return;
    }
    int dir = int(direction);
    if (distance < 0.0f) {
        dir = -dir;
        distance = -distance;
    }
    double d = percent_ * length + double(distance) * dir;
    int reachedEnd = 0, reachedBeginning = 0;  // arrivals during this move

    switch (wrapMode) {
    case Wrap::Default:
        if (d >= length) {
            d = length;
            reachedEnd = dir > 0 && !endRaised_ ? 1 : 0;
        } else if (d <= 0.0) {
            d = 0.0;
            reachedBeginning = dir < 0 && !beginningRaised_ ? 1 : 0;
        }
        break;
    case Wrap::Loop:
        if (d >= length) {
            // With length 10, d = 25 counts two arrivals and lands at 5. Capping before the cast
            // keeps a huge quotient within int.
            reachedEnd = int(std::min(d / length, double(kMaxWraps)));
            d = std::fmod(d, length);
        } else if (d < 0.0) {
            reachedBeginning = 1 + int(std::min(-d / length, double(kMaxWraps)));
            d = length + std::fmod(d, length);
            // An exact multiple below zero, such as d = -10 with length 10, folds to 10 and is
            // taken as 0.
            if (d >= length) d = 0.0;
        }
        break;
    case Wrap::PingPong:
        // Arriving exactly at an end turns round there and then.
        for (int turns = 0; turns < kMaxWraps && (dir > 0 ? d >= length : d <= 0.0); ++turns) {
            if (dir > 0) {
                // With length 10, d = 23 reflects to -3 and then to 3: one arrival at each end,
                // and the original direction again.
                d = 2.0 * length - d;
                ++reachedEnd;
            } else {
                d = -d;
                ++reachedBeginning;
            }
            dir = -dir;
            direction = direction == Spline::Direction::Forward ? Spline::Direction::Backward : Spline::Direction::Forward;
        }
        // If the turns run out, d can still lie outside the path.
        d = std::clamp(d, 0.0, length);
        break;
    }

    percent_ = Sanitize(d / length);
    if (percent_ < 1.0) endRaised_ = false;
    if (percent_ > 0.0) beginningRaised_ = false;
    if (wrapMode == Wrap::Default) {
        if (reachedEnd > 0) endRaised_ = true;
        if (reachedBeginning > 0) beginningRaised_ = true;
    }
    Place();
    // Listeners may stop the follower, move it or destroy the object: place first, raise last.
    Ref<SplineFollower> self(this);
    // self is tested before each raise because the previous listener may have destroyed the
    // follower. End arrivals all come before beginning ones, even when PingPong alternated between
    // them.
    for (int i = 0; i < reachedEnd && self; ++i) onEndReached.Raise(1.0);
    for (int i = 0; i < reachedBeginning && self; ++i) onBeginningReached.Raise(0.0);
}

void SplineFollower::Watch(SplineComputer* computer) {
    SplineComputer* old = watched_.get();
    if (old == computer) return;
    if (old) old->onRebuild.Unsubscribe(this, &SplineFollower::OnSplineRebuilt);
    watched_ = computer;
    if (computer) computer->onRebuild.Subscribe(this, &SplineFollower::OnSplineRebuilt);
}

void SplineFollower::OnSplineRebuilt() { Place(); }

void SplineFollower::Place() {
    SplineComputer* s = spline.get();
    // spline is a public field that can be assigned without SetSpline, so the subscription is
    // matched again on each placement.
    Watch(s);
    if (!s) return;
    const double percent = GetPercent();
    const bool resample = sampledOn_.get() != s || s->revision() != sampledRevision_ || percent != sampledPercent_;
    if (resample) {
        s->Evaluate(percent, result);
        sampledOn_ = s;
        sampledRevision_ = s->revision();
        sampledPercent_ = percent;
    }
    Transform& t = transform();
    if (!resample && placed_ && motion == placedMotion_ && t.ChangedAt() <= placedAt_) return;
    motion.Apply(result, t);
    placedMotion_ = motion;
    // Read after Apply, so the follower's own writes do not count as a later change to the
    // transform.
    placedAt_ = Transform::changeClock();
    placed_ = true;
}

}
