#pragma once
// The kit scene (build index 3): a place where the general kit can be seen and tried. A floating
// joystick (bottom left) and a fixed one (bottom right) each drive a cube; a figure with a body
// and a collider on every limb drops as a ragdoll and can be pushed and stood up again; a coin
// spins and bobs; a cube runs along a platform and reloads the scene when it falls off; the
// cash label with its − and + buttons keeps its total in the legacy save; the win and lose
// buttons show the older result screens, the win screen with its reward multiplier.
#include "engine/core/Math.h"

#include <memory>

namespace engine {
class AnimatorController;
class GameObject;
class Transform;
}

namespace Quarrow::Scenes {

inline constexpr int kKitSceneIndex = 3;

struct KitSceneTuning {
    static constexpr float kJoystickBackgroundRadius = 150.0f;   // canvas units
    static constexpr float kJoystickTouchRadius = 62.0f;         // canvas units
    static constexpr float kCubeSpeed = 3.0f;                    // world units per second at full tilt
    static constexpr float kMoverSpeed = 1.2f;                   // world units per second
    static constexpr int kCashStep = 50;                         // what − and + take and give
    static constexpr engine::vec3 kPush{0.0f, 2.2f, 2.6f};       // impulse per limb, mass × units/s
    static constexpr float kResultDelay = 0.6f;                  // seconds before a result screen shows
};

/// Registers the kit scene under build index 3.
void RegisterKitScene();
/// Builds the kit scene into the active scene.
void BuildKitScene();

/// The kit figure's state machine: integer "AnimationState" (an AnimationStates value) entered
/// through the trigger "AnyState"; states "Idle", "Walk", "Run", "Death" and "Dead".
std::shared_ptr<const engine::AnimatorController> KitAnimatorController();

/// The runner's figure under `parent` as a ragdoll: Animator (the kit machine),
/// CharacterAnimationScript and Ragdoll on "Model", a body and a box collider on each of its
/// seven parts. Returns the model object.
engine::GameObject& BuildRagdollFigure(engine::Transform& parent);

}
