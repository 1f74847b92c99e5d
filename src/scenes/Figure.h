#pragma once
// The one figure every character of the game wears (the runner, the road and crowd enemies,
// the boss, the playground's ragdoll): its skeleton, its pose and how a pose is put on it.
// Each animation is a function from its clip time to a FigurePose.
#include "engine/core/Color.h"
#include "engine/core/Math.h"

#include <optional>

namespace engine {
class GameObject;
class Transform;
}

namespace Quarrow::Scenes {

/// Where the figure's joints sit, each in the part it hangs from (model units; the figure
/// stands on the model's origin facing +z).
struct FigureSkeleton {
    static constexpr float kHipHeight = 0.6f;                         // Hips above the feet
    static constexpr engine::vec3 kTorsoAt{0.0f, 0.05f, 0.0f};        // waist, in Hips
    static constexpr engine::vec3 kHeadAt{0.0f, 0.46f, 0.0f};         // neck, in Torso
    static constexpr engine::vec3 kShoulderL{-0.26f, 0.38f, 0.0f};    // in Torso
    static constexpr engine::vec3 kShoulderR{0.26f, 0.38f, 0.0f};
    static constexpr engine::vec3 kHipL{-0.11f, -0.04f, 0.0f};        // in Hips
    static constexpr engine::vec3 kHipR{0.11f, -0.04f, 0.0f};
    static constexpr engine::vec3 kElbow{0.0f, -0.21f, 0.0f};         // "Forearm", in each arm
    static constexpr engine::vec3 kKnee{0.0f, -0.28f, 0.0f};          // "Shin", in each leg
};

/// A limb's swing at its shoulder or hip.
struct FigureLimb {
    float pitch = 0.0f;   // degrees; negative swings the limb forward
    float roll = 0.0f;    // degrees; positive swings it toward +x
    float bend = 0.0f;    // degrees at the elbow or knee: negative folds the forearm up in
                          // front, positive folds the shin back
};

/// One frame of a figure's animation: the angles of its parts, in degrees.
struct FigurePose {
    /// Degrees the whole model has fallen backward. Unset leaves the model's own turn alone:
    /// the runner's and the enemies' models are turned by their steering.
    std::optional<float> fall;
    float hipsLift = 0.0f;     // above the standing height (negative crouches)
    float hipsPitch = 0.0f;    // negative tips the body back
    float hipsYaw = 0.0f;
    float hipsRoll = 0.0f;
    float torsoPitch = 0.0f;   // positive leans forward
    float torsoRoll = 0.0f;    // positive leans toward -x
    float headPitch = 0.0f;
    float headRoll = 0.0f;
    FigureLimb armL, armR, legL, legR;
};

/// What applying a pose touches besides the parts' angles.
enum class FigurePlacing {
    Angles,   // the parts keep their places (only the hips rise and sink)
    Rebuild,  // every part goes back to its joint as well: after a ragdoll fall they lie
              // wherever physics left them
};

/// Puts `pose` on a figure built by BuildFigure (`model` is its "Model" object).
void ApplyFigurePose(engine::GameObject& model, const FigurePose& pose, FigurePlacing placing = FigurePlacing::Angles);

/// Colours of a figure built by BuildFigure.
struct FigurePalette {
    engine::Color shirt = engine::Color::Hex(0x2F80ED);
    engine::Color trousers = engine::Color::Hex(0x1D2B64);
    engine::Color skin = engine::Color::Hex(0xFFCFA3);
    engine::Color hair = engine::Color::Hex(0x4A2F1C);
    engine::Color shoes = engine::Color::Hex(0xF5F5F7);
};

/// A low-poly figure about 1.25 units tall standing on its object's origin, facing +z, under
/// `parent`: an object "Model" with an Animator playing `RunnerAnimatorController(armed)`
/// and the parts "Hips", "Hips/Torso", "Hips/Torso/Head", "Hips/Torso/ArmL",
/// "Hips/Torso/ArmR", "Hips/LegL", "Hips/LegR", each arm with its "Forearm" (and hand) and
/// each leg with its "Shin" (and shoe). Enemies may wear it too (unarmed).
engine::GameObject& BuildFigure(engine::Transform& parent, const FigurePalette& palette, bool armed);

}
