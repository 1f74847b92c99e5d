/*
 * Builds a jointed human figure from simple meshes and poses it by turning its joints. The builder
 * fetches shared materials for the palette, creates a tree of named parts (hips carry the legs and
 * torso, the torso carries the head and arms), adds the animator and applies an idle pose. The
 * pose function finds the joints again by name, parent by parent, so names and nesting must agree
 * between the two. Both take joint positions from the same skeleton constants.
 */
#include "scenes/Figure.h"
#include "scenes/PlayerTemplates.h"
#include "scenes/SceneParts.h"

#include "engine/anim/Animator.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/render/Material.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/Primitives.h"

#include <vector>

namespace Quarrow::Scenes {

using engine::GameObject;
using engine::MaterialPtr;
using engine::MeshPtr;
using engine::Transform;
using engine::vec3;
using Skeleton = FigureSkeleton;

namespace {

// Angles are written on every call, positions only for a rebuild; otherwise a joint keeps the
// place it already has. A missing part is skipped.
void Place(Transform* part, vec3 at, vec3 angles, FigurePlacing placing) {
    if (!part) return;
    if (placing == FigurePlacing::Rebuild) part->SetLocalPosition(at);
    part->SetLocalEulerAngles(angles);
}

// Pitch and roll turn the whole limb at the shoulder or hip, while bend turns only the lower half
// about x. The lower part is searched for under this limb, so both arms can use the name
// "Forearm".
void PlaceLimb(Transform* part, vec3 at, const char* lower, vec3 joint, const FigureLimb& limb, FigurePlacing placing) {
    if (!part) return;
    Place(part, at, vec3(limb.pitch, 0.0f, limb.roll), placing);
    Place(part->Find(lower), joint, vec3(limb.bend, 0.0f, 0.0f), placing);
}

}

void ApplyFigurePose(GameObject& model, const FigurePose& p, FigurePlacing placing) {
    Transform& m = model.transform();
    // Without a fall value the model's rotation is left alone. With one, the whole local rotation
    // is replaced, yaw included, so a heading belongs on the parent. A fall of 90 becomes a pitch
    // of -90.
    if (p.fall) m.SetLocalEulerAngles(vec3(-*p.fall, 0.0f, 0.0f));
    // Every figure is posed every frame: each part is looked up under the one it hangs from,
    // not from the top.
    Transform* hips = m.Find("Hips");
    if (!hips) return;
    // The hips' position is written whatever the placing mode, because the lift is part of the
    // pose.
    hips->SetLocalPosition(vec3(0.0f, Skeleton::kHipHeight + p.hipsLift, 0.0f));
    hips->SetLocalEulerAngles(vec3(p.hipsPitch, p.hipsYaw, p.hipsRoll));
    PlaceLimb(hips->Find("LegL"), Skeleton::kHipL, "Shin", Skeleton::kKnee, p.legL, placing);
    PlaceLimb(hips->Find("LegR"), Skeleton::kHipR, "Shin", Skeleton::kKnee, p.legR, placing);
    Transform* torso = hips->Find("Torso");
    // A figure without a torso still has its hips and legs posed by this point.
    if (!torso) return;
    Place(torso, Skeleton::kTorsoAt, vec3(p.torsoPitch, 0.0f, p.torsoRoll), placing);
    Place(torso->Find("Head"), Skeleton::kHeadAt, vec3(p.headPitch, 0.0f, p.headRoll), placing);
    PlaceLimb(torso->Find("ArmL"), Skeleton::kShoulderL, "Forearm", Skeleton::kElbow, p.armL, placing);
    PlaceLimb(torso->Find("ArmR"), Skeleton::kShoulderR, "Forearm", Skeleton::kElbow, p.armR, placing);
}

namespace {

using Parts::AddMesh;
using Parts::Flat;
using Parts::MeshPart;
using Parts::Part;

// The materials of one palette, made the first time a figure wears it and shared by every
// figure after: the crowd brings a new figure every fraction of a second. A part that changes
// its look takes its own copy (MeshRenderer::material()), so sharing changes no figure.
struct FigureLook {
    // The key of the cache: two palettes share materials only when all five colours are equal.
    FigurePalette palette;
    MaterialPtr shirt, trousers, skin, hair, shoes;
};

// Returns a copy, because a later push_back may move the vector's elements and would leave a
// reference dangling. The list only grows, by one entry for each new palette, and is searched from
// the front.
FigureLook LookOf(const FigurePalette& palette) {
    static std::vector<FigureLook> looks;
    for (const FigureLook& look : looks)
        if (look.palette.shirt == palette.shirt && look.palette.trousers == palette.trousers &&
            look.palette.skin == palette.skin && look.palette.hair == palette.hair && look.palette.shoes == palette.shoes)
            return look;
    looks.push_back({palette, Flat("Shirt", palette.shirt), Flat("Trousers", palette.trousers), Flat("Skin", palette.skin),
                     Flat("Hair", palette.hair), Flat("Shoes", palette.shoes)});
    return looks.back();
}

}

GameObject& BuildFigure(Transform& parent, const FigurePalette& palette, bool armed) {
    // These meshes are made on the first call and handed to every figure after it, so changing one
    // in place would change all figures.
    static const MeshPtr pelvisMesh = engine::Primitives::SharedRoundedBox(vec3(0.36f, 0.18f, 0.24f), 0.05f, 1);
    static const MeshPtr torsoMesh = engine::Primitives::SharedRoundedBox(vec3(0.44f, 0.44f, 0.27f), 0.08f, 2);
    static const MeshPtr headMesh = engine::Primitives::Sphere(0.17f, 10, 7);
    static const MeshPtr hairMesh = engine::Primitives::SharedRoundedBox(vec3(0.34f, 0.12f, 0.33f), 0.05f, 1);
    static const MeshPtr hairBackMesh = engine::Primitives::SharedRoundedBox(vec3(0.32f, 0.24f, 0.12f), 0.05f, 1);
    // Each limb is two capsules meeting at the elbow or knee: held straight they overlap into
    // the one sleeve (from the shoulder down to the wrist) or trouser leg (down to the ankle).
    static const MeshPtr upperArmMesh = engine::Primitives::Capsule(0.065f, 0.28f, 8, 2);
    static const MeshPtr forearmMesh = engine::Primitives::Capsule(0.065f, 0.24f, 8, 2);
    static const MeshPtr handMesh = engine::Primitives::Sphere(0.07f, 8, 5);
    static const MeshPtr thighMesh = engine::Primitives::Capsule(0.085f, 0.36f, 8, 2);
    static const MeshPtr shinMesh = engine::Primitives::Capsule(0.085f, 0.34f, 8, 2);
    static const MeshPtr footMesh = engine::Primitives::SharedRoundedBox(vec3(0.14f, 0.08f, 0.24f), 0.03f, 1);

    // This local copy must outlive the references below, which point into it.
    const FigureLook look = LookOf(palette);
    const MaterialPtr& shirt = look.shirt;
    const MaterialPtr& trousers = look.trousers;
    const MaterialPtr& skin = look.skin;
    const MaterialPtr& hair = look.hair;
    const MaterialPtr& shoes = look.shoes;

    GameObject& model = Part("Model", parent, vec3(0.0f));
    Transform& m = model.transform();

    // From here on each offset is relative to the part above it, so turning the hips carries the
    // entire body along.
    GameObject& hips = Part("Hips", m, vec3(0.0f, Skeleton::kHipHeight, 0.0f));
    MeshPart("Pelvis", hips.transform(), vec3(0.0f), pelvisMesh, trousers);

    GameObject& torso = Part("Torso", hips.transform(), Skeleton::kTorsoAt);
    auto& chest = AddMesh(GameObject::Create("Chest", &torso.transform()), torsoMesh, shirt);
    chest.transform().SetLocalPosition(vec3(0.0f, 0.22f, 0.0f));
    // The chest is the only part given a shadow here; its radius is wider than the chest box
    // itself, whose half width is 0.22.
    chest.castShadow = true;
    chest.shadowRadius = 0.42f;

    GameObject& head = Part("Head", torso.transform(), Skeleton::kHeadAt);
    MeshPart("Face", head.transform(), vec3(0.0f, 0.15f, 0.0f), headMesh, skin);
    // The hair sits towards -z and the shoes towards +z, so the figure faces +z.
    MeshPart("Hair", head.transform(), vec3(0.0f, 0.27f, -0.02f), hairMesh, hair);
    MeshPart("HairBack", head.transform(), vec3(0.0f, 0.17f, -0.11f), hairBackMesh, hair);

    // The first pass (-1) builds the left arm and leg, the second (1) the right. Meshes hang below
    // their joint at negative y, so they swing with it. Repeated names such as "Sleeve" do no
    // harm, since posing looks up only the joints.
    for (int side = -1; side <= 1; side += 2) {
        const bool left = side < 0;
        GameObject& arm = Part(left ? "ArmL" : "ArmR", torso.transform(), left ? Skeleton::kShoulderL : Skeleton::kShoulderR);
        MeshPart("Sleeve", arm.transform(), vec3(0.0f, -0.11f, 0.0f), upperArmMesh, shirt);
        GameObject& forearm = Part("Forearm", arm.transform(), Skeleton::kElbow);
        MeshPart("Sleeve", forearm.transform(), vec3(0.0f, -0.08f, 0.0f), forearmMesh, shirt);
        MeshPart("Hand", forearm.transform(), vec3(0.0f, -0.21f, 0.0f), handMesh, skin);

        GameObject& leg = Part(left ? "LegL" : "LegR", hips.transform(), left ? Skeleton::kHipL : Skeleton::kHipR);
        MeshPart("Trouser", leg.transform(), vec3(0.0f, -0.17f, 0.0f), thighMesh, trousers);
        GameObject& shin = Part("Shin", leg.transform(), Skeleton::kKnee);
        MeshPart("Trouser", shin.transform(), vec3(0.0f, -0.10f, 0.0f), shinMesh, trousers);
        MeshPart("Shoe", shin.transform(), vec3(0.0f, -0.26f, 0.05f), footMesh, shoes);
    }

    // The same armed flag must choose both the controller and the idle pose below, or the figure
    // would change stance at its first animation step.
    model.AddComponent<engine::Animator>(RunnerAnimatorController(armed));
    // The authored pose, so a figure looks right before its first animation step.
    ApplyFigurePose(model, RunnerIdlePose(0.0f, armed));
    return model;
}

}
