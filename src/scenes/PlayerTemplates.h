#pragma once
// The player's pieces of the run scene, built in code: the runner character with its gun,
// the bullet, the camera rig and the touch reader. The run scene builds them and wires the
// few references that reach outside them (the road, the game flow controller).
#include "engine/core/Math.h"
#include "engine/core/Prefab.h"
#include "engine/core/Color.h"
#include "scenes/Figure.h"

#include <memory>

namespace engine {
class AnimatorController;
class Camera;
class FollowOffset;
class GameObject;
class SplineComputer;
class Transform;
class VirtualCamera;
}
namespace Quarrow::Character {
class PlayerMain;
class PlayerController;
class AnimatonController;
}
namespace Quarrow::Data {
class BulletHolder;
class GunHolder;
}
namespace Quarrow::Managers {
class CameraManager;
}
class CameraFollowRoot;
class CameraLensFit;
class PlayerManager;
class UserInput;

namespace Quarrow::Scenes {

/// The tuned designer values of the player's pieces (the components keep their own defaults).
struct PlayerTuning {
    // Running: 8 units a second crosses a 200-unit level in 25 s and leaves a block about two
    // seconds between entering bullet range (about 14 units) and reaching the character.
    static constexpr float kFollowSpeed = 8.0f;            // world units per second along the road
    // Steering, for a 1080-pixel-wide screen: a drag over 60 % of the screen's width crosses
    // the whole road, and the character closes a fifth of the gap every physics step (90 % in
    // 0.2 s), so it answers at once and still glides.
    static constexpr float kReferenceHorizontalSpeed = 0.4f;
    static constexpr float kHorizontalSmoothMoveCoef = 0.2f;
    // The model leans into its sideways motion: a brisk drag (half a screen a second) turns it
    // about 15 degrees, a flick reaches the 35-degree limit.
    static constexpr float kVelocityRotateCoef = 3.0f;
    static constexpr float kMaxRotateAngle = 35.0f;        // degrees
    // The outer block lanes sit 2.4 from the centre line: the character can stand in them,
    // and its body (0.7 wide) stays on the road.
    static constexpr float kBorderLeft = -2.6f;
    static constexpr float kBorderRight = 2.6f;
    // The character's body, which obstacles meet: its box, standing on the road.
    static constexpr engine::vec3 kBodySize{0.6f, 1.1f, 0.5f};   // world units

    // Gun: a muzzle whose cell holds no block but is switched on fires twice a second.
    static constexpr float kMuzzleEditorCd = 0.5f;         // seconds
    static constexpr float kBulletSpeed = 15.0f;           // world units per second

    // Camera: high behind the character and tilted well down, so the road fills a tall phone
    // from just under the HUD (the horizon about a fifth of the way down on 9:19.5) to the
    // runner, who stands in the lower sixth; blocks passing the camera leave the picture
    // below it rather than fill it. The lens shows at least the horizontal angle across
    // (widened vertically on tall phones): with the narrow band, both kerbs stay in view
    // from five units ahead even with the character in an outer lane. The finale swing then
    // goes lower and closer.
    static constexpr engine::vec3 kCameraOffset{0.0f, 6.75f, -5.25f};  // world units from the character
    static constexpr engine::vec3 kCameraAngles{25.0f, 0.0f, 0.0f};    // degrees, pitch down
    static constexpr float kCameraFieldOfView = 60.0f;                 // vertical, degrees, at the least
    static constexpr float kCameraHorizontalFieldOfView = 37.6f;       // degrees across, at the least
    static constexpr engine::vec3 kCameraDamping{0.3f, 0.3f, 0.0f};    // seconds; rigid along the road
    static constexpr float kCameraXPosition = 0.8f;                    // half-width of the band
};

/// The figure's state machine: triggers "RUN", "IDLE", "DANCE" and flags "LEFT", "RIGHT",
/// "STAY"; states "Idle" (breathing, the default), "Run", "Dance", "Left", "Right" and "Stay"
/// (strafes and the spray stance). Armed figures hold a gun forward with both hands.
std::shared_ptr<const engine::AnimatorController> RunnerAnimatorController(bool armed);
/// The runner's breathing stand at `t` seconds into it, the figure's first pose.
FigurePose RunnerIdlePose(float t, bool armed);

/// How a bullet's tracer is drawn: thick and bright for a weak gun, fine for a full one. The
/// bullet itself (its ball, its flight) is the same for every weight.
enum class TracerWeight { Bold, Medium, Fine };
/// The weight for a gun firing this many bullets a second in all.
TracerWeight TracerWeightOf(int bulletsPerSecond);
/// The stored main row's bullets a second (0 before progress is read).
int StoredGunRate();

/// The gun's kind of bullet: a glowing streak, a shot of the physics world's pool.
std::shared_ptr<Quarrow::Data::BulletHolder> BulletTemplate(TracerWeight weight = TracerWeight::Fine);

/// The gun under `parent`: a bullet point at its front, five muzzles in main-row order and a
/// muzzle flash. Its object is "Gun".
Quarrow::Data::GunHolder& BuildGun(engine::Transform& parent, const std::shared_ptr<Quarrow::Data::BulletHolder>& bullet);

/// The runner character, root "Player", standing at the origin: path follower (not following,
/// tuned speed, stopping at the road's end and then calling SecondPhase of the game flow
/// controller's instance), PlayerMain, AnimatonController, PlayerData (gun 0), the steering
/// (disabled), PlayerManager, a kinematic body with a box collider, the model, the gun, the
/// enemy zone (switched off) and the loss effect (hidden). Give it its road with PlaceOnRoad.
engine::Prefab<Quarrow::Character::PlayerMain> RunnerCharacterTemplate();

/// Puts the character at the start of `road`.
void PlaceOnRoad(Quarrow::Character::PlayerMain& player, engine::SplineComputer& road);

/// What the run scene's camera is made of.
struct CameraRig {
    engine::Camera& camera;                       // on "Main Camera", with the rig's brain
    engine::VirtualCamera& virtualCamera;         // "Virtual Camera", following the character
    engine::FollowOffset& followOffset;
    CameraFollowRoot& band;
    CameraLensFit& lensFit;                       // the lens widened to the screen's shape
    Quarrow::Managers::CameraManager& manager;    // on "CameraManager"
};

/// The camera rig following `character` (root objects of the active scene).
CameraRig BuildCameraRig(engine::Transform& character);

/// The touch reader on its own object "UserInput", inactive until the opening fade shows it.
UserInput& BuildTouchReader(engine::Transform* parent = nullptr);

}
