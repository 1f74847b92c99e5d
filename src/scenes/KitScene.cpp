/*
 * Builds a playground scene in which the kit's parts can be tried by hand: two joystick cubes, a
 * figure that animates or goes limp, a spinning coin, a box on a platform, and a canvas of buttons
 * and result cards. RegisterKitScene hands BuildKitScene to the scene manager, and that function
 * creates the world objects, then the canvas, then wires the button listeners to what exists by
 * then. The figure's animations are functions from clip time to a FigurePose; KitClip wraps them
 * as clips, and one shared controller picks among them by number. Listeners keep Refs to the
 * components they drive and test them before use.
 */
#include "scenes/KitScene.h"

#include "scenes/Figure.h"
#include "scenes/PlayerTemplates.h"
#include "scenes/SceneParts.h"

#include "kit/AnimationStates.h"
#include "kit/CashManager.h"
#include "kit/CharacterAnimationScript.h"
#include "kit/CubeControllerFixedJoystick.h"
#include "kit/CubeControllerMoveableJoystick.h"
#include "kit/IndicatorFPS.h"
#include "kit/JoystickUI.h"
#include "kit/Movement.h"
#include "kit/MultiplyButton.h"
#include "kit/NonGameRoad.h"
#include "kit/PlayerInput.h"
#include "kit/Ragdoll.h"
#include "kit/SaveSystem.h"
#include "kit/SpinRotation.h"
#include "kit/UIManager.h"
#include "runscene/GameManager.h"

#include "engine/anim/Animator.h"
#include "engine/anim/AnimatorController.h"
#include "engine/core/Camera.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Screen.h"
#include "engine/core/Transform.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Joint.h"
#include "engine/physics/Rigidbody.h"
#include "engine/render/MeshFilter.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/Primitives.h"
#include "engine/render/RenderSettings.h"
#include "engine/ui/Ui.h"

#include <cmath>
#include <numbers>
#include <string>

namespace Quarrow::Scenes {

using engine::Color;
using engine::GameObject;
using engine::Transform;
using engine::vec2;
using engine::vec3;
using Parts::Flat;
using Parts::MeshPart;
using Tuning = KitSceneTuning;

namespace {

constexpr float kPi = std::numbers::pi_v<float>;

// The palette: a teal playground under a warm sky.
constexpr Color kSky = Color::Hex(0x9FD8FF);
constexpr Color kGround = Color::Hex(0x5CC9A7);
constexpr Color kPlatform = Color::Hex(0xF2E6D0);
constexpr Color kPlatformSide = Color::Hex(0xD9B98F);
constexpr Color kFloatingCube = Color::Hex(0x4D7CFE);
constexpr Color kFixedCube = Color::Hex(0xFF8A3D);
constexpr Color kMover = Color::Hex(0xB15CFF);
constexpr Color kGold = Color::Hex(0xFFC83D);
constexpr Color kGoldRim = Color::Hex(0xE89B16);
constexpr Color kInk = Color::Hex(0x2B2F55);
constexpr Color kGreen = Color::Hex(0x35C46A);
constexpr Color kRed = Color::Hex(0xF0544F);
constexpr Color kPurple = Color::Hex(0x7A5CFA);
constexpr Color kPanel = Color(0.12f, 0.14f, 0.3f, 0.55f);

// Where things stand in the playground, world units.
constexpr vec3 kFloatingCubeStart{-2.0f, 0.4f, 1.1f};
// Both joystick cubes are built with an edge of 0.8, so a centre at y 0.4 rests them on the ground
// at y 0. A new cube size needs a new height here.
constexpr vec3 kFixedCubeStart{2.0f, 0.4f, 1.1f};
constexpr vec3 kFigureAt{0.0f, 0.03f, 2.4f};
constexpr vec3 kCoinAt{-2.0f, 1.4f, 5.2f};
constexpr vec3 kPlatformCentre{2.0f, 0.5f, 6.0f};   // its top at 1, below the fall height's reach
// Together with the centre this spans x 1.2 to 2.8 and z 3 to 9. The box, its collider, its top
// plate and the mover's start are all worked out from these two values.
constexpr vec3 kPlatformSize{1.6f, 1.0f, 6.0f};
constexpr float kMoverSize = 0.7f;

// ---------------------------------------------------------------- the figure's animations

// The playground figure stands with its arms a little out from its sides.
constexpr float kArmSpread = 6.0f;   // roll outwards, degrees

// Positive roll swings a limb toward +x and the left shoulder sits at -x, so the left arm needs
// the negative angle to move outward. Only the rolls are written; pitches and bends already in the
// pose survive.
void SpreadArms(FigurePose& p, float spread) {
    p.armL.roll = -spread;
    p.armR.roll = spread;
}

// The base pose that Stride builds on, and the pose BuildRagdollFigure applies before it adds the
// joints. It leaves `fall` unset, so the model's own turn is not touched.
FigurePose KitStand() {
    FigurePose p;
    SpreadArms(p, kArmSpread);
    return p;
}

// One sine wave drives legs, arms and hips, which keeps them in step. For the walk (period 1,
// swing 28) at t = 0.25 the sine is 1: the left leg is 28 degrees back, the right 28 forward, the
// left arm 22.4 forward and the right 22.4 back.
FigurePose Stride(float t, float period, float swing, float lean) {
    // The sine is 0 both at t = 0 and at t = period, so the clip loops without a jump as long as
    // its length equals `period`.
    const float s = std::sin(2.0f * kPi * t / period);
    FigurePose p = KitStand();
    // The absolute value lifts the hips twice per cycle, once for each step, with the peaks where
    // the legs are furthest apart.
    p.hipsLift = 0.03f * std::abs(s);
    p.torsoPitch = lean;
    p.legL.pitch = swing * s;
    p.legR.pitch = -swing * s;
    // Each arm swings against the leg on its own side, at 80 percent of the leg's angle.
    p.armL.pitch = -0.8f * swing * s;
    p.armR.pitch = 0.8f * swing * s;
    return p;
}

// A backward collapse made by tipping and sinking the hips, with the model object's own turn left
// alone. At t = 0.4, k is 0.5 and eased is 0.25, so the hips are tipped back 20 degrees and have
// sunk 0.1125.
FigurePose Fall(float t) {
    // The cap at 1 holds the final pose for any time past 0.8 seconds, which the Dead clip relies
    // on.
    const float k = std::min(t / 0.8f, 1.0f);
    // Squaring makes the fall start slowly and gather speed, as a falling body does.
    const float eased = k * k;
    FigurePose p;
    // At the end the hips have come down from 0.6 to 0.15 above the feet's level, in model units.
    p.hipsLift = -(0.45f * eased);
    p.hipsPitch = -80.0f * eased;
    p.headPitch = 20.0f * eased;
    p.armL.pitch = p.armR.pitch = -60.0f * eased;
    p.legL.pitch = -10.0f * eased;
    p.legR.pitch = 8.0f * eased;
    // At t = 0 the spread equals the standing figure's 6 degrees, so the fall starts from the
    // standing pose; it ends at 36.
    SpreadArms(p, kArmSpread + 30.0f * eased);
    return p;
}

// `pose` is a plain function pointer, so a free function or a lambda without captures fits, and
// the clip can copy it without owning anything. The pose must depend on the clip time alone.
std::shared_ptr<const engine::AnimationClip> KitClip(const char* name, float length, bool loop, FigurePose (*pose)(float)) {
    return std::make_shared<engine::AnimationClip>(name, length, loop,
                                                   [pose](GameObject& root, float t) { ApplyFigurePose(root, pose(t), FigurePlacing::Rebuild); });
}

}

// The controller is built on the first call and kept in a static, so later calls return the same
// object. It is handed out as const because figures may share it.
std::shared_ptr<const engine::AnimatorController> KitAnimatorController() {
    static const auto controller = [] {
        using engine::AnimatorConditionMode;
        using engine::AnimatorControllerParameterType;
        auto c = std::make_shared<engine::AnimatorController>();
        c->name = "KitCharacter";
        c->AddParameter("AnimationState", AnimatorControllerParameterType::Int);
        // Each any-state transition below carries two conditions, this trigger and a matching
        // number in AnimationState. Setting the number by itself does not meet both.
        c->AddParameter("AnyState", AnimatorControllerParameterType::Trigger);
        // One full sine wave fits the 2.4 second clip, so the loop closes smoothly. The torso
        // rocks 2 degrees either way while the arms' spread moves between 4 and 8.
        c->AddState("Idle", KitClip("Idle", 2.4f, true, [](float t) {
            FigurePose p;
            p.torsoPitch = 2.0f * std::sin(2.0f * kPi * t / 2.4f);
            SpreadArms(p, kArmSpread + 2.0f * std::sin(2.0f * kPi * t / 2.4f));
            return p;
        }));
        // The clip length and the period given to Stride are the same number and must change
        // together, or the loop would jump. The run below keeps the same pairing at 0.6.
        c->AddState("Walk", KitClip("Walk", 1.0f, true, [](float t) { return Stride(t, 1.0f, 28.0f, 3.0f); }));
        c->AddState("Run", KitClip("Run", 0.6f, true, [](float t) { return Stride(t, 0.6f, 48.0f, 12.0f); }));
        // The length matches the 0.8 seconds in which Fall reaches its end pose: a shorter clip
        // would cut the fall off, a longer one would hold the last pose before moving on.
        c->AddState("Death", KitClip("Death", 0.8f, false, Fall));
        // Fall(1.0f) is past the cap, so each frame shows the finished fall whatever the clip time
        // is.
        c->AddState("Dead", KitClip("Dead", 1.0f, true, [](float) { return Fall(1.0f); }));
        // The position in this list is the AnimationState value that selects the state, so 3 leads
        // to Death. It also has to match the order of the AddState calls, since the exit to Dead
        // is added through states[3].
        const char* names[] = {"Idle", "Walk", "Run", "Death", "Dead"};
        for (int state = 0; state < 5; ++state)
            c->AddAnyStateTransition(names[state])
                .AddCondition(AnimatorConditionMode::If, "AnyState")
                .AddCondition(AnimatorConditionMode::Equals, "AnimationState", float(state));
        // A death plays once, then the figure lies still.
        c->states[3].AddTransition("Dead").ExitTime(1.0f);
        c->defaultState = "Idle";
        return std::shared_ptr<const engine::AnimatorController>(c);
    }();
    return controller;
}

// Builds the figure and gives each part a body and a box, then joins the parts. The order matters:
// the joints look up the parent's Rigidbody, so the loop over `pieces` must run before the two
// joint loops, and the standing pose must be in place before the joints, whose limits are counted
// from it.
GameObject& BuildRagdollFigure(Transform& parent) {
    FigurePalette palette;
    palette.shirt = Color::Hex(0xFF5D8F);
    palette.trousers = Color::Hex(0x3A3F8F);
    GameObject& model = BuildFigure(parent, palette, false);
    // Replaces the controller that BuildFigure put on the model, which belongs to the runner, with
    // the playground's own states.
    model.GetComponent<engine::Animator>()->SetController(KitAnimatorController());
    // Each pose puts every part back at its joint: after a ragdoll fall the parts lie where
    // physics left them.
    ApplyFigurePose(model, KitStand(), FigurePlacing::Rebuild);

    // One body and one box per part, each box kept clear of its neighbours so that the parts
    // do not push one another apart when they turn solid.
    struct Piece {
        const char* path;
        // Both are in the part's own space, measured from its joint. The torso's box runs from y
        // 0.08 to 0.44; the head hangs at 0.46 and its box starts 0.03 higher, at 0.49, which
        // leaves a gap of 0.05.
        vec3 centre, size;
        float mass;
    };
    // The masses add up to 9.2, with 5 of that in the hips and torso, so the trunk leads and the
    // light forearms and shins trail after it. Left and right sides carry equal values to keep the
    // figure balanced.
    const Piece pieces[] = {
        {"Hips", vec3(0.0f), vec3(0.36f, 0.17f, 0.24f), 2.0f},
        {"Hips/Torso", vec3(0.0f, 0.26f, 0.0f), vec3(0.38f, 0.36f, 0.25f), 3.0f},
        {"Hips/Torso/Head", vec3(0.0f, 0.17f, 0.0f), vec3(0.28f), 1.0f},
        {"Hips/Torso/ArmL", vec3(0.0f, -0.1f, 0.0f), vec3(0.1f, 0.18f, 0.1f), 0.35f},
        {"Hips/Torso/ArmR", vec3(0.0f, -0.1f, 0.0f), vec3(0.1f, 0.18f, 0.1f), 0.35f},
        {"Hips/Torso/ArmL/Forearm", vec3(0.0f, -0.12f, 0.0f), vec3(0.1f, 0.2f, 0.1f), 0.25f},
        {"Hips/Torso/ArmR/Forearm", vec3(0.0f, -0.12f, 0.0f), vec3(0.1f, 0.2f, 0.1f), 0.25f},
        {"Hips/LegL", vec3(0.0f, -0.17f, 0.0f), vec3(0.14f, 0.2f, 0.14f), 0.6f},
        {"Hips/LegR", vec3(0.0f, -0.17f, 0.0f), vec3(0.14f, 0.2f, 0.14f), 0.6f},
        {"Hips/LegL/Shin", vec3(0.0f, -0.16f, 0.0f), vec3(0.14f, 0.24f, 0.14f), 0.4f},
        {"Hips/LegR/Shin", vec3(0.0f, -0.16f, 0.0f), vec3(0.14f, 0.24f, 0.14f), 0.4f},
    };
    for (const Piece& piece : pieces) {
        Transform* t = model.transform().Find(piece.path);
        // A path that does not exist in the model is passed over, so a renamed part silently ends
        // up without a body. The paths must stay in step with BuildFigure.
        if (!t) continue;
        auto& body = t->gameObject().AddComponent<engine::Rigidbody>();
        body.mass = piece.mass;
        // A kinematic body ignores gravity and pushes, so the animation decides where the parts
        // are until the figure is made to go limp.
        body.isKinematic = true;
        body.angularDrag = 0.4f;
        // The collider takes the size first and then the centre, the reverse of the order in
        // Piece. Both are vec3, so a swap would compile. As a trigger the box blocks nothing while
        // the figure is animated.
        t->gameObject().AddComponent<engine::BoxCollider>(piece.size, piece.centre).isTrigger = true;
    }

    // Each part hangs from the one above it at its own origin (waist, neck, shoulder, hip),
    // twisting along the limb and swinging about the body's side axis (forward and back) and
    // its front axis (sideways). Degrees, from the standing pose.
    struct Hold {
        const char* path;
        // The twist axis in the part's own space: up for the torso and head, which rise from their
        // joints, and down for arms and legs, which hang from theirs.
        vec3 along;
        // Each angle is a limit to both sides, so a twist of 40 allows -40 to 40.
        float twist, forwardBack, sideways;
    };
    const Hold holds[] = {
        {"Hips/Torso", vec3(0.0f, 1.0f, 0.0f), 20.0f, 35.0f, 20.0f},
        {"Hips/Torso/Head", vec3(0.0f, 1.0f, 0.0f), 40.0f, 40.0f, 25.0f},
        {"Hips/Torso/ArmL", vec3(0.0f, -1.0f, 0.0f), 40.0f, 85.0f, 70.0f},
        {"Hips/Torso/ArmR", vec3(0.0f, -1.0f, 0.0f), 40.0f, 85.0f, 70.0f},
        {"Hips/LegL", vec3(0.0f, -1.0f, 0.0f), 15.0f, 70.0f, 25.0f},
        {"Hips/LegR", vec3(0.0f, -1.0f, 0.0f), 15.0f, 70.0f, 25.0f},
    };
    for (const Hold& hold : holds) {
        Transform* t = model.transform().Find(hold.path);
        // A joint needs a parent to hang from, so a part without one is left out, as is a part
        // that was not found.
        if (!t || !t->parent()) continue;
        auto& joint = t->gameObject().AddComponent<engine::CharacterJoint>();
        // The parent in the hierarchy is also the partner in the joint: the torso is tied to the
        // hips, each arm and the head to the torso, each leg to the hips.
        joint.SetConnectedBody(t->parent()->gameObject().GetComponent<engine::Rigidbody>());
        joint.axis = hold.along;
        // The first swing turns about the side axis x, which is why it takes the forward and back
        // limit. The second turns about the remaining axis, z, and takes the sideways one.
        joint.swingAxis = vec3(1.0f, 0.0f, 0.0f);
        joint.lowTwistLimit = -hold.twist;
        joint.highTwistLimit = hold.twist;
        joint.swing1Limit = hold.forwardBack;
        joint.swing2Limit = hold.sideways;
    }

    // Elbows and knees are hinges about the body's side axis, so the figure buckles as it
    // falls: a forearm folds up in front, a shin folds back. Degrees from the straight limb.
    struct Bend {
        const char* path;
        engine::JointLimits limits;
    };
    // The signs follow FigureLimb::bend: a forearm folds with negative angles and a shin with
    // positive ones. The limit of 0 at the other end stops elbows and knees from bending the wrong
    // way.
    const Bend bends[] = {
        {"Hips/Torso/ArmL/Forearm", {-130.0f, 0.0f}},
        {"Hips/Torso/ArmR/Forearm", {-130.0f, 0.0f}},
        {"Hips/LegL/Shin", {0.0f, 130.0f}},
        {"Hips/LegR/Shin", {0.0f, 130.0f}},
    };
    for (const Bend& bend : bends) {
        Transform* t = model.transform().Find(bend.path);
        if (!t || !t->parent()) continue;
        auto& joint = t->gameObject().AddComponent<engine::HingeJoint>();
        joint.SetConnectedBody(t->parent()->gameObject().GetComponent<engine::Rigidbody>());
        joint.axis = vec3(1.0f, 0.0f, 0.0f);
        // The limits have no effect on a hinge unless this is set; without it the joint would turn
        // freely.
        joint.useLimits = true;
        joint.limits = bend.limits;
    }

    model.AddComponent<CharacterAnimationScript>();
    auto& ragdoll = model.AddComponent<Ragdoll>();
    // All eleven bodies added above sit on the hips or beneath them, so this one transform leads
    // to every piece.
    ragdoll.model = model.transform().Find("Hips");
    ragdoll.enableOnStart = false;
    return model;
}

namespace {

// Works for UI elements only: the RectTransform is dereferenced without a test.
engine::RectTransform& Layout(const engine::Component& c) { return *c.gameObject().GetComponent<engine::RectTransform>(); }

engine::Text& Label(const std::string& name, Transform& parent, const std::string& text, float size, Color color) {
    engine::Text& label = engine::ui::CreateText(name, parent, text, size, color);
    label.bold = true;
    // The text must not catch presses, or a caption lying over its button would take them instead
    // of the button.
    label.raycastTarget = false;
    return label;
}

// `position` and `size` are in canvas units, with `position` counted from `anchor` in the parent.
// The button's image carries shape and placement, and the caption stretches over it.
engine::Button& KitButton(const std::string& name, Transform& parent, const std::string& caption, Color color, vec2 anchor,
                          vec2 position, vec2 size, float fontSize = 52.0f) {
    engine::Button& button = engine::ui::CreateButton(name, parent, color);
    auto* image = dynamic_cast<engine::Image*>(button.targetGraphic.get());
    // Taken from the shorter side, so the rounding cannot reach half the height: a 230 by 110
    // button gets a radius of 35.2.
    image->cornerRadius = std::min(size.x, size.y) * 0.32f;
    Layout(*image).Place(anchor, position, size);
    engine::Text& text = Label("Label", image->transform(), caption, fontSize, Color::White());
    Layout(text).Stretch();
    text.shadow = true;
    return button;
}

void BuildCamera() {
    GameObject& go = GameObject::Create("Main Camera");
    auto& camera = go.AddComponent<engine::Camera>();
    camera.fieldOfView = 60.0f;
    // With the 48 degree downward tilt set next, the middle of the view meets the ground near z
    // 2.3 (9.4 / tan 48° is about 8.5, less 6.2), close to the figure at z 2.4. Height, distance
    // and tilt have to be changed together.
    go.transform().SetPosition(vec3(0.0f, 9.4f, -6.2f));
    go.transform().SetRotation(engine::math::Euler(48.0f, 0.0f, 0.0f));
    auto& settings = go.AddComponent<engine::RenderSettings>();
    settings.clearColor = kSky;
    settings.fog = false;
    // The three numbers do not form a unit vector (their length is about 1.01), so they are
    // normalised before use as a direction.
    settings.sunDirection = glm::normalize(vec3(-0.35f, -0.9f, 0.3f));
}

// What is seen and what is solid differ in size: the plane is 160 units wide, while the slab
// covers 40 by 40. The slab is 1 thick and centred at y -0.5, so its upper face lies at 0, level
// with the plane.
void BuildGround() {
    GameObject& ground = GameObject::Create("Ground");
    ground.AddComponent<engine::MeshFilter>(engine::Primitives::Plane(vec2(160.0f), 1));
    ground.AddComponent<engine::MeshRenderer>(Flat("Kit ground", kGround));
    // A thick slab under the plane catches what falls, the ragdoll's parts and the mover.
    ground.AddComponent<engine::BoxCollider>(vec3(40.0f, 1.0f, 40.0f), vec3(0.0f, -0.5f, 0.0f));
    ground.AddComponent<NonGameRoad>();
}

// The look only: no collider or body is added, so a caller that needs physics must add them, as
// the mover does. Rounding and shadow scale with the edge; for 0.8 they are 0.128 and 0.64.
GameObject& Cube(const std::string& name, vec3 at, float size, Color color) {
    GameObject& go = GameObject::Create(name);
    go.transform().SetPosition(at);
    auto& renderer = Parts::AddMesh(go, engine::Primitives::SharedRoundedBox(vec3(size), size * 0.16f, 2), Flat(name, color));
    renderer.castShadow = true;
    renderer.shadowRadius = size * 0.8f;
    return go;
}

void BuildCoin() {
    GameObject& coin = GameObject::Create("Coin");
    coin.transform().SetPosition(kCoinAt);
    // A standing disc: its faces look along ±z before the spin turns it.
    GameObject& disc = MeshPart("Disc", coin.transform(), vec3(0.0f), engine::Primitives::Cylinder(0.5f, 0.14f, 24), Flat("Coin", kGold));
    // The cylinder is made with its axis upright, so a quarter turn about x stands it on edge.
    disc.transform().SetLocalEulerAngles(vec3(90.0f, 0.0f, 0.0f));
    // Five segments give a five-sided plate. It is 0.17 thick against the disc's 0.14, so it
    // stands 0.015 proud of both faces and shows from either side.
    GameObject& rim = MeshPart("Star", coin.transform(), vec3(0.0f), engine::Primitives::Cylinder(0.3f, 0.17f, 5), Flat("Coin rim", kGoldRim));
    rim.transform().SetLocalEulerAngles(vec3(90.0f, 0.0f, 0.0f));
    coin.transform().SetLocalScale(vec3(1.35f));
    // The spin goes on the parent, so the quarter turns of the two children stay as they were set.
    coin.AddComponent<SpinRotation>();
}

void BuildPlatformAndMover(engine::Button& go) {
    GameObject& platform = GameObject::Create("Platform");
    platform.transform().SetPosition(kPlatformCentre);
    Parts::AddMesh(platform, engine::Primitives::SharedRoundedBox(kPlatformSize, 0.08f, 1), Flat("Platform side", kPlatformSide));
    // The plate is centred on the platform's upper face, so half of its 0.02 thickness rises above
    // it and the two surfaces do not flicker through each other. It is 0.06 narrower on each side,
    // which leaves a border of the side colour.
    MeshPart("Top", platform.transform(), vec3(0.0f, kPlatformSize.y * 0.5f, 0.0f),
             engine::Primitives::Box(vec3(kPlatformSize.x - 0.12f, 0.02f, kPlatformSize.z - 0.12f)), Flat("Platform top", kPlatform));
    platform.AddComponent<engine::BoxCollider>(kPlatformSize);

    // Works out to (2, 1.35, 3.6): the mover's underside rests exactly on the platform's top at 1,
    // and its centre is 0.6 in from the near end at z 3.
    const vec3 start = kPlatformCentre + vec3(0.0f, kPlatformSize.y * 0.5f + kMoverSize * 0.5f, -kPlatformSize.z * 0.5f + 0.6f);
    GameObject& mover = Cube("Mover", start, kMoverSize, kMover);
    // The same size as the mesh, so the visible cube is what rests on the platform and falls from
    // it.
    mover.AddComponent<engine::BoxCollider>(vec3(kMoverSize));
    auto& body = mover.AddComponent<engine::Rigidbody>();
    body.mass = 1.0f;
    body.angularDrag = 0.5f;
    auto& movement = mover.AddComponent<Movement>();
    movement.speed = Tuning::kMoverSpeed;
    movement.sceneToLoad = kKitSceneIndex;   // falling off starts the playground again
    movement.SetEnabled(false);              // until the player sends it off
    engine::Ref<Movement> ref = movement;
    go.onClick.AddListener([ref] {
        if (ref) ref->SetEnabled(true);
    });
}

// One joystick on the canvas: an object filling the canvas with the JoystickUI and its group,
// the two circles anchored at the canvas's bottom left.
JoystickUI& BuildJoystick(const std::string& name, Transform& canvas, engine::CanvasScaler& scaler, vec2 home) {
    engine::RectTransform& root = engine::ui::CreatePanel(name, canvas);
    engine::CanvasGroup& group = root.gameObject().AddComponent<engine::CanvasGroup>();
    // The group's object fills the whole canvas, so if it took raycasts it would stand between the
    // finger and the buttons.
    group.blocksRaycasts = false;
    engine::Image& back = engine::ui::CreateImage("Background", root.transform(), Color(1.0f, 1.0f, 1.0f, 0.35f));
    back.shape = engine::ImageShape::Circle;
    back.raycastTarget = false;
    // A child of the background, so the ring moves along with it; the stretch below insets it by
    // 34 on each side.
    engine::Image& ring = engine::ui::CreateImage("Ring", back.transform(), Color(1.0f, 1.0f, 1.0f, 0.5f));
    ring.shape = engine::ImageShape::Circle;
    ring.raycastTarget = false;
    Layout(ring).Stretch(34.0f);
    // A child of the root and not of the background, so the knob can move while the background
    // stays. Being created later, it is drawn on top.
    engine::Image& touch = engine::ui::CreateImage("Touch", root.transform(), Color::White());
    touch.shape = engine::ImageShape::Circle;
    touch.raycastTarget = false;
    // Both circles get the same corner anchor and a centred pivot, so their positions can be
    // compared directly: equal positions mean the knob is in the middle. Sizes are not set here;
    // the radii are given to the JoystickUI below.
    for (engine::RectTransform* r : {&Layout(back), &Layout(touch)}) {
        r->SetAnchors(vec2(0.0f), vec2(0.0f));
        r->pivot = vec2(0.5f);
        r->SetAnchoredPosition(home);
    }
    auto& joystick = root.gameObject().AddComponent<JoystickUI>();
    joystick.circleBackground = Layout(back);
    joystick.circleTouch = Layout(touch);
    joystick.backgroundRadius = Tuning::kJoystickBackgroundRadius;
    joystick.touchIconRadius = Tuning::kJoystickTouchRadius;
    joystick.canvasScaler = scaler;
    joystick.canvasGroup = group;
    return joystick;
}

// Two handles to one result screen: `screen` is the whole panel to show or hide, and `card` is the
// parent for the contents the caller adds.
struct ResultScreen {
    GameObject& screen;
    engine::Image& card;
};

// A result card of the older screens, hidden until its UIManager shows it.
ResultScreen ResultCard(const std::string& name, Transform& canvas, const std::string& title, Color ribbon) {
    engine::RectTransform& screen = engine::ui::CreatePanel(name, canvas);
    engine::Image& shade = engine::ui::CreateImage("Shade", screen.transform(), Color(0.05f, 0.06f, 0.15f, 0.55f));
    Layout(shade).Stretch();
    engine::Image& card = engine::ui::CreateImage("Card", screen.transform(), Color::White());
    card.cornerRadius = 70.0f;
    Layout(card).Place(vec2(0.5f, 0.5f), vec2(0.0f, 120.0f), vec2(860.0f, 760.0f));
    engine::Image& band = engine::ui::CreateImage("Ribbon", card.transform(), ribbon);
    band.cornerRadius = 60.0f;
    Layout(band).Place(vec2(0.5f, 1.0f), vec2(0.0f, 0.0f), vec2(780.0f, 190.0f));
    engine::Text& caption = Label("Title", band.transform(), title, 84.0f, Color::White());
    Layout(caption).Stretch();
    caption.shadow = true;
    // Hidden here already, before the callers fill the card, so neither screen shows when the
    // scene opens.
    screen.gameObject().SetActive(false);
    return {screen.gameObject(), card};
}

// Reads the kit's state into labels and hints every frame: the touch reader's drag, the cash
// at start, the floating joystick's hint until it is first used.
class KitReadout : public engine::Behaviour {
public:
    engine::Ref<engine::Text> drag;
    engine::Ref<CubeControllerMoveableJoystick> floating;

protected:
    // Replaces the placeholder amount on the cash label with the real one. It waits for Start
    // because the UIManager is set up while the scene is being built.
    void Start() override {
        if (UIManager::instance) UIManager::instance->UpdateCashText();
    }
    void Update() override {
        const vec2 d = PlayerInput::MoveDelta();
        // Rounded to whole numbers so that the label stays readable: a drag of (12.6, -3.4) shows
        // as "drag 13, -3".
        if (drag) drag->text = "drag " + std::to_string(int(std::lround(d.x))) + ", " + std::to_string(int(std::lround(d.y)));
        // A finger number of 0 or more means a touch holds the floating joystick. The flag is set
        // only after the UIManager was there to hide the hint, so without one the next frame tries
        // again.
        if (!hintGone_ && floating && floating->finger() >= 0 && UIManager::instance) {
            UIManager::instance->HideInfinityTutor();
            hintGone_ = true;
        }
    }

private:
    bool hintGone_ = false;
};

}

void BuildKitScene() {
    // The save comes first, so that everything after it finds the record read.
    GameObject::Create("SaveSystem").AddComponent<SaveSystem>();
    GameObject::Create("CashManager").AddComponent<CashManager>();
    // The reward numbers are the run controller's; before any run they are unset, and the kit
    // shows a new controller's.
    if (Managers::GameManager::DefaultReward == 0 && Managers::GameManager::RewardMultiplier == 0) {
        // The values are static and outlast the scene, so numbers left by a run are kept. They are
        // filled in only when both are still 0.
        Managers::GameManager::DefaultReward = Managers::GameManager::kDefaultLevelReward;
        Managers::GameManager::RewardMultiplier = Managers::GameManager::kDefaultRewardMultiplier;
    }

    BuildCamera();
    BuildGround();

    // The cubes get their controllers further down, since those need the joysticks and the
    // joysticks need the canvas.
    GameObject& floatingCube = Cube("FloatingCube", kFloatingCubeStart, 0.8f, kFloatingCube);
    GameObject& fixedCube = Cube("FixedCube", kFixedCubeStart, 0.8f, kFixedCube);

    GameObject& figureRoot = GameObject::Create("Ragdoll");
    figureRoot.transform().SetPosition(kFigureAt);
    // Brings the figure from about 1.25 units to about 1.56. The stage is a child of the same root
    // and grows with it.
    figureRoot.transform().SetLocalScale(vec3(1.25f));
    figureRoot.transform().SetRotation(engine::math::Euler(0.0f, 180.0f, 0.0f));   // facing the player
    // A pale round stage under the figure (a look only: the ground's slab catches the fall).
    MeshPart("Stage", figureRoot.transform(), vec3(0.0f, -0.02f, 0.0f), engine::Primitives::Cylinder(0.9f, 0.04f, 32),
             Flat("Stage", Color::Hex(0x9FE6CF)));
    GameObject& figure = BuildRagdollFigure(figureRoot.transform());
    // BuildRagdollFigure adds both components to the object it returns, so these two lookups find
    // them.
    engine::Ref<Ragdoll> ragdoll = *figure.GetComponent<Ragdoll>();
    engine::Ref<CharacterAnimationScript> animation = *figure.GetComponent<CharacterAnimationScript>();

    BuildCoin();

    GameObject::Create("PlayerInput").AddComponent<PlayerInput>();
    GameObject::Create("IndicatorFPS").AddComponent<Palvane::Utilities::IndicatorFPS>().fontSize = 18;

    // ---- the canvas
    engine::Canvas& canvas = engine::ui::CreateCanvas("Canvas", 0);
    Transform& root = canvas.transform();
    engine::CanvasScaler& scaler = *canvas.gameObject().GetComponent<engine::CanvasScaler>();

    engine::Image& levelPill = engine::ui::CreateImage("Level", root, kPanel);
    levelPill.cornerRadius = 50.0f;
    levelPill.raycastTarget = false;
    Layout(levelPill).Place(vec2(0.0f, 1.0f), vec2(30.0f, -125.0f), vec2(330.0f, 100.0f));
    engine::Text& levelText = Label("Value", levelPill.transform(), "Level 1", 58.0f, Color::White());
    Layout(levelText).Stretch();

    engine::Image& cashPill = engine::ui::CreateImage("Cash", root, kPanel);
    cashPill.cornerRadius = 50.0f;
    cashPill.raycastTarget = false;
    Layout(cashPill).Place(vec2(1.0f, 1.0f), vec2(-30.0f, -125.0f), vec2(330.0f, 100.0f));
    engine::Image& cashIcon = engine::ui::CreateImage("Icon", cashPill.transform(), kGold);
    cashIcon.shape = engine::ImageShape::RingedDisc;
    cashIcon.raycastTarget = false;
    Layout(cashIcon).Place(vec2(0.0f, 0.5f), vec2(55.0f, 0.0f), vec2(78.0f, 78.0f));
    // A placeholder that KitReadout's Start has replaced through the UIManager.
    engine::Text& cashText = Label("Value", cashPill.transform(), "400", 62.0f, Color::White());
    Layout(cashText).Place(vec2(0.5f, 0.5f), vec2(35.0f, 0.0f), vec2(220.0f, 96.0f));
    cashText.outline = true;
    // The caption is made from the same constant that the listener spends, so the two cannot drift
    // apart.
    engine::Button& minus = KitButton("Spend", root, "-" + std::to_string(Tuning::kCashStep), kRed, vec2(1.0f, 1.0f),
                                      vec2(-215.0f, -245.0f), vec2(150.0f, 90.0f), 46.0f);
    engine::Button& plus = KitButton("Add", root, "+" + std::to_string(Tuning::kCashStep), kGreen, vec2(1.0f, 1.0f),
                                     vec2(-45.0f, -245.0f), vec2(150.0f, 90.0f), 46.0f);

    engine::Text& title = Label("Title", root, "THE KIT", 64.0f, Color::White());
    Layout(title).Place(vec2(0.5f, 1.0f), vec2(0.0f, -125.0f), vec2(400.0f, 100.0f));
    title.shadow = true;

    // Two rows of buttons over the joysticks' strip.
    const vec2 buttonSize(230.0f, 110.0f);
    // Columns land at -390, -130, 130 and 390, even about the canvas's middle. At a width of 230
    // that leaves 30 between buttons, and rows 135 apart leave 25 at a height of 110.
    auto at = [](int column, float y) { return vec2(-390.0f + 260.0f * float(column), y); };
    engine::Button& drop = KitButton("Drop", root, "DROP", kPurple, vec2(0.5f, 0.0f), at(0, 640.0f), buttonSize);
    engine::Button& push = KitButton("Push", root, "PUSH", kPurple, vec2(0.5f, 0.0f), at(1, 640.0f), buttonSize);
    engine::Button& stand = KitButton("Stand", root, "STAND", kPurple, vec2(0.5f, 0.0f), at(2, 640.0f), buttonSize);
    engine::Button& walk = KitButton("Walk", root, "WALK", kPurple, vec2(0.5f, 0.0f), at(3, 640.0f), buttonSize);
    engine::Button& mover = KitButton("Mover", root, "GO", kMover, vec2(0.5f, 0.0f), at(0, 505.0f), buttonSize);
    engine::Button& win = KitButton("Win", root, "WIN", kGreen, vec2(0.5f, 0.0f), at(1, 505.0f), buttonSize);
    engine::Button& lose = KitButton("Lose", root, "LOSE", kRed, vec2(0.5f, 0.0f), at(2, 505.0f), buttonSize);
    engine::Button& save = KitButton("Save", root, "SAVE", kInk, vec2(0.5f, 0.0f), at(3, 505.0f), buttonSize);

    // The joysticks' strip: the floating one anywhere in the left half, the fixed one on the right.
    engine::Text& hint = Label("Hint", root, "drag here", 46.0f, Color(1.0f, 1.0f, 1.0f, 0.85f));
    Layout(hint).Place(vec2(0.0f, 0.0f), vec2(40.0f, 415.0f), vec2(460.0f, 70.0f));
    hint.shadow = true;
    engine::Text& drag = Label("Drag", root, "drag 0, 0", 34.0f, Color(1.0f, 1.0f, 1.0f, 0.8f));
    Layout(drag).Place(vec2(0.5f, 0.0f), vec2(0.0f, 40.0f), vec2(400.0f, 60.0f));
    JoystickUI& floatingStick = BuildJoystick("FloatingJoystick", root, scaler, vec2(270.0f, 250.0f));
    // The position given here is temporary; the loop below moves both circles to the right side.
    JoystickUI& fixedStick = BuildJoystick("FixedJoystick", root, scaler, vec2(0.0f));
    // The fixed joystick's home: bottom right, measured on a canvas as wide as this screen's.
    const float canvasWidth = 1920.0f * float(engine::Screen::width()) / float(engine::Screen::height());
    // On a 1080 by 1920 screen the canvas is 1080 wide, so the circles go to (830, 250). They are
    // anchored at the bottom left, hence the subtraction from the width. This is worked out once,
    // when the scene is built.
    for (auto* r : {fixedStick.circleBackground.get(), fixedStick.circleTouch.get()}) r->SetAnchoredPosition(vec2(canvasWidth - 250.0f, 250.0f));

    auto& floatingController = floatingCube.AddComponent<CubeControllerMoveableJoystick>();
    floatingController.joystick = floatingStick;
    floatingController.speed = Tuning::kCubeSpeed;
    // Fractions of the screen: the left half, up to 440 of the canvas's 1920 units (about 0.23).
    // That ends below the lower button row at 505, so pressing a button does not start the
    // joystick.
    floatingController.touchAreaMax = vec2(0.5f, 440.0f / 1920.0f);
    auto& fixedController = fixedCube.AddComponent<CubeControllerFixedJoystick>();
    fixedController.joystick = fixedStick;
    fixedController.speed = Tuning::kCubeSpeed;

    // ---- the older result screens
    ResultScreen winScreen = ResultCard("WinScreen", root, "LEVEL WON", kGreen);
    engine::Image& winCard = winScreen.card;
    engine::Text& levelCash = Label("LevelCash", winCard.transform(), "0", 80.0f, kInk);
    // The paid amount sits between the ribbon and the claim button, clear of both.
    Layout(levelCash).Place(vec2(0.5f, 1.0f), vec2(0.0f, -205.0f), vec2(560.0f, 110.0f));
    // Lets the text size adapt, so that a long amount stays inside its box.
    levelCash.bestFit = true;
    engine::Image& winCoin = engine::ui::CreateImage("Coin", winCard.transform(), kGold);
    winCoin.shape = engine::ImageShape::RingedDisc;
    winCoin.raycastTarget = false;
    Layout(winCoin).Place(vec2(0.5f, 1.0f), vec2(-330.0f, -210.0f), vec2(100.0f, 100.0f));
    engine::Button& claim = KitButton("Claim", winCard.transform(), "", kGreen, vec2(0.5f, 0.0f), vec2(0.0f, 220.0f),
                                      vec2(600.0f, 190.0f));
    // The multiplier on the button's left, the multiplied cash beside it; neither runs into the other.
    engine::Text& multiplier = Label("Multiplier", claim.transform(), "x5", 72.0f, Color::White());
    Layout(multiplier).Place(vec2(0.0f, 0.5f), vec2(30.0f, 0.0f), vec2(160.0f, 150.0f));
    multiplier.shadow = true;
    multiplier.bestFit = true;
    engine::Text& multiplied = Label("MultipliedCash", claim.transform(), "0", 72.0f, Color::White());
    Layout(multiplied).Place(vec2(0.5f, 0.5f), vec2(85.0f, 0.0f), vec2(370.0f, 150.0f));
    multiplied.shadow = true;
    multiplied.bestFit = true;
    multiplied.fitMargin = 10.0f;
    engine::Button& noThanks = KitButton("NoThanks", winCard.transform(), "NO, THANKS", Color::Hex(0x9AA3C7), vec2(0.5f, 0.0f),
                                         vec2(0.0f, 70.0f), vec2(420.0f, 110.0f), 44.0f);
    // Sits on the claim button's own object and gets the three labels it writes to. The payment
    // itself waits for the claim listener below.
    auto& multiply = claim.gameObject().AddComponent<MultiplyButton>();
    multiply.levelCashText = levelCash;
    multiply.multipliedCashText = multiplied;
    multiply.multipierText = multiplier;

    ResultScreen loseScreen = ResultCard("LoseScreen", root, "YOU LOST", kRed);
    engine::Image& loseCard = loseScreen.card;
    engine::Text& sorry = Label("Text", loseCard.transform(), "the kit forgives you", 56.0f, kInk);
    Layout(sorry).Place(vec2(0.5f, 1.0f), vec2(0.0f, -300.0f), vec2(760.0f, 100.0f));
    engine::Button& again = KitButton("Continue", loseCard.transform(), "CONTINUE", kGreen, vec2(0.5f, 0.0f),
                                      vec2(0.0f, 180.0f), vec2(600.0f, 190.0f), 72.0f);

    // Takes the two hidden screens, the hint and the labels as its fields; the listeners and
    // KitReadout reach them through it.
    auto& ui = canvas.gameObject().AddComponent<UIManager>();
    ui.looseScreen = loseScreen.screen;
    ui.winScreen = winScreen.screen;
    ui.infinityTutor = hint.gameObject();
    ui.cashText = cashText;
    ui.levelText = levelText;

    auto& readout = GameObject::Create("KitReadout").AddComponent<KitReadout>();
    readout.drag = drag;
    readout.floating = floatingController;

    // ---- what the buttons do
    engine::Ref<UIManager> uiRef = ui;
    engine::Ref<MultiplyButton> multiplyRef = multiply;
    // One entry for both directions: the sign picks the call, and SpendCash receives a positive
    // number, so -100 becomes SpendCash(100). Each change is followed by a save.
    auto cash = [](int amount) {
        CashManager& manager = CashManager::Instance();
        if (amount >= 0) manager.AddCash(amount);
        else manager.SpendCash(-amount);
        SaveSystem::Instance().SaveGame();
    };
    plus.onClick.AddListener([cash] { cash(Tuning::kCashStep); });
    minus.onClick.AddListener([cash] { cash(-Tuning::kCashStep); });
    save.onClick.AddListener([] { SaveSystem::Instance().SaveGame(); });
    drop.onClick.AddListener([ragdoll] {
        if (ragdoll) ragdoll->EnableRagdoll(true);
    });
    push.onClick.AddListener([ragdoll] {
        if (ragdoll) ragdoll->PushObject(Tuning::kPush);
    });
    // The ragdoll is switched off first and Idle asked for after it. Idle's clip rebuilds every
    // part at its joint, which gathers the limbs from wherever they lay.
    stand.onClick.AddListener([ragdoll, animation] {
        if (ragdoll) ragdoll->EnableRagdoll(false);
        if (animation) animation->SetAnimationState(AnimationStates::Idle);
    });
    // `state` lives in the listener, hence `mutable`. Presses give 1, 2, 3, 0 and so on; 4 (Dead)
    // is not requested, because Death moves on to it by itself. STAND does not reset the count, so
    // a press after WALK and STAND gives the run.
    walk.onClick.AddListener([animation, state = 0]() mutable {
        // Walk, run, a fall (it then lies still), and up again.
        state = (state + 1) % 4;
        // The number is cast straight to the enum, so the cycle depends on the order of the enum's
        // values and of the controller's state names.
        if (animation) animation->SetAnimationState(AnimationStates(state));
    });
    win.onClick.AddListener([uiRef] {
        if (uiRef) uiRef->ShowWinScreen(Tuning::kResultDelay);
    });
    lose.onClick.AddListener([uiRef] {
        if (uiRef) uiRef->ShowLooseScreenWithDelay(Tuning::kResultDelay);
    });
    // The order counts: the cash is added before the save so that the record includes it, and the
    // screen is closed last.
    claim.onClick.AddListener([uiRef, multiplyRef] {
        if (multiplyRef) multiplyRef->AddMultipiedCash();
        SaveSystem::Instance().SaveGame();
        if (uiRef && uiRef->winScreen) uiRef->winScreen->SetActive(false);
    });
    // Saves and closes like the claim button, but without adding the multiplied cash.
    noThanks.onClick.AddListener([uiRef] {
        SaveSystem::Instance().SaveGame();
        if (uiRef && uiRef->winScreen) uiRef->winScreen->SetActive(false);
    });
    again.onClick.AddListener([uiRef] {
        if (uiRef) uiRef->ContinueGame();
    });
    // Comes last because it needs the GO button, to which it adds the listener that starts the
    // mover.
    BuildPlatformAndMover(mover);
}

// Only stores the builder under its index; nothing is created until the scene is loaded. The
// mover's `sceneToLoad` uses the same index, which is how falling off leads back here.
void RegisterKitScene() { engine::SceneManager::Register(kKitSceneIndex, "Kit", BuildKitScene); }

}
