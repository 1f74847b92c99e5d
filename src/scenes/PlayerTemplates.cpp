/*
 * Builds the runner, its gun and bullet, the camera rig and the touch reader as game objects whose
 * components are already wired together. Pose functions turn a time into joint angles, clips apply
 * those angles to a figure, and an animator controller picks the clip from triggers and flags. The
 * stored gun rate picks a tracer weight, which picks the bullet's look; that bullet goes into the
 * gun, and the gun into the runner. The runner is built without a road, so PlaceOnRoad has to
 * follow before it has a path to run along. Meshes, materials and controllers held in function
 * statics are shared by everything built here.
 */
#include "scenes/PlayerTemplates.h"
#include "scenes/Figure.h"
#include "hud/GunRate.h"
#include "scenes/SceneParts.h"

#include "engine/anim/Animator.h"
#include "engine/anim/AnimatorController.h"
#include "engine/camera/CameraBrain.h"
#include "engine/camera/FollowOffset.h"
#include "engine/camera/VirtualCamera.h"
#include "engine/core/Camera.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/fx/ParticleEffect.h"
#include "engine/path/SplineComputer.h"
#include "engine/path/SplineFollower.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Rigidbody.h"
#include "engine/render/Material.h"
#include "engine/render/MeshFilter.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/Primitives.h"
#include "obstacles/BulletHits.h"
#include "obstacles/DisableEnemyOffset.h"
#include "player/AnimatonController.h"
#include "engine/render/ShotLooks.h"
#include "player/BulletHolder.h"
#include "player/GunHolder.h"
#include "player/MuzzleHolder.h"
#include "player/PlayerController.h"
#include "persistence/UserData.h"
#include "player/PlayerData.h"
#include "player/PlayerMain.h"
#include "player/PlayerManager.h"
#include "player/UserInput.h"
#include "runflow/Layers.h"
#include "runflow/ScreenShake.h"
#include "runscene/CameraFollowRoot.h"
#include "runscene/CameraLensFit.h"
#include "runscene/CameraManager.h"
#include "runscene/GameManager.h"

#include <array>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

namespace Quarrow::Scenes {

using engine::Color;
using engine::GameObject;
using engine::MaterialPtr;
using engine::MeshPtr;
using engine::Transform;
using engine::vec3;

namespace {

using Parts::AddMesh;
using Parts::Flat;
using Parts::Glow;
using Parts::MeshPart;
using Parts::Part;

using Tuning = PlayerTuning;

constexpr float kPi = std::numbers::pi_v<float>;

// Figure proportions, world units.
constexpr float kRunnerScale = 0.85f;   // the runner's figure: about 1.06 units tall

// The gun sits in front of the chest, a little to the right, as both hands hold it.
constexpr vec3 kGunPosition{0.08f, 0.98f, 0.36f};
// In the model's space, like the gun: the same height, but on the centre line, where the gun sits
// 0.08 to one side. PlayerMain receives it as its gunTransform.
constexpr vec3 kSprayPointPosition{0.0f, 0.98f, 0.4f};

const Color kGunBody = Color::Hex(0x2E3440);
const Color kGunTrim = Color::Hex(0xFF9F1C);
// A pale, see-through tracer: a full gun's hundreds of bullets must not hide what lies ahead.
const Color kBulletTracer = Color(1.0f, 0.74f, 0.28f, 0.55f);

// ---- poses ----

// Both hands on the gun, pointing it down the road.
void HoldGun(FigurePose& p, float sway) {
    // The same sway goes into both arms, so the hands move together and stay on the gun; only the
    // fixed angles differ from arm to arm.
    p.armL = {-78.0f + sway, 24.0f};
    p.armR = {-84.0f + sway, -4.0f};
}

float Phase(float t, float period) { return 2.0f * kPi * t / period; }

}

FigurePose RunnerIdlePose(float t, bool armed) {
    const float s = std::sin(Phase(t, 2.4f));   // breathing
    FigurePose p;
    // The lift runs from -0.012 at s = -1 up to 0 at s = 1, so breathing only ever sinks the hips
    // below their rest height. Torso and head pitch by opposite amounts, which cancels the nod.
    p.hipsLift = -0.006f * (1.0f - s);
    p.torsoPitch = 1.5f * s;
    p.headPitch = -1.5f * s;
    if (armed) HoldGun(p, 2.0f * s);
    else {
        p.armL = {2.0f * s, 6.0f};
        p.armR = {2.0f * s, -6.0f};
    }
    p.legL = {0.0f, -3.0f};
    p.legR = {0.0f, 3.0f};
    return p;
}

namespace {

// One stride of two steps every 0.6 s. Legs swing against each other, and without a gun each arm
// swings against the leg on its own side: at t = 0.15 the left leg is at -42 degrees and the left
// arm at 48.
FigurePose RunPose(float t, bool armed) {
    const float a = Phase(t, 0.6f);
    const float s = std::sin(a);
    FigurePose p;
    // The absolute cosine peaks twice a stride. The body is highest (0.05) at t = 0 and 0.3, when
    // the legs pass each other, and lowest at t = 0.15 and 0.45, when they are spread widest.
    p.hipsLift = 0.05f * std::fabs(std::cos(a));
    p.hipsYaw = 6.0f * s;
    p.torsoPitch = 10.0f;
    p.headPitch = -8.0f;
    p.legL = {-42.0f * s, 0.0f};
    p.legR = {42.0f * s, 0.0f};
    // Doubling the angle gives the gun two sways a stride, in time with the two lifts of the hips.
    if (armed) HoldGun(p, 4.0f * std::cos(2.0f * a));
    else {
        p.armL = {48.0f * s, 8.0f};
        p.armR = {-48.0f * s, -8.0f};
    }
    return p;
}

// Side steps toward `side` (-1 left, +1 right), leaning into them.
FigurePose StrafePose(float t, float side) {
    const float s = std::sin(Phase(t, 0.5f));
    FigurePose p;
    p.hipsLift = 0.03f * std::fabs(s);
    // Every sideways lean is multiplied by `side`, so one function serves both directions. The
    // head tilts the other way to take back part of the torso's lean.
    p.hipsRoll = 4.0f * side;
    p.torsoRoll = 9.0f * side;
    p.headRoll = -5.0f * side;
    HoldGun(p, 0.0f);
    // The absolute sine swings both legs toward `side` twice a cycle. For side = 1 at full swing
    // the left leg goes from -10 to 4 degrees and the right from 10 to 24; for side = -1 they
    // reach -24 and -4.
    p.legL = {-8.0f * s, -10.0f + 14.0f * side * std::fabs(s)};
    p.legR = {8.0f * s, 10.0f + 14.0f * side * std::fabs(s)};
    return p;
}

// The spray stance: feet apart, gun up, a slight bounce.
FigurePose StayPose(float t) {
    const float s = std::sin(Phase(t, 1.2f));
    FigurePose p;
    // The hips stay between 0.05 and 0.03 below rest, so the bounce never straightens the stance.
    p.hipsLift = -0.04f + 0.01f * s;
    p.torsoPitch = 4.0f;
    HoldGun(p, -6.0f + 2.0f * s);
    p.legL = {-4.0f, -14.0f};
    p.legR = {4.0f, 14.0f};
    return p;
}

FigurePose DancePose(float t) {
    const float a = Phase(t, 0.8f);
    const float s = std::sin(a);
    FigurePose p;
    p.hipsLift = 0.08f * std::fabs(s);
    p.hipsRoll = 10.0f * s;
    // Half the angle makes the yaw slower than the other moves: over one 0.8 s clip it goes from 0
    // to 20 degrees at 0.4 s and back to 0, so the ends of the clip meet.
    p.hipsYaw = 20.0f * std::sin(a * 0.5f);
    p.torsoRoll = -8.0f * s;
    p.headRoll = 12.0f * s;
    p.armL = {-165.0f + 25.0f * s, -20.0f};
    p.armR = {-165.0f - 25.0f * s, 20.0f};
    // Clamping at zero lifts one leg at a time: at t = 0.2 the left is at -20 degrees and the
    // right at 0, and at t = 0.6 they have swapped.
    p.legL = {-20.0f * std::max(0.0f, s), -8.0f};
    p.legR = {-20.0f * std::max(0.0f, -s), 8.0f};
    return p;
}


// Wraps a pose function as a clip. The length has to equal the period used inside the pose, or the
// figure jumps when the clip starts over; change the two together.
std::shared_ptr<const engine::AnimationClip> Clip(const std::string& name, float length,
                                                   std::function<FigurePose(float)> pose) {
    return std::make_shared<engine::AnimationClip>(
        name, length, true, [pose = std::move(pose)](GameObject& root, float time) { ApplyFigurePose(root, pose(time)); });
}

// `armed` changes only the idle and run poses. The strafes and the spray stance hold a gun in
// either controller, and the dance uses its own arms in both.
std::shared_ptr<const engine::AnimatorController> MakeController(bool armed) {
    using Mode = engine::AnimatorConditionMode;
    using Type = engine::AnimatorControllerParameterType;
    using AC = Quarrow::Character::AnimatonController;

    auto c = std::make_shared<engine::AnimatorController>();
    c->name = armed ? "Runner" : "Runner (unarmed)";
    for (auto name : {AC::RUN, AC::IDLE, AC::DANCE}) c->AddParameter(std::string(name), Type::Trigger);
    // These are flags rather than triggers: they are not used up by a transition, and keep their
    // value until they are set again.
    for (auto name : {AC::LEFT, AC::RIGHT, AC::STAY}) c->AddParameter(std::string(name), Type::Bool);

    // The lambdas capture `armed` by value because the clips live on long after this call returns.
    c->AddState("Idle", Clip("Idle", 2.4f, [armed](float t) { return RunnerIdlePose(t, armed); }));
    c->AddState("Run", Clip("Run", 0.6f, [armed](float t) { return RunPose(t, armed); }));
    c->AddState("Dance", Clip("Dance", 0.8f, [](float t) { return DancePose(t); }));
    c->AddState("Left", Clip("Left", 0.5f, [](float t) { return StrafePose(t, -1.0f); }));
    c->AddState("Right", Clip("Right", 0.5f, [](float t) { return StrafePose(t, 1.0f); }));
    c->AddState("Stay", Clip("Stay", 1.2f, [](float t) { return StayPose(t); }));
    c->defaultState = "Idle";

    // The triggers win from anywhere (and consume themselves even in their own state, so a
    // repeated "IDLE" does not linger and fire later).
    c->AddAnyStateTransition("Run").AddCondition(Mode::If, std::string(AC::RUN));
    c->AddAnyStateTransition("Idle").AddCondition(Mode::If, std::string(AC::IDLE));
    c->AddAnyStateTransition("Dance").AddCondition(Mode::If, std::string(AC::DANCE));

    // The spray stance's flags: exactly one of them is on after each physics step.
    auto link = [&](const char* from, const char* to, std::string_view flag) {
        // States are found by name, so all of them must be added before the links. A name that
        // matches no state adds no transition and gives no error.
        for (auto& state : c->states)
            if (state.name == from) state.AddTransition(to).AddCondition(Mode::If, std::string(flag));
    };
    // "Run" and "Dance" are missing from all three lists, so a flag cannot pull the figure out of
    // them; it first needs the "IDLE" trigger. Left, Right and Stay lead straight to one another,
    // and only a trigger takes the figure from them to another state.
    for (const char* from : {"Idle", "Right", "Stay"}) link(from, "Left", AC::LEFT);
    for (const char* from : {"Idle", "Left", "Stay"}) link(from, "Right", AC::RIGHT);
    for (const char* from : {"Idle", "Left", "Right"}) link(from, "Stay", AC::STAY);
    return c;
}

engine::ParticleEffect& MuzzleFlash(Transform& parent) {
    GameObject& go = Part("MuzzleFlash", parent, vec3(0.0f));
    auto& fx = go.AddComponent<engine::ParticleEffect>();
    fx.main.duration = 0.08f;
    fx.main.looping = false;
    fx.main.playOnAwake = false;   // the gun plays it whenever a muzzle fires
    fx.main.startLifetime = engine::MinMaxFloat(0.05f, 0.09f);
    fx.main.startSpeed = engine::MinMaxFloat(1.5f, 3.0f);
    fx.main.startSize = engine::MinMaxFloat(0.06f, 0.12f);
    fx.main.startColor = Color(1.0f, 0.82f, 0.4f, 0.7f);
    fx.main.maxParticles = 60;
    // Local space carries the sparks along with the muzzle, which moves down the road while they
    // live.
    fx.main.simulationSpace = engine::ParticleSystemSimulationSpace::Local;
    // With no steady rate, the sparks come only from the burst at the start of each play.
    fx.emission.rateOverTime = engine::MinMaxFloat(0.0f);
    fx.emission.bursts = {engine::ParticleBurst{0.0f, 2, 1, 0.01f}};
    fx.shape.shapeType = engine::ParticleSystemShapeType::Cone;
    fx.shape.angle = 22.0f;
    fx.shape.radius = 0.02f;
    fx.colorOverLifetime.enabled = true;
    // The colour ends at zero alpha, so a spark fades out instead of vanishing at full strength.
    fx.colorOverLifetime.color = engine::Gradient({{0.0f, Color::White()}, {1.0f, Color(1.0f, 0.5f, 0.1f, 0.0f)}});
    return fx;
}

// The burst takes the colour of the figure's shirt, so it needs the same palette the figure was
// built with.
engine::ParticleEffect& LossEffect(Transform& parent, const FigurePalette& palette) {
    GameObject& go = Part("LoseFx", parent, vec3(0.0f, 0.7f, 0.0f));
    auto& fx = go.AddComponent<engine::ParticleEffect>();
    fx.main.duration = 0.6f;
    fx.main.looping = false;
    fx.main.playOnAwake = true;    // shown by PlayerManager when the player loses
    fx.main.startLifetime = engine::MinMaxFloat(0.7f, 1.3f);
    fx.main.startSpeed = engine::MinMaxFloat(2.5f, 6.0f);
    fx.main.startSize = engine::MinMaxFloat(0.14f, 0.3f);
    fx.main.startColor = palette.shirt;
    fx.main.gravityModifier = 1.1f;
    fx.main.maxParticles = 120;
    // In world space the pieces fly free of the character once they are out, even if it still
    // moves.
    fx.main.simulationSpace = engine::ParticleSystemSimulationSpace::World;
    fx.emission.rateOverTime = engine::MinMaxFloat(0.0f);
    fx.emission.bursts = {engine::ParticleBurst{0.0f, 45, 1, 0.01f}};
    fx.shape.shapeType = engine::ParticleSystemShapeType::Sphere;
    fx.shape.radius = 0.35f;
    fx.colorOverLifetime.enabled = true;
    // The white keys leave the shirt colour as it is for the first 70 % of a piece's life; only
    // the alpha drops after that.
    fx.colorOverLifetime.color = engine::Gradient({{0.0f, Color::White()}, {0.7f, Color::White()}, {1.0f, Color(1, 1, 1, 0)}});
    fx.sizeOverLifetime.enabled = true;
    fx.sizeOverLifetime.size = engine::AnimationCurve::Linear(0.0f, 1.0f, 1.0f, 0.2f);
    // Hidden while the scene is built, so that playOnAwake waits until the object is switched on.
    go.SetActive(false);
    return fx;
}

}

// ---------------------------------------------------------------- figure

std::shared_ptr<const engine::AnimatorController> RunnerAnimatorController(bool armed) {
    // Both controllers are built on the first call, whichever one is asked for, and then shared by
    // all figures. They are handed out as const, so no figure can change another's states.
    static const auto armedController = MakeController(true);
    static const auto unarmedController = MakeController(false);
    return armed ? armedController : unarmedController;
}

// ---------------------------------------------------------------- gun and bullet

TracerWeight TracerWeightOf(int bulletsPerSecond) {
    // Both limits belong to the lighter gun: 24 is still Bold, 25 is Medium, 96 is Medium and 97
    // is Fine. A rate of 0 gives Bold.
    if (bulletsPerSecond <= 24) return TracerWeight::Bold;
    if (bulletsPerSecond <= 96) return TracerWeight::Medium;
    return TracerWeight::Fine;
}

int StoredGunRate() {
    using Quarrow::User::Data::UserData;
    // The order of the tests matters: the stored muzzles are asked for only once user data is
    // initialized, and dereferenced only once they are known to exist.
    if (!UserData::initialized() || !UserData::MetaMuzzles().Value()) return 0;
    return Quarrow::Hud::GunRate(*UserData::MetaMuzzles().Value());
}

std::shared_ptr<Quarrow::Data::BulletHolder> BulletTemplate(TracerWeight weight) {
    // A streak along its flight, which runs along the bullet's own x axis, stretched once here
    // and drawn by the renderer for every bullet in flight at the gun's size.
    // A weak gun's few shots are thick and bright, so they read on the light road; a full
    // gun's many are fine and see-through, so the block numbers ahead stay readable.
    struct Look {
        MeshPtr mesh;
        MaterialPtr material;
    };
    // Built once, in the order of the TracerWeight values, because the weight is used directly as
    // the index below. A new weight needs its row at the same place and a larger array.
    static const std::array<Look, 3> looks = [] {
        const struct {
            float thickness;
            Color color;
        } kWeights[3] = {{0.8f, Color(1.0f, 0.5f, 0.08f, 0.95f)}, {0.55f, Color(1.0f, 0.62f, 0.18f, 0.8f)},
                         {0.38f, kBulletTracer}};
        std::array<Look, 3> out;
        for (int i = 0; i < 3; ++i) {
            // Works on its own copy of the sphere, so stretching the vertices leaves the source
            // mesh as it was.
            MeshPtr streak = std::make_shared<engine::Mesh>(*engine::Primitives::Sphere(0.14f, 8, 4));
            // The length factor is the same for all three and only the thickness changes: a Bold
            // streak is 3 times as long as it is thick (2.4 / 0.8), a Fine one about 6.3 times
            // (2.4 / 0.38).
            for (vec3& v : streak->vertices) v *= vec3(2.4f, kWeights[i].thickness, kWeights[i].thickness);
            // Uneven scaling tilts the surface, so the sphere's old normals no longer fit.
            streak->RecalculateNormals();
            MaterialPtr m = Quarrow::Scenes::Parts::Unlit("Bullet", kWeights[i].color);
            m->transparent = true;
            out[size_t(i)] = {streak, m};
        }
        return out;
    }();
    const Look& look = looks[size_t(weight)];
    const float size = Quarrow::Data::GunHolder::BULLET_SIZE;
    // Each call makes a new holder, while the mesh and material of a weight are shared between
    // calls.
    auto bullet = std::make_shared<Quarrow::Data::BulletHolder>();
    bullet->layer = Layers::kBullets;
    bullet->look = engine::ShotLooks::Add({look.mesh, look.material, vec3(size)});
    // Set apart from the look, so a thin tracer meets obstacles with the same radius as a thick
    // one.
    bullet->radius = 0.16f;
    bullet->speed = Tuning::kBulletSpeed;
    // The bullet carries the function that deals with what it hits, so the obstacle rules stay out
    // of the gun.
    bullet->actOn = &Quarrow::Obstacle::TakeBullet;
    return bullet;
}

Quarrow::Data::GunHolder& BuildGun(Transform& parent, const std::shared_ptr<Quarrow::Data::BulletHolder>& bullet) {
    static const MeshPtr bodyMesh = engine::Primitives::SharedRoundedBox(vec3(0.1f, 0.13f, 0.34f), 0.03f, 1);
    static const MeshPtr gripMesh = engine::Primitives::SharedRoundedBox(vec3(0.07f, 0.14f, 0.07f), 0.02f, 1);
    static const MeshPtr barrelMesh = engine::Primitives::Cylinder(0.035f, 0.22f, 8);
    static const MeshPtr tipMesh = engine::Primitives::Cylinder(0.05f, 0.05f, 8);
    static const MaterialPtr body = Flat("Gun", kGunBody);
    static const MaterialPtr trim = Flat("Gun trim", kGunTrim);

    GameObject& go = Part("Gun", parent, kGunPosition);
    Transform& g = go.transform();
    MeshPart("Body", g, vec3(0.0f), bodyMesh, body);
    MeshPart("Grip", g, vec3(0.0f, -0.1f, -0.08f), gripMesh, body);
    GameObject& barrel = MeshPart("Barrel", g, vec3(0.0f, 0.015f, 0.27f), barrelMesh, body);
    // A quarter turn about x lays the cylinder's long axis, y, along z, the way the gun points.
    // The tip needs the same turn.
    barrel.transform().SetLocalEulerAngles(vec3(90.0f, 0.0f, 0.0f));
    GameObject& tip = MeshPart("Tip", g, vec3(0.0f, 0.015f, 0.38f), tipMesh, trim);
    tip.transform().SetLocalEulerAngles(vec3(90.0f, 0.0f, 0.0f));

    // Just ahead of the tip, so the flash, which is parented here, starts outside the gun's own
    // mesh.
    GameObject& point = Part("BulletPoint", g, vec3(0.0f, 0.015f, 0.42f));

    auto& gun = go.AddComponent<Quarrow::Data::GunHolder>();
    gun.bulletPoint = point.transform();
    gun.bulletTemplate = bullet;
    gun._particleSystem = MuzzleFlash(point.transform());
    // Five muzzles across the tip, in main-row order; only their order matters to the fan.
    for (int i = 0; i < 5; ++i) {
        // Spaces the muzzles 0.02 apart and centred on the barrel: x is -0.04 for the first, 0 for
        // the third and 0.04 for the fifth.
        GameObject& muzzle = Part("Muzzle" + std::to_string(i), g, vec3(-0.04f + 0.02f * float(i), 0.015f, 0.4f));
        auto& holder = muzzle.AddComponent<Quarrow::Character::Gun::MuzzleHolder>();
        holder.cd = Tuning::kMuzzleEditorCd;
        gun.muzzles.push_back(holder);
    }
    return gun;
}

// ---------------------------------------------------------------- the runner

engine::Prefab<Quarrow::Character::PlayerMain> RunnerCharacterTemplate() {
    // Returns PlayerMain as the prefab's handle; the other components sit on the same root object
    // or below it.
    return engine::MakePrefab("Player", []() -> Quarrow::Character::PlayerMain& {
        using namespace Quarrow::Character;
        const FigurePalette palette;

        GameObject& go = GameObject::Create("Player");
        go.layer = Layers::kCharacter;
        Transform& root = go.transform();

        auto& follower = go.AddComponent<engine::SplineFollower>();
        follower.followSpeed = Tuning::kFollowSpeed;
        follower.wrapMode = engine::SplineFollower::Wrap::Default;   // stands at the road's end
        // The end of the road is the finale's cue; the flow controller of the scene raises it.
        static const int kEndOfRoad = 0;
        // The manager is looked up when the end is reached, not now, so the runner can be built
        // before one exists. Without a manager the event does nothing.
        follower.onEndReached.Subscribe(&follower, &kEndOfRoad, [](double) {
            if (Quarrow::Managers::GameManager::instance) Quarrow::Managers::GameManager::instance->SecondPhase();
        });

        // Obstacles meet the character through this body and box.
        auto& body = go.AddComponent<engine::Rigidbody>();
        // Kinematic and without gravity, because the path follower and the steering move the
        // character, not forces.
        body.isKinematic = true;
        body.useGravity = false;
        // The centre is raised by half the height, 0.55, so the box reaches from y = 0 at the
        // root's feet to 1.1.
        go.AddComponent<engine::BoxCollider>(Tuning::kBodySize, vec3(0.0f, Tuning::kBodySize.y * 0.5f, 0.0f));

        // A little smaller than a road enemy, so the camera looks over its head down the road.
        GameObject& model = BuildFigure(root, palette, true);
        // Only the model is scaled. The root keeps a scale of 1, so the body box and the enemy
        // zone stay in world units, while the gun and spray point below shrink with the figure.
        model.transform().SetLocalScale(kRunnerScale);
        GameObject& spray = Part("GunSprayPoint", model.transform(), kSprayPointPosition);
        // The tracer weight is chosen once, from the rate stored at the moment the runner is
        // built.
        auto& gun = BuildGun(model.transform(), BulletTemplate(TracerWeightOf(StoredGunRate())));

        // The enemy zone ahead of the character, off until the first road enemy wakes.
        GameObject& zone = Part("EnemyZone", root, vec3(0.0f));
        zone.layer = Layers::kEnemyZone;
        // Covers 1.5 to either side, from the road up to 1.5, and from the character to 5 units
        // ahead.
        auto& zoneCollider = zone.AddComponent<engine::BoxCollider>(vec3(3.0f, 1.5f, 5.0f), vec3(0.0f, 0.75f, 2.5f));
        zoneCollider.isTrigger = true;
        zoneCollider.SetEnabled(false);
        zone.AddComponent<DisableEnemyOffset>();

        // Parented to the root and not the model, so the burst still shows when the figure is
        // hidden.
        auto& fx = LossEffect(root, palette);

        auto& main = go.AddComponent<PlayerMain>();
        main.gunHolder = gun;
        main.gunTransform = spray.transform();
        main.disableEnemyZoneCollider = zoneCollider;

        auto& animation = go.AddComponent<AnimatonController>();
        // Relies on BuildFigure having put the animator on the model's top object, not on one of
        // its parts.
        animation._animator = model.GetComponent<engine::Animator>();

        go.AddComponent<PlayerData>().gunId = 0;

        auto& steering = go.AddComponent<PlayerController>();
        steering.referenceHorizontalSpeed = Tuning::kReferenceHorizontalSpeed;
        steering.horizontalSmoothMoveCoef = Tuning::kHorizontalSmoothMoveCoef;
        steering.velocityRotateCoef = Tuning::kVelocityRotateCoef;
        steering.maxRotateAngle = Tuning::kMaxRotateAngle;
        steering.borders = {Tuning::kBorderLeft, Tuning::kBorderRight};
        // Steering gets the model to turn, so the lean leaves the root, with its body box and
        // enemy zone, facing along the road.
        steering.modelTransform = model.transform();
        steering.SetEnabled(false);   // the opening fade switches it on

        auto& manager = go.AddComponent<PlayerManager>();
        manager.playerMain = main;
        manager.particleFx = fx;
        // The model's first part: hiding its parent hides the whole figure and its gun.
        manager.meshRenderer = model.transform().Find("Hips")->gameObject();
        return main;
    });
}

// Does nothing for a player without a follower. The road is set before the percent, since a
// percent only means a place once there is a spline to measure it on.
void PlaceOnRoad(Quarrow::Character::PlayerMain& player, engine::SplineComputer& road) {
    // Looked up here rather than through PlayerMain: while a scene is being built, nothing has
    // woken yet.
    auto* follower = player.GetComponent<engine::SplineFollower>();
    if (!follower) return;
    follower->startPercent = 0.0;
    follower->SetSpline(&road);
    follower->SetPercent(0.0);
}

// ---------------------------------------------------------------- camera and input

CameraRig BuildCameraRig(Transform& character) {
    // Two objects share the work: this one holds the real camera and its brain, and "Virtual
    // Camera" holds the follow, band, shake and lens components.
    GameObject& cameraObject = GameObject::Create("Main Camera");
    auto& camera = cameraObject.AddComponent<engine::Camera>();
    camera.fieldOfView = Tuning::kCameraFieldOfView;
    camera.nearClipPlane = 0.1f;
    camera.farClipPlane = 300.0f;
    cameraObject.AddComponent<engine::CameraBrain>();

    GameObject& rig = GameObject::Create("Virtual Camera");
    rig.transform().SetPosition(character.position() + Tuning::kCameraOffset);
    rig.transform().SetEulerAngles(Tuning::kCameraAngles);
    // Starts the real camera exactly at the virtual one, so the first picture does not jump or
    // glide into place. The rig must be placed before this line.
    cameraObject.transform().SetPositionAndRotation(rig.transform().position(), rig.transform().rotation());
    auto& vcam = rig.AddComponent<engine::VirtualCamera>();
    vcam.Follow = character;
    // The same lens values as on the real camera, so the view does not change when the virtual
    // camera takes over.
    vcam.lens.fieldOfView = Tuning::kCameraFieldOfView;
    vcam.lens.nearClipPlane = 0.1f;
    vcam.lens.farClipPlane = 300.0f;
    auto& follow = rig.AddComponent<engine::FollowOffset>();
    // The same offset that placed the rig above, so the follow starts at rest with no distance to
    // make up.
    follow.followOffset = Tuning::kCameraOffset;
    follow.damping = Tuning::kCameraDamping;
    auto& band = rig.AddComponent<CameraFollowRoot>();
    band.m_XPosition = Tuning::kCameraXPosition;
    rig.AddComponent<ScreenShake>();
    auto& lensFit = rig.AddComponent<CameraLensFit>();
    lensFit.horizontalFieldOfView = Tuning::kCameraHorizontalFieldOfView;

    GameObject& managerObject = GameObject::Create("CameraManager");
    auto& manager = managerObject.AddComponent<Quarrow::Managers::CameraManager>();
    manager.virtualCamera = vcam;

    // The rig holds references only; the objects belong to the scene, so it must not be used after
    // they are destroyed.
    return CameraRig{camera, vcam, follow, band, lensFit, manager};
}

UserInput& BuildTouchReader(Transform* parent) {
    GameObject& go = GameObject::Create("UserInput", parent);
    // Switched off before the component is added, so the reader joins an object that is already
    // inactive and reads no touches during the fade.
    go.SetActive(false);
    return go.AddComponent<UserInput>();
}

}
