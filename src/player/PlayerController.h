#pragma once
// Steering: moves the runner character across the road. Once a physics step it turns the
// finger's sideways distance from where it touched down into a sideways offset of the path
// follower, smoothed, kept between two borders, and turns the model toward its sideways
// motion. Disabled as the scene is authored; the opening fade switches it on.
#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/core/Ref.h"

#include <array>

namespace engine {
class SplineFollower;
class Transform;
}

namespace Quarrow::Character {

class PlayerMain;

class PlayerController : public engine::Behaviour {
public:
    bool enableHorizontalMove = true;
    /// Sensitivity for a screen 1080 pixels wide: road units per pixel of drag per second of
    /// physics step time.
    float referenceHorizontalSpeed = 0.45f;
    /// The sensitivity for this screen; computed when started.
    float horizontalSpeed = 0.0f;
    /// Fraction of the remaining distance covered per physics step, used clamped to [0, 1]:
    /// 0 - ultra smooth (no motion), 1 - no smooth (follows touch immediately).
    float horizontalSmoothMoveCoef = 0.15f;
    /// Turns sideways speed (road units per physics step) into model rotation.
    float velocityRotateCoef = 0.0f;
    /// Largest model rotation, degrees, within [0, 90].
    float maxRotateAngle = 0.0f;
    /// maxRotateAngle as a fraction of 90 degrees; computed when created.
    float rotateClampCoef = 0.0f;
    /// The character's model, turned about the vertical axis.
    engine::Ref<engine::Transform> modelTransform;
    /// Found on the same object when created.
    engine::Ref<PlayerMain> playerMain;
    /// Last rotation given to the model, degrees.
    float angle = 0.0f;
    /// Sideways offset of the previous physics step (before its border check).
    float oldOffset = 0.0f;
    /// Smallest and largest sideways offset, road units.
    std::array<float, 2> borders{-3.0f, 3.0f};
    /// 1080 divided by the screen width in pixels; computed when started.
    float xResolutionFactor = 1.0f;
    /// Found on the same object when created; receives the sideways offset.
    engine::Ref<engine::SplineFollower> splineFollower;
    /// The smoothed offset; only its x reaches the follower.
    engine::vec3 currentOffset{0.0f};
    /// Where the finger wants the character; the finger moves only its x.
    engine::vec3 targetOffset{0.0f};
    /// Offset at the last re-centring; its authored value is the character's aim until then.
    engine::vec3 playerCenterHorizontal{0.0f};
    /// The finger's distance converted to road units.
    float deltaMovement = 0.0f;
    /// Change of the smoothed offset in the last physics step, road units.
    float horizontalMoveVelocity = 0.0f;
    /// Sideways moves below this, world units a physics step (half a unit a second), count as
    /// standing still for the strafe pose.
    static constexpr float kStillVelocity = 0.01f;

    /// Sets the sensitivity for this screen from one given for a 1080-pixel-wide screen.
    void ChangeHorizontalSpeed(float newSpeed);

protected:
    void Awake() override;
    void OnEnable() override;
    void Start() override;
    void FixedUpdate() override;

private:
    void DoRealisticRun(float step);
    void DisableControl();
    void UpdatePlayerTouchCenter();
    void CheckBorders(engine::vec3& offset);
};

}
