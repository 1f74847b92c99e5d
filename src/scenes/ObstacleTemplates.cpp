/*
 * Assembles, in code, the objects the character meets on the road and at its end: blocks, barrels,
 * road enemies, the boss with its balls, and the crowd with its gate. A template function hands
 * MakePrefab a lambda that builds one object from primitives, colliders, effects and a holder
 * component, while meshes and materials sit in function-local statics so that copies share them.
 * The death and break effects are built switched off, and switching one on is what plays it. The
 * boss has no stored animation: pose functions of time are wrapped into clips and joined by a
 * small state machine. The boss and crowd templates in turn hold the templates of what they spawn.
 */
#include "scenes/SceneParts.h"
#include "scenes/ObstacleTemplates.h"

#include "engine/anim/Animator.h"
#include "engine/anim/AnimatorController.h"
#include "engine/core/GameObject.h"
#include "engine/core/Math.h"
#include "engine/core/Transform.h"
#include "engine/fracture/DemolitionBody.h"
#include "engine/fx/ParticleEffect.h"
#include "engine/path/SplineFollower.h"
#include "engine/path/SplinePositioner.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Rigidbody.h"
#include "engine/render/Material.h"
#include "engine/render/MeshFilter.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/Primitives.h"
#include "engine/render/TextLabel.h"
#include "engine/tween/Tween.h"
#include "obstacles/BarrelHolder.h"
#include "obstacles/BlockHolder.h"
#include "obstacles/BossAnimationController.h"
#include "obstacles/BossBulletHolder.h"
#include "obstacles/BossHolder.h"
#include "obstacles/CoinHolder.h"
#include "obstacles/CrowdHolder.h"
#include "obstacles/DemolitionController.h"
#include "obstacles/EnemyCrowdHolder.h"
#include "obstacles/EnemyHolder.h"
#include "obstacles/ParticleSystemController.h"
#include "player/AnimatonController.h"
#include "runscene/HudBand.h"
#include "runflow/Layers.h"
#include "scenes/Figure.h"
#include "scenes/PlayerTemplates.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <functional>
#include <memory>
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
using Parts::MeshPart;
using Parts::Part;
using Parts::Unlit;

using Tuning = ObstacleTuning;

constexpr float kPi = std::numbers::pi_v<float>;
constexpr float kLabelSize = 0.42f;   // letter height of a block's number, world units

// ---- the palette ----
const Color kLabelOutline = Color(0.08f, 0.08f, 0.16f, 0.85f);
const Color kCoinGold = Color::Hex(0xFFC83D);
const Color kBarrelRed = Color::Hex(0xE63946);
const Color kBarrelLid = Color::Hex(0xB02A36);
const Color kHazardYellow = Color::Hex(0xFFD60A);
const Color kHazardBlack = Color::Hex(0x1B1B23);
const Color kBossBall = Color::Hex(0x5A189A);
const Color kBossBallBand = Color::Hex(0xFF9E00);
const Color kGateStone = Color::Hex(0x3C096C);
const Color kGateGlow = Color::Hex(0xFF4D6D);

// The shirt colour is also read by RoadEnemyTemplate for the death puff, so changing it here
// recolours both the figure and its burst.
FigurePalette RoadEnemyPalette() {
    FigurePalette p;
    p.shirt = Color::Hex(0xE5383B);
    p.trousers = Color::Hex(0x3A0CA3);
    p.skin = Color::Hex(0xA7E07C);
    p.hair = Color::Hex(0x1B1B23);
    p.shoes = Color::Hex(0x1B1B23);
    return p;
}

// Skin, hair and shoes match the road enemy's; shirt and trousers set the crowd apart.
// CrowdEnemyTemplate takes its death puff's colour from this shirt too.
FigurePalette CrowdEnemyPalette() {
    FigurePalette p;
    p.shirt = Color::Hex(0xFF7B00);
    p.trousers = Color::Hex(0x7209B7);
    p.skin = Color::Hex(0xA7E07C);
    p.hair = Color::Hex(0x1B1B23);
    p.shoes = Color::Hex(0x1B1B23);
    return p;
}

FigurePalette BossPalette() {
    FigurePalette p;
    p.shirt = Color::Hex(0x9D0208);
    p.trousers = Color::Hex(0x240046);
    p.skin = Color::Hex(0x80B918);
    p.hair = Color::Hex(0x10002B);
    p.shoes = Color::Hex(0x10002B);
    return p;
}






// For objects that are placed or moved by their own code: neither forces nor gravity shift them,
// yet they have a body to go with their trigger colliders.
engine::Rigidbody& KinematicBody(GameObject& go) {
    auto& body = go.AddComponent<engine::Rigidbody>();
    body.isKinematic = true;
    body.useGravity = false;
    return body;
}

// ---- effects ----

struct BurstLook {
    Color color = Color::White();
    Color fadeTo = Color(1, 1, 1, 0);      // multiplies the colour at the end of a particle's life
    // Released all at once. Burst also sizes the particle cap from it.
    int count = 24;
    engine::MinMaxFloat speed{2.0f, 5.0f};
    engine::MinMaxFloat size{0.15f, 0.3f};
    engine::MinMaxFloat lifetime{0.4f, 0.8f};
    // Scales gravity; a negative value makes the particles rise, as the barrel's fire does with
    // -0.15.
    float gravity = 1.0f;
    float radius = 0.3f;
    float duration = 0.3f;
    // None leaves the object in place after the effect, Destroy removes the effect's own object,
    // and Callback reports the end to a component beside it. ClosingEffect sets Callback itself,
    // whatever the caller chose.
    engine::ParticleSystemStopAction stopAction = engine::ParticleSystemStopAction::None;
};

// Turns a look into a one-shot effect on the given object. It does not hide the object: an effect
// that must wait needs its object switched off afterwards, as ClosingEffect and HiddenEffect do.
engine::ParticleEffect& Burst(GameObject& go, const BurstLook& look) {
    auto& fx = go.AddComponent<engine::ParticleEffect>();
    fx.main.duration = look.duration;
    fx.main.looping = false;
    fx.main.playOnAwake = true;   // plays when its object is shown
    fx.main.startLifetime = look.lifetime;
    fx.main.startSpeed = look.speed;
    fx.main.startSize = look.size;
    fx.main.startRotation = engine::MinMaxFloat(0.0f, 360.0f);
    fx.main.startColor = look.color;
    fx.main.gravityModifier = look.gravity;
    // Twice the burst, but at least 16, so the cap does not cut a burst short: the fire's 56
    // particles get room for 112, and a burst of 5 would get 16.
    fx.main.maxParticles = std::max(look.count * 2, 16);
    // Simulated in the world, so particles already thrown do not get dragged along when the owner
    // moves.
    fx.main.simulationSpace = engine::ParticleSystemSimulationSpace::World;
    fx.main.stopAction = look.stopAction;
    fx.emission.rateOverTime = engine::MinMaxFloat(0.0f);
    // One cycle at time zero. With the steady rate above at zero, this is the whole output of the
    // effect.
    fx.emission.bursts = {engine::ParticleBurst{0.0f, look.count, 1, 0.01f}};
    fx.shape.shapeType = engine::ParticleSystemShapeType::Sphere;
    fx.shape.radius = look.radius;
    fx.colorOverLifetime.enabled = true;
    // The start colour stays pure for 60% of a particle's life and then slides to fadeTo. For the
    // barrel's fire, fadeTo is (0.9, 0.25, 0.1, 0), so at 80% the multiplier is halfway there:
    // (0.95, 0.625, 0.55, 0.5).
    fx.colorOverLifetime.color = engine::Gradient({{0.0f, Color::White()}, {0.6f, Color::White()}, {1.0f, look.fadeTo}});
    fx.sizeOverLifetime.enabled = true;
    // Particles shrink evenly to a quarter of their start size, so one born at 0.3 ends at 0.075.
    fx.sizeOverLifetime.size = engine::AnimationCurve::Linear(0.0f, 1.0f, 1.0f, 0.25f);
    return fx;
}

// An effect that is shown once its owner is done and then removes the owner.
engine::ParticleEffect& ClosingEffect(const std::string& name, Transform& owner, vec3 localPosition, BurstLook look) {
    GameObject& go = Part(name, owner, localPosition);
    // The look is taken by value, so this change stays out of the caller's copy. Callback is what
    // lets the ParticleSystemController added below hear that the effect has ended; with None the
    // owner would stay.
    look.stopAction = engine::ParticleSystemStopAction::Callback;
    auto& fx = Burst(go, look);
    go.AddComponent<Quarrow::Controllers::ParticleSystemController>();
    // Must start switched off: the effect plays as soon as its object is shown, and its end takes
    // the owner away.
    go.SetActive(false);
    return fx;
}

// An effect that is shown once and stays with its owner.
engine::ParticleEffect& HiddenEffect(const std::string& name, Transform& owner, vec3 localPosition, const BurstLook& look) {
    GameObject& go = Part(name, owner, localPosition);
    auto& fx = Burst(go, look);
    // Off until the owner switches it on. Its stop action stays as the look has it, None by
    // default, so the owner outlives the effect.
    go.SetActive(false);
    return fx;
}

// ---- blocks ----

// Keeps a block's colour on the band of its current number, and its burst of the same colour.
class BlockTint : public engine::Component {
public:
    engine::Ref<Quarrow::Obstacle::BlockHolder> block;
    engine::Ref<engine::MeshRenderer> body;
    engine::Ref<engine::ParticleEffect> burst;

    // Called once at the start and then each frame, it does its work only when the number has
    // changed, so an untouched block costs one comparison.
    void Refresh() {
        if (!block) return;
        const int hp = block->GetHp();
        if (hp == shown_) return;
        shown_ = hp;
        const Color color = BlockBandColor(hp);
        // The colour goes to this renderer's own material, not to the base that the blocks share;
        // otherwise one hit would recolour them all.
        if (body) body->material().color = color;
        // Set ahead of time, while the burst is still hidden, because particles take their colour
        // as they are born.
        if (burst) burst->main.startColor = color;
        // Long numbers get smaller letters, so that they stay on the face.
        if (block->hpText) {
            const size_t digits = std::to_string(hp).size();
            // At two characters the second formula would give the full size too, since 2.6 / 2.6
            // is 1, so there is no jump beyond the step itself. Three digits give 0.42 × 2.6 /
            // 3.6, about 0.30, and four give about 0.24. A minus sign would count as a digit.
            block->hpText->size = digits <= 2 ? kLabelSize : kLabelSize * 2.6f / (float(digits) + 0.6f);
        }
    }

protected:
    void Start() override { Refresh(); }
    // Runs after the frame's Update calls, so a number changed there gets its new colour in the
    // same frame.
    void LateUpdate() override { Refresh(); }

private:
    // Differs from any number a block would show, so the first Refresh does not take the early way
    // out.
    int shown_ = INT_MIN;
};

// Turns a child slowly about its up axis (the coin, once set free).
void Spin(Transform& t, float secondsPerTurn) {
    // Each angle is applied on top of this starting rotation rather than on the last frame's, so
    // no error builds up over endless turns and the jump from 360 back to 0 cannot be seen.
    const engine::quat rest = t.localRotation();
    // The tween loops without end and may outlast the transform, so the setter holds a reference
    // it can test instead of a plain pointer.
    engine::Ref<Transform> ref(t);
    engine::DOTween::To<float>([] { return 0.0f; },
                               [ref, rest](float angle) {
                                   if (ref) ref->SetLocalRotation(engine::math::Euler(0.0f, angle, 0.0f) * rest);
                               },
                               360.0f, secondsPerTurn)
        .SetEase(engine::Ease::Linear)
        .SetLoops(-1, engine::LoopType::Restart)
        .SetTarget(t);
}

// A short trail of gold sparks behind a coin in flight.
engine::ParticleEffect& CoinTrail(Transform& coin) {
    // Placed at the coin's centre as a child, so the source follows the coin through its flight.
    GameObject& go = Part("Trail", coin, vec3(0.0f));
    auto& fx = go.AddComponent<engine::ParticleEffect>();
    fx.main.duration = 1.0f;
    fx.main.looping = true;
    fx.main.playOnAwake = false;   // the coin plays it as it leaves the block
    fx.main.startLifetime = engine::MinMaxFloat(0.15f, 0.25f);
    fx.main.startSpeed = engine::MinMaxFloat(0.0f, 0.3f);
    fx.main.startSize = engine::MinMaxFloat(0.08f, 0.16f);
    fx.main.startColor = Color::Hex(0xFFD54A);
    // More than the trail can need: 70 sparks a second living at most 0.25 seconds make about 18
    // at a time.
    fx.main.maxParticles = 40;
    // World space is what makes this a trail; in the coin's own space the sparks would travel with
    // it.
    fx.main.simulationSpace = engine::ParticleSystemSimulationSpace::World;
    fx.emission.rateOverTime = engine::MinMaxFloat(70.0f);
    fx.shape.shapeType = engine::ParticleSystemShapeType::Sphere;
    fx.shape.radius = 0.05f;
    fx.colorOverLifetime.enabled = true;
    fx.colorOverLifetime.color = engine::Gradient({{0.0f, Color::White()}, {1.0f, Color(1.0f, 0.8f, 0.2f, 0.0f)}});
    return fx;
}

// Spins a coin once it has left its block: inside, no one sees it, and a level holds a
// hundred of them waiting.
class CoinSpin : public engine::Behaviour {
public:
    // The child to turn. The coin's own rotation is left alone, so the spin does not mix with
    // whatever moves the coin.
    engine::Ref<Transform> face;

protected:
    void Update() override {
        // Having no parent is the sign that the coin was set free. A coin moved under some other
        // parent instead would never start to spin.
        if (transform().parent()) return;   // still in its block
        if (face) Spin(*face, 1.2f);
        // The tween keeps going by itself from here. Without this line each frame would start
        // another endless tween on the same face.
        SetEnabled(false);
    }
};

// ---- figures and their animations ----

float Phase(float t, float period) { return 2.0f * kPi * t / period; }

// Eases from 0 to 1 with a flat start and end: 0.25 gives about 0.16 and 0.5 gives 0.5. The clamp
// lets the poses pass times before or after their phase, which then hold at 0 or 1.
float SmoothStep(float t) {
    t = std::clamp(t, 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

// Wide stance, fists out, a slow heavy breath.
FigurePose BossIdlePose(float t) {
    // The breath's period equals the Idle clip's two seconds, so the last frame meets the first
    // and the loop has no seam. Change one and the other has to follow.
    const float s = std::sin(Phase(t, 2.0f));
    FigurePose p;
    p.fall = 0.0f;   // the boss stands upright until its death throws it on its back
    // The hips stay slightly lowered, between 0.02 and 0.04 under their normal height, in time
    // with the torso's sway of 4 to 8 degrees.
    p.hipsLift = -(0.03f + 0.01f * s);
    p.torsoPitch = 6.0f + 2.0f * s;
    p.headPitch = -4.0f;
    p.armL = {-10.0f + 4.0f * s, -22.0f};
    p.armR = {-10.0f + 4.0f * s, 22.0f};
    p.legL = {0.0f, -12.0f};
    p.legR = {0.0f, 12.0f};
    return p;
}

constexpr float kMadLength = 0.9f;    // seconds
constexpr float kDeathLength = 1.6f;  // seconds
// Must stay below kDeathLength. The remaining 0.7 seconds hold the boss on its back before the
// clip's end raises "Win".
constexpr float kDeathFall = 0.9f;    // seconds of the fall within the death clip

// Both fists up and shaking, leaning back and stamping.
FigurePose BossMadPose(float t) {
    // How far the pose is from idle: it rises over the first 0.2 seconds, holds at 1, and falls
    // over the last 0.25. At 0.1 seconds it is 0.5, from 0.2 to 0.65 it is 1, at 0.775 it is 0.5
    // again, and at 0.9 it is 0, so the clip ends in the idle pose it began with.
    const float up = SmoothStep(t / 0.2f) * (1.0f - SmoothStep((t - kMadLength + 0.25f) / 0.25f));
    // Six full shakes fit into the 0.9 seconds of the clip.
    const float shake = std::sin(Phase(t, 0.15f));
    FigurePose idle = BossIdlePose(0.0f);
    FigurePose p = idle;
    p.torsoPitch = engine::math::Lerp(idle.torsoPitch, -14.0f, up);
    p.headPitch = engine::math::Lerp(idle.headPitch, -18.0f, up);
    // The shake has the opposite sign on the other arm, so the fists beat in turn: with the arms
    // fully up and shake at 1, this one is at -148 degrees and the other at -172.
    p.armL = {engine::math::Lerp(idle.armL.pitch, -160.0f + 12.0f * shake, up), engine::math::Lerp(idle.armL.roll, -25.0f, up)};
    p.armR = {engine::math::Lerp(idle.armR.pitch, -160.0f - 12.0f * shake, up), engine::math::Lerp(idle.armR.roll, 25.0f, up)};
    // The absolute value dips the hips on both halves of a shake, which gives two stamps for each
    // one.
    p.hipsLift = idle.hipsLift - 0.05f * up * std::fabs(shake);
    return p;
}

// Falls flat on its back, arms flung up.
FigurePose BossDeathPose(float t) {
    const float fall = SmoothStep(t / kDeathFall);
    // Squaring makes the body topple later than the limbs move. Halfway through the fall, at 0.45
    // seconds, the arms have done half their way but the body leans only 88 × 0.25 = 22 degrees;
    // at 0.9 seconds both are done.
    const float k = fall * fall;
    // The pose starts from the breath's midpoint, wherever the idle or mad clip was when death
    // struck.
    FigurePose idle = BossIdlePose(0.0f);
    FigurePose p = idle;
    p.fall = 88.0f * k;
    p.torsoPitch = engine::math::Lerp(idle.torsoPitch, -10.0f, fall);
    p.headPitch = engine::math::Lerp(idle.headPitch, -25.0f, fall);
    p.armL = {engine::math::Lerp(idle.armL.pitch, -150.0f, fall), engine::math::Lerp(idle.armL.roll, -40.0f, fall)};
    p.armR = {engine::math::Lerp(idle.armR.pitch, -150.0f, fall), engine::math::Lerp(idle.armR.roll, 40.0f, fall)};
    // The two legs lift by different amounts so that the body does not lie in a stiff, even pose.
    // Their outward spread stays as in idle.
    p.legL = {engine::math::Lerp(0.0f, -25.0f, fall), -12.0f};
    p.legR = {engine::math::Lerp(0.0f, -10.0f, fall), 12.0f};
    return p;
}

// Makes a clip without keyframes: for each sampled time it works out a whole figure pose and
// applies it to the object it is given. The pose function is moved into the clip, which owns it
// from then on, so it must not refer to anything short-lived.
std::shared_ptr<const engine::AnimationClip> BossClip(const std::string& name, float length, bool loop,
                                                       std::function<FigurePose(float)> pose,
                                                       std::vector<engine::AnimationEvent> events = {}) {
    return std::make_shared<engine::AnimationClip>(
        name, length, loop, [pose = std::move(pose)](GameObject& root, float time) { ApplyFigurePose(root, pose(time)); },
        std::move(events));
}

std::shared_ptr<const engine::AnimatorController> MakeBossController() {
    using Mode = engine::AnimatorConditionMode;
    using Type = engine::AnimatorControllerParameterType;
    // The trigger names come from the component that owns them, so the state machine and the code
    // that fires the triggers cannot drift apart.
    const std::string mad(BossAnimationController::BULLET_DEATH);
    const std::string death(BossAnimationController::DIE);

    auto c = std::make_shared<engine::AnimatorController>();
    c->name = "Boss";
    c->AddParameter(mad, Type::Trigger);
    c->AddParameter(death, Type::Trigger);

    auto& idle = c->AddState("Idle", BossClip("Idle", 2.0f, true, BossIdlePose));
    // The event sits at the very end of the clip, so "CanMeMadAgain" comes when the arms are back
    // down. Its name must match what BossAnimationController answers to.
    auto& madState = c->AddState("Mad", BossClip("Mad", kMadLength, false, BossMadPose, {{kMadLength, "CanMeMadAgain"}}));
    // Not looped: the boss stays down, and "Win" is raised once, 1.6 seconds after the death
    // begins.
    c->AddState("Death", BossClip("Death", kDeathLength, false, BossDeathPose, {{kDeathLength, "Win"}}));
    c->defaultState = "Idle";

    // "mad" only from Idle: the bullets the dying boss shoots down itself send "mad" after
    // "death", and that must not cut the death short (its end wins the level).
    idle.AddTransition("Mad").AddCondition(Mode::If, mad);
    // No condition here: once the clip has played through, the boss returns to Idle by itself.
    madState.AddTransition("Idle").ExitTime(1.0f);
    // From any state, so that a death interrupts the mad clip instead of waiting for it to finish.
    auto& dies = c->AddAnyStateTransition("Death").AddCondition(Mode::If, death);
    // Without this, a second death trigger would start the fall again and put off the "Win" at its
    // end.
    dies.canTransitionToSelf = false;
    return c;
}

}  // namespace

// ---------------------------------------------------------------- blocks

engine::Color BlockBandColor(int hp) {
    struct Band {
        int upTo;
        Color color;
    };
    // Must stay in rising order, because the first band whose limit is not below the number wins.
    // A 10 is blue and an 11 purple; zero and negative numbers fall into the first band, green.
    static const Band kBands[] = {
        {3, Color::Hex(0x38D66B)},    // green
        {6, Color::Hex(0x2EC4B6)},    // teal
        {10, Color::Hex(0x3A86FF)},   // blue
        {20, Color::Hex(0x8338EC)},   // purple
        {35, Color::Hex(0xFF006E)},   // pink
        {60, Color::Hex(0xFB5607)},   // orange
        {100, Color::Hex(0xE63946)},  // red
    };
    for (const Band& band : kBands)
        if (hp <= band.upTo) return band.color;
    // Reached only by numbers above 100, the last limit in the table.
    return Color::Hex(0x9D0208);       // deep red
}

// The root stays where the block stands on the road, with its origin at ground level; body, coin
// and burst sit half a block higher. The number is a child of the body, while the coin hangs from
// the root, so that breaking the body leaves the coin alone.
engine::Prefab<Quarrow::Obstacle::BlockHolder> RoadBlockTemplate() {
    static const float s = Tuning::kBlockSize;
    // Serves twice: drawn as the block's body, and given to the DemolitionBody as the shape to
    // break, so the pieces fit what was seen.
    static const MeshPtr cube = engine::Primitives::SharedRoundedBox(vec3(s), 0.14f, 3);
    static const MeshPtr coinMesh = engine::Primitives::Cylinder(Tuning::kCoinRadius, 0.07f, 16);
    static const MeshPtr coinRim = engine::Primitives::Cylinder(Tuning::kCoinRadius * 0.72f, 0.09f, 16);
    // Emission is on and black until a hit flashes it: every block's own copy carries the
    // property and the keyword from the start, so a hit adds nothing to its material.
    static const MaterialPtr blockBase = [] {
        MaterialPtr m = Flat("Block", BlockBandColor(1));
        m->SetColor("_EmissionColor", Color::Black());
        m->EnableKeyword("_EMISSION");
        return m;
    }();
    static const MaterialPtr gold = Flat("Coin", kCoinGold);
    static const MaterialPtr goldRim = Flat("Coin rim", Color::Hex(0xFFE066));

    return engine::MakePrefab("Block", []() -> Quarrow::Obstacle::BlockHolder& {
        GameObject& go = GameObject::Create("Block");
        go.layer = Layers::kBlocks;
        Transform& root = go.transform();
        go.AddComponent<engine::SplinePositioner>();
        // The block's own trigger: the character, road enemies and bullets meet it here.
        auto& box = go.AddComponent<engine::BoxCollider>(vec3(s), vec3(0.0f, s * 0.5f, 0.0f));
        box.isTrigger = true;

        // The breakable body comes first, so it is the block's flashing renderer. Its label
        // goes with it when it breaks.
        GameObject& bodyObject = MeshPart("Body", root, vec3(0.0f, s * 0.5f, 0.0f), cube, blockBase);
        auto& body = *bodyObject.GetComponent<engine::MeshRenderer>();
        body.castShadow = true;
        body.shadowRadius = s * 0.62f;
        auto& breakable = bodyObject.AddComponent<engine::DemolitionBody>();
        breakable.mesh = cube;
        bodyObject.AddComponent<Quarrow::Controllers::DemolitionController>();

        // Sits 0.01 in front of the face; level with it, the letters and the face would flicker
        // through each other.
        GameObject& labelObject = Part("Hp", bodyObject.transform(), vec3(0.0f, 0.0f, -s * 0.5f - 0.01f));
        auto& label = labelObject.AddComponent<engine::TextLabel>("0");
        label.size = kLabelSize;
        label.bold = true;
        label.color = Color::White();
        label.facing = engine::TextFacing::Fixed;   // printed on the face toward the character
        label.outlineWidth = 0.14f;
        label.outlineColor = kLabelOutline;

        // The coin waits inside, wholly within the block's box: a bullet meets the block first.
        GameObject& coinObject = Part("Coin", root, vec3(0.0f, s * 0.5f, 0.0f));
        coinObject.layer = Layers::kCoins;
        // Reaches 0.05 beyond the visible disc, which makes the coin slightly easier to touch than
        // it looks.
        auto& coinCollider = coinObject.AddComponent<engine::SphereCollider>(Tuning::kCoinRadius + 0.05f);
        coinCollider.isTrigger = true;
        KinematicBody(coinObject);
        auto& coinHolder = coinObject.AddComponent<CoinHolder>();
        coinHolder.trail = CoinTrail(coinObject.transform());
        // An extra level between coin and discs: the discs are tipped 90 degrees to stand on edge,
        // and CoinSpin turns this upright parent, so they spin like a coin on a table.
        GameObject& face = Part("Face", coinObject.transform(), vec3(0.0f));
        MeshPart("Disc", face.transform(), vec3(0.0f), coinMesh, gold).transform().SetLocalEulerAngles(vec3(90.0f, 0.0f, 0.0f));
        // Narrower than the disc but thicker, 0.09 against 0.07, so it stands out by 0.01 on both
        // sides as a raised middle.
        MeshPart("Rim", face.transform(), vec3(0.0f), coinRim, goldRim).transform().SetLocalEulerAngles(vec3(90.0f, 0.0f, 0.0f));
        coinObject.AddComponent<CoinSpin>().face = face.transform();

        // No colour is chosen here: the look stays white until BlockTint gives the burst the
        // colour of the block's number.
        BurstLook look;
        look.count = 30;
        look.speed = engine::MinMaxFloat(3.0f, 7.0f);
        look.size = engine::MinMaxFloat(0.14f, 0.3f);
        look.lifetime = engine::MinMaxFloat(0.45f, 0.85f);
        look.gravity = 1.3f;
        look.radius = s * 0.45f;
        // The burst ends the block: what is left of it goes with the effect.
        auto& burst = ClosingEffect("BreakFx", root, vec3(0.0f, s * 0.5f, 0.0f), look);

        auto& block = go.AddComponent<Quarrow::Obstacle::BlockHolder>();
        block.myParticle = burst;
        block._emmisionAnimationSettings.emmisionEndColor = Tuning::kFlashColor;
        block._emmisionAnimationSettings.duration = Tuning::kFlashDuration;
        block._emmisionAnimationSettings.curve = engine::AnimationCurve::EaseInOut();

        // Gets the same burst that the holder shows on breaking, so the pieces fly in the colour
        // of the last number painted.
        auto& tint = go.AddComponent<BlockTint>();
        tint.block = block;
        tint.body = body;
        tint.burst = burst;
        return block;
    });
}

// ---------------------------------------------------------------- barrels

engine::Prefab<Quarrow::Obstacle::BarrelHolder> BarrelTemplate() {
    static const float r = Tuning::kBarrelRadius;
    static const float h = Tuning::kBarrelHeight;
    static const MeshPtr drum = engine::Primitives::Cylinder(r, h, 18);
    // The radii grow step by step, drum, band at 1.04 and edge at 1.06, so each layer shows over
    // the one beneath instead of sharing its surface.
    static const MeshPtr band = engine::Primitives::Cylinder(r * 1.04f, h * 0.22f, 18);
    static const MeshPtr edge = engine::Primitives::Cylinder(r * 1.06f, h * 0.035f, 18);
    static const MeshPtr lid = engine::Primitives::Cylinder(r * 0.8f, 0.04f, 18);
    static const MeshPtr mark = engine::Primitives::SharedRoundedBox(vec3(0.16f, 0.16f, 0.03f), 0.02f, 1);
    static const MaterialPtr red = Flat("Barrel", kBarrelRed);
    static const MaterialPtr lidRed = Flat("Barrel lid", kBarrelLid);
    static const MaterialPtr yellow = Flat("Hazard", kHazardYellow);
    static const MaterialPtr black = Flat("Hazard edge", kHazardBlack);

    return engine::MakePrefab("Barrel", []() -> Quarrow::Obstacle::BarrelHolder& {
        GameObject& go = GameObject::Create("Barrel");
        go.layer = Layers::kTargets;
        Transform& root = go.transform();
        go.AddComponent<engine::SplinePositioner>();
        // A square box round the drum, lifted by half its height so that it starts at the ground.
        auto& box = go.AddComponent<engine::BoxCollider>(vec3(r * 2.0f, h, r * 2.0f), vec3(0.0f, h * 0.5f, 0.0f));
        box.isTrigger = true;

        GameObject& body = MeshPart("Body", root, vec3(0.0f, h * 0.5f, 0.0f), drum, red);
        auto& bodyRenderer = *body.GetComponent<engine::MeshRenderer>();
        bodyRenderer.castShadow = true;
        bodyRenderer.shadowRadius = r * 1.5f;
        Transform& b = body.transform();
        MeshPart("Band", b, vec3(0.0f), band, yellow);
        // 0.11 of the height is half of the band's 0.22, so the black rings run exactly along the
        // band's upper and lower borders.
        MeshPart("EdgeTop", b, vec3(0.0f, h * 0.11f, 0.0f), edge, black);
        MeshPart("EdgeBottom", b, vec3(0.0f, -h * 0.11f, 0.0f), edge, black);
        // Centred on the drum's top face, so half of its 0.04 thickness rises above it.
        MeshPart("Lid", b, vec3(0.0f, h * 0.5f, 0.0f), lid, lidRed);
        // A black diamond on the band, toward the character.
        GameObject& sign = MeshPart("Mark", b, vec3(0.0f, 0.0f, -r * 1.05f), mark, black);
        sign.transform().SetLocalEulerAngles(vec3(0.0f, 0.0f, 45.0f));

        // The blast: a big fire burst, a short white flash inside it, and the barrel goes
        // when the fire has burnt out.
        BurstLook fire;
        fire.color = Color::Hex(0xFFB703);
        fire.fadeTo = Color(0.9f, 0.25f, 0.1f, 0.0f);
        fire.count = 56;
        fire.speed = engine::MinMaxFloat(4.0f, 9.0f);
        fire.size = engine::MinMaxFloat(0.5f, 1.1f);
        fire.lifetime = engine::MinMaxFloat(0.45f, 0.9f);
        fire.gravity = -0.15f;
        fire.radius = 0.6f;
        auto& blast = ClosingEffect("Explosion", root, vec3(0.0f, h * 0.5f, 0.0f), fire);
        BurstLook flash;
        flash.color = Color(1.0f, 1.0f, 0.85f, 1.0f);
        flash.count = 14;
        flash.speed = engine::MinMaxFloat(1.0f, 3.0f);
        flash.size = engine::MinMaxFloat(1.0f, 1.8f);
        flash.lifetime = engine::MinMaxFloat(0.12f, 0.25f);
        flash.gravity = 0.0f;
        // Being a child of the blast, the flash is shown and played together with it and needs no
        // call of its own. It lasts at most 0.25 seconds after its burst, well inside the fire's
        // 0.9, and has no stop action, so the fire alone decides when the barrel goes.
        Burst(Part("Flash", blast.transform(), vec3(0.0f)), flash);

        auto& barrel = go.AddComponent<Quarrow::Obstacle::BarrelHolder>();
        barrel.nukeParticle = blast;
        return barrel;
    });
}

// ---------------------------------------------------------------- road enemies

engine::Prefab<Quarrow::Enemy::EnemyHolder> RoadEnemyTemplate() {
    return engine::MakePrefab("Enemy", []() -> Quarrow::Enemy::EnemyHolder& {
        // Only the model is scaled, not the root. Sizes and heights set on the root, such as the
        // collider and the death effect, must therefore be multiplied by this factor by hand.
        const float k = Tuning::kEnemyScale;
        GameObject& go = GameObject::Create("Enemy");
        go.layer = Layers::kRoadEnemies;
        Transform& root = go.transform();

        // It runs down the road toward the character once it wakes.
        auto& follower = go.AddComponent<engine::SplineFollower>();
        follower.direction = engine::Spline::Direction::Backward;
        follower.wrapMode = engine::SplineFollower::Wrap::Default;
        follower.follow = true;
        // Following is on, but at zero speed, so the enemy stands still until its speed is raised.
        follower.followSpeed = 0.0f;

        KinematicBody(go);
        // The body size; while waiting the enemy stretches it into its detection box.
        auto& box = go.AddComponent<engine::BoxCollider>(Tuning::kEnemyBodySize * k, vec3(0.0f, Tuning::kEnemyBodySize.y * 0.5f * k, 0.0f));
        box.isTrigger = true;

        GameObject& model = BuildFigure(root, RoadEnemyPalette(), false);
        model.transform().SetLocalScale(k);
        // Authored facing down the road, as the enemy turns it when it wakes up.
        model.transform().SetLocalEulerAngles(vec3(0.0f, 180.0f, 0.0f));
        auto& animation = go.AddComponent<Quarrow::Character::AnimatonController>();
        // The Animator is on the model that BuildFigure returned, while this component sits on the
        // root, so the link has to be made here.
        animation._animator = model.GetComponent<engine::Animator>();

        BurstLook puff;
        puff.color = RoadEnemyPalette().shirt;
        puff.count = 34;
        puff.speed = engine::MinMaxFloat(2.5f, 6.0f);
        puff.size = engine::MinMaxFloat(0.14f, 0.3f);
        puff.lifetime = engine::MinMaxFloat(0.5f, 1.0f);
        puff.gravity = 1.0f;
        puff.radius = 0.35f;
        // Only hides and shows: unlike a block's burst, this effect does not remove the enemy when
        // it ends.
        auto& death = HiddenEffect("DeathFx", root, vec3(0.0f, 0.7f * k, 0.0f), puff);

        auto& enemy = go.AddComponent<Quarrow::Enemy::EnemyHolder>();
        enemy.modelTransform = model.transform();
        enemy.deathParticle = death;
        return enemy;
    });
}

// ---------------------------------------------------------------- boss

std::shared_ptr<const engine::AnimatorController> BossAnimatorController() {
    // Built on the first call and then shared by every boss. It is const, so no one boss can
    // change the machine for the others.
    static const auto controller = MakeBossController();
    return controller;
}

engine::Prefab<engine::ParticleEffect> BossSpawnFxTemplate() {
    return engine::MakePrefab("BossSpawnFx", []() -> engine::ParticleEffect& {
        GameObject& go = GameObject::Create("BossSpawnFx");
        BurstLook sparks;
        sparks.color = Color::Hex(0xF72585);
        sparks.fadeTo = Color(0.5f, 0.2f, 1.0f, 0.0f);
        sparks.count = 22;
        sparks.speed = engine::MinMaxFloat(1.5f, 3.5f);
        sparks.size = engine::MinMaxFloat(0.1f, 0.22f);
        sparks.lifetime = engine::MinMaxFloat(0.25f, 0.45f);
        sparks.gravity = -0.3f;
        sparks.radius = 0.45f;
        sparks.stopAction = engine::ParticleSystemStopAction::Destroy;   // removes itself
        // The object is left switched on, so the sparks fly as soon as a copy appears, and the
        // Destroy action clears it away without help from the spawner.
        return Burst(go, sparks);
    });
}

engine::Prefab<Quarrow::Boss::BossBulletHolder> BossBulletTemplate() {
    static const float r = Tuning::kBossBulletRadius;
    static const MeshPtr ball = engine::Primitives::Sphere(r, 14, 9);
    static const MeshPtr stripe = engine::Primitives::Cylinder(r * 1.03f, r * 0.3f, 16);
    static const MaterialPtr purple = Flat("Boss ball", kBossBall);
    static const MaterialPtr orange = Flat("Boss ball band", kBossBallBand);

    return engine::MakePrefab("BossBullet", []() -> Quarrow::Boss::BossBulletHolder& {
        GameObject& go = GameObject::Create("BossBullet");
        go.layer = Layers::kFinale;
        Transform& root = go.transform();
        // The origin is the ball's centre, not the ground, unlike the road obstacles; whoever
        // places a ball has to add its radius to rest it on the road.
        auto& sphere = go.AddComponent<engine::SphereCollider>(r);
        sphere.isTrigger = true;
        KinematicBody(go);

        // The band runs round the ball across its roll, so the spin shows.
        GameObject& mesh = MeshPart("Ball", root, vec3(0.0f), ball, purple);
        auto& renderer = *mesh.GetComponent<engine::MeshRenderer>();
        renderer.castShadow = true;
        renderer.shadowRadius = r;
        // The cylinder is turned 90 degrees so that its axis lies crosswise, and at 1.03 of the
        // ball's radius it stands just clear of the surface.
        MeshPart("Band", mesh.transform(), vec3(0.0f), stripe, orange).transform().SetLocalEulerAngles(vec3(0.0f, 0.0f, 90.0f));

        BurstLook puff;
        puff.color = Color::Hex(0xC77DFF);
        puff.count = 22;
        puff.speed = engine::MinMaxFloat(2.0f, 5.0f);
        puff.size = engine::MinMaxFloat(0.12f, 0.26f);
        puff.lifetime = engine::MinMaxFloat(0.35f, 0.7f);
        puff.gravity = 0.8f;
        puff.radius = r * 0.8f;
        auto& death = HiddenEffect("DeathFx", root, vec3(0.0f), puff);

        auto& bullet = go.AddComponent<Quarrow::Boss::BossBulletHolder>();
        bullet.speed = Tuning::kBossBulletSpeed;
        bullet.deathParticle = death;
        return bullet;
    });
}

engine::Prefab<Quarrow::Boss::BossHolder> BossTemplate() {
    static const MeshPtr horn = engine::Primitives::Cone(0.075f, 0.3f, 8);
    static const MaterialPtr hornBone = Flat("Horn", Color::Hex(0xFFF3B0));

    return engine::MakePrefab("Boss", []() -> Quarrow::Boss::BossHolder& {
        const float k = Tuning::kBossScale;
        const float back = Tuning::kBossStandBack;
        GameObject& go = GameObject::Create("Boss");
        go.layer = Layers::kTargets;
        Transform& root = go.transform();
        go.AddComponent<engine::SplinePositioner>();
        // The collider is on the root, so it repeats both the scale and the step back that the
        // figure gets from its stand. Change one and the box no longer covers the boss.
        auto& box = go.AddComponent<engine::BoxCollider>(vec3(0.8f * k, 1.3f * k, 0.6f * k), vec3(0.0f, 0.65f * k, back));
        box.isTrigger = true;

        // It stands a little behind the line its balls appear on, facing down the road.
        GameObject& stand = Part("Stand", root, vec3(0.0f, 0.0f, back));
        stand.transform().SetLocalEulerAngles(vec3(0.0f, 180.0f, 0.0f));
        GameObject& model = BuildFigure(stand.transform(), BossPalette(), false);
        model.transform().SetLocalScale(k);
        // Found by its path in the figure's hierarchy. If those part names change, the boss is
        // still built, only without horns.
        if (Transform* head = model.transform().Find("Hips/Torso/Head")) {
            for (int side = -1; side <= 1; side += 2) {
                // For side -1 the horn sits at x = -0.12 and tilts by 25 degrees, for side 1 at
                // 0.12 and by -25, so the two lean outward from each other.
                GameObject& h = MeshPart(side < 0 ? "HornL" : "HornR", *head, vec3(0.12f * float(side), 0.38f, 0.0f), horn, hornBone);
                h.transform().SetLocalEulerAngles(vec3(0.0f, 0.0f, -25.0f * float(side)));
            }
        }
        auto& animator = *model.GetComponent<engine::Animator>();
        animator.SetController(BossAnimatorController());
        // Clip events reach the animator's own object: the controller lives there too.
        auto& controller = model.AddComponent<BossAnimationController>();
        controller._animator = animator;
        // Puts the figure into its stance at once, so it is not seen in its plain built pose
        // before the animator first runs.
        ApplyFigurePose(model, BossIdlePose(0.0f));

        // Hangs from the root rather than the model, so the letters keep their own size and do not
        // turn or fall with the figure when it dies.
        GameObject& labelObject = Part("Hp", root, vec3(0.0f, 1.65f * k, back));
        auto& label = labelObject.AddComponent<engine::TextLabel>("0");
        label.size = 0.75f;
        label.bold = true;
        label.color = Color::White();
        label.outlineWidth = 0.16f;
        label.outlineColor = kLabelOutline;
        // High up in the finale view: it stays below the heads-up display.
        labelObject.AddComponent<ClearOfHud>().label = label;

        auto& boss = go.AddComponent<Quarrow::Boss::BossHolder>();
        boss.bossBulletTemplate = BossBulletTemplate();
        boss.spawnParticle = BossSpawnFxTemplate();
        return boss;
    });
}

// ---------------------------------------------------------------- crowd

engine::Prefab<engine::ParticleEffect> CrowdSpawnFxTemplate() {
    return engine::MakePrefab("CrowdSpawnFx", []() -> engine::ParticleEffect& {
        GameObject& go = GameObject::Create("CrowdSpawnFx");
        BurstLook puff;
        puff.color = Color::Hex(0xFF4D6D);
        puff.fadeTo = Color(1.0f, 0.8f, 0.3f, 0.0f);
        puff.count = 16;
        puff.speed = engine::MinMaxFloat(1.0f, 2.5f);
        puff.size = engine::MinMaxFloat(0.15f, 0.3f);
        puff.lifetime = engine::MinMaxFloat(0.2f, 0.4f);
        puff.gravity = -0.2f;
        puff.radius = 0.35f;
        puff.stopAction = engine::ParticleSystemStopAction::Destroy;   // removes itself
        return Burst(go, puff);
    });
}

engine::Prefab<Quarrow::EndGame::Crowd::EnemyCrowdHolder> CrowdEnemyTemplate() {
    return engine::MakePrefab("CrowdEnemy", []() -> Quarrow::EndGame::Crowd::EnemyCrowdHolder& {
        using Quarrow::EndGame::Crowd::EnemyCrowdHolder;
        // The figure sits inside two scaled parts, so its real size is the product of both
        // factors. The root is not scaled, and the collider and effect height below need this
        // product to match what is seen.
        const float k = Tuning::kCrowdFigureScale * EnemyCrowdHolder::kModelScale;
        GameObject& go = GameObject::Create("CrowdEnemy");
        go.layer = Layers::kFinale;
        Transform& root = go.transform();
        KinematicBody(go);
        auto& box = go.AddComponent<engine::BoxCollider>(vec3(0.7f * k, 1.3f * k, 0.6f * k), vec3(0.0f, 0.65f * k, 0.0f));
        box.isTrigger = true;

        // The part the pop-in scales; the figure inside it is grown to the crowd's size.
        GameObject& body = Part("Body", root, vec3(0.0f));
        body.transform().SetLocalScale(EnemyCrowdHolder::kModelScale);
        GameObject& model = BuildFigure(body.transform(), CrowdEnemyPalette(), false);
        model.transform().SetLocalScale(Tuning::kCrowdFigureScale);
        auto& animation = go.AddComponent<Quarrow::Character::AnimatonController>();
        animation._animator = model.GetComponent<engine::Animator>();

        BurstLook puff;
        puff.color = CrowdEnemyPalette().shirt;
        puff.count = 26;
        puff.speed = engine::MinMaxFloat(2.0f, 5.0f);
        puff.size = engine::MinMaxFloat(0.12f, 0.26f);
        puff.lifetime = engine::MinMaxFloat(0.4f, 0.8f);
        puff.gravity = 1.0f;
        puff.radius = 0.3f;
        // The dead enemy leaves with its effect, which is what lets the crowd be cleared.
        auto& death = ClosingEffect("DeathFx", root, vec3(0.0f, 0.6f * k, 0.0f), puff);

        auto& enemy = go.AddComponent<EnemyCrowdHolder>();
        // The holder is given the outer part, not the figure: setting a scale on it leaves the
        // figure's own scale as it is, and the two still multiply.
        enemy.modelTransform = body.transform();
        enemy.deathParticle = death;
        return enemy;
    });
}

engine::Prefab<Quarrow::EndGame::Crowd::CrowdHolder> CrowdTemplate() {
    // Centred at 1.6, a pillar reaches from the ground to 3.2. The lintel is 0.6 high and centred
    // at 3.3, so it begins at 3.0 and overlaps the pillar tops by 0.2, leaving no gap.
    static const MeshPtr pillar = engine::Primitives::SharedRoundedBox(vec3(0.6f, 3.2f, 0.6f), 0.1f, 2);
    static const MeshPtr lintel = engine::Primitives::SharedRoundedBox(vec3(6.4f, 0.6f, 0.7f), 0.12f, 2);
    // 5.2 across, which fits the 5.4 between the inner faces of the pillars, at 2.7 on either
    // side.
    static const MeshPtr portal = engine::Primitives::Cylinder(2.6f, 0.04f, 28);
    static const MaterialPtr stone = Flat("Gate", kGateStone);
    static const MaterialPtr glow = Unlit("Gate glow", kGateGlow);

    return engine::MakePrefab("Crowd", []() -> Quarrow::EndGame::Crowd::CrowdHolder& {
        using Quarrow::EndGame::Crowd::CrowdHolder;
        GameObject& go = GameObject::Create("Crowd");
        Transform& root = go.transform();
        go.AddComponent<engine::SplinePositioner>();

        // The gate the crowd pours out of, just behind where its enemies appear.
        const float z = CrowdHolder::kSpawnDistance;
        GameObject& gate = Part("Gate", root, vec3(0.0f, 0.0f, z + 1.2f));
        Transform& g = gate.transform();
        MeshPart("PillarL", g, vec3(-3.0f, 1.6f, 0.0f), pillar, stone);
        MeshPart("PillarR", g, vec3(3.0f, 1.6f, 0.0f), pillar, stone);
        MeshPart("Lintel", g, vec3(0.0f, 3.3f, 0.0f), lintel, stone);
        // Hangs from the root and not from the gate, so its centre lies right on the spawn line,
        // 1.2 in front of the pillars. At a height of 0.02 and 0.04 thick, it rests on the ground.
        MeshPart("Portal", root, vec3(0.0f, 0.02f, z), portal, glow);

        auto& crowd = go.AddComponent<CrowdHolder>();
        // The crowd gets templates, not finished enemies: the figures are made from these when it
        // spawns them.
        crowd.enemyTemplate = CrowdEnemyTemplate();
        crowd.spawnFx = CrowdSpawnFxTemplate();
        return crowd;
    });
}

}
