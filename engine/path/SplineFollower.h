#pragma once
// SplineFollower: moves its object along a path at a speed in world units per second,
// measured along the path's arc length, at an offset in the path's frame. It owns its
// object's placement: every frame it puts the object at its percent and offset.
#include "engine/core/Component.h"
#include "engine/path/SplineComputer.h"
#include "engine/path/detail/SplineMotion.h"
#include "engine/signal/Signal.h"

namespace engine {

class SplineFollower : public Behaviour {
public:
    enum class Wrap {
        Default,   // stop at the end (or at the start, going backward)
        Loop,      // carry on from the other end
        PingPong,  // turn round at either end
    };
    enum class UpdateMethod { Update, FixedUpdate, LateUpdate };

    Ref<SplineComputer> spline;
    bool follow = true;
    float followSpeed = 1.0f;  // world units per second along the path; below 0 runs the other way
    Spline::Direction direction = Spline::Direction::Forward;
    Wrap wrapMode = Wrap::Default;
    UpdateMethod updateMethod = UpdateMethod::Update;
    /// Where the follower stands when it starts (unless SetPercent moved it before that).
    double startPercent = 0.0;
    SplineMotion motion;
    /// The path sample at the current percent (before the offset); the follower's own to write.
    SplineSample result;

    /// Reaching the end of the path (argument: the percent, 1). In Default mode once per
    /// arrival, however long the follower then stands there.
    Signal<double> onEndReached;
    /// Reaching the start while travelling backward (argument: the percent, 0).
    Signal<double> onBeginningReached;

    ~SplineFollower() override;

    /// Attaches to a path (null detaches; the object then stays where it is) and places the
    /// object at once.
    void SetSpline(SplineComputer* computer);
    /// Moves to a percent of the path's arc length at once, clamped to [0, 1].
    void SetPercent(double percent);
    double GetPercent() const;
    /// Moves to an arc-length distance from the start, in world units.
    void SetDistance(float distance);
    void SetOffset(const vec2& offset);
    const vec2& GetOffset() const { return motion.offset; }
    /// Travels `distance` world units in the follower's direction, with the wrap rules and the
    /// end signals: what a frame does with followSpeed x deltaTime.
    void Move(float distance);
    /// Places the object from the current percent and offset now.
    void RebuildImmediate();

protected:
    void Start() override;
    void FixedUpdate() override;
    void Update() override;
    void LateUpdate() override;
    void OnDestroy() override;

private:
    void Step(float dt);
    void Place();
    void Watch(SplineComputer* computer);
    void OnSplineRebuilt();

    double percent_ = 0.0;
    bool percentSet_ = false;   // SetPercent came before Start
    bool started_ = false;
    bool endRaised_ = false;    // standing at the end after raising onEndReached
    bool beginningRaised_ = false;
    Ref<SplineComputer> watched_;
    // What `result` was sampled from: a follower that stands still, or is only moved sideways,
    // is placed again from the same sample.
    Ref<SplineComputer> sampledOn_;
    uint64_t sampledRevision_ = 0;
    double sampledPercent_ = -1.0;
    // How the object was last placed from that sample, and the change clock then: while
    // neither changed, nor the object (or what it hangs from), it is still there.
    SplineMotion placedMotion_;
    uint64_t placedAt_ = 0;
    bool placed_ = false;
};

}
