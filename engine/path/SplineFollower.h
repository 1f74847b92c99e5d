#pragma once
// SplineFollower: moves its object along a path at a speed in world units per second,
// measured along the path's arc length, at an offset in the path's frame.
#include "engine/core/Component.h"
#include "engine/path/SplineComputer.h"
#include "engine/path/SplineMotion.h"
#include "engine/signal/Signal.h"

namespace engine {

class SplineFollower : public Behaviour {
public:
    enum class Wrap {
        Default,   // stop at the end (or the start, going backward)
        Loop,      // jump back to the other end and carry on
        PingPong,  // turn round at either end
    };
    enum class UpdateMethod { Update, FixedUpdate, LateUpdate };

    Ref<SplineComputer> spline;
    bool follow = true;
    float followSpeed = 1.0f;  // world units per second along the path
    Spline::Direction direction = Spline::Direction::Forward;
    Wrap wrapMode = Wrap::Default;
    UpdateMethod updateMethod = UpdateMethod::Update;
    double startPercent = 0.0;  // where the follower stands when it starts
    SplineMotion motion;
    /// The path sample at the current percent (before the offset).
    SplineSample result;

    /// Percent of the path reached, in Default mode once per arrival at the end.
    Signal<double> onEndReached;
    /// Raised when travelling backward reaches the start.
    Signal<double> onBeginningReached;

    /// Attaches to a path (or detaches with null) and places the object at once.
    void SetSpline(SplineComputer* computer);
    /// Moves the follower to a percent at once.
    void SetPercent(double percent);
    double GetPercent() const { return percent_; }
    /// Moves the follower to an arc-length distance from the start.
    void SetDistance(float distance);
    /// Advances by `distance` world units in the follower's direction, with the wrap rules
    /// and end signals; what Update does with followSpeed x deltaTime.
    void Move(float distance);
    /// Places the object from the current percent and offset now.
    void RebuildImmediate();

protected:
    void Start() override;
    void FixedUpdate() override;
    void Update() override;
    void LateUpdate() override;

private:
    void Step(float dt);
    void Place();

    double percent_ = 0.0;
    uint64_t seenRevision_ = ~uint64_t(0);
    const SplineComputer* seenSpline_ = nullptr;
    bool atEnd_ = false;
    bool atBeginning_ = false;
};

}
