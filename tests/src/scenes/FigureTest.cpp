// Figures of one palette share its materials (the crowd brings one every fraction of a second);
// a figure whose part changes its look changes only that part.
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/render/MeshRenderer.h"
#include "scenes/Figure.h"
#include "scenes/PlayerTemplates.h"

#include <gtest/gtest.h>

namespace {

using engine::GameObject;
using engine::MeshRenderer;

// The path is a chain of child names from the model's root, separated by slashes; slot 0 of the
// renderer found there is what the test compares.
MeshRenderer& Part(GameObject& model, const char* path) {
    engine::Transform* part = model.transform().Find(path);
    EXPECT_NE(part, nullptr) << path;
    return *part->gameObject().GetComponent<MeshRenderer>();
}

}

TEST(Figure, FiguresOfAPaletteShareItsLookAndAChangedPartChangesAlone) {
    engine::World world;
    const Quarrow::Scenes::FigurePalette crowd{.shirt = engine::Color::Hex(0x123456)};
    GameObject& a = Quarrow::Scenes::BuildFigure(GameObject::Create("A").transform(), crowd, false);
    GameObject& b = Quarrow::Scenes::BuildFigure(GameObject::Create("B").transform(), crowd, false);
    MeshRenderer& chestA = Part(a, "Hips/Torso/Chest");
    MeshRenderer& chestB = Part(b, "Hips/Torso/Chest");
    // Compares the materials themselves, not their colours: two separate materials of equal colour
    // would fail here.
    EXPECT_EQ(chestA.sharedMaterials[0], chestB.sharedMaterials[0]);
    EXPECT_EQ(chestA.sharedMaterials[0]->color, engine::Color::Hex(0x123456));

    // material() gives this renderer a material of its own, so the red stays on this part; writing
    // through sharedMaterials[0] would recolour both figures.
    chestA.material().color = engine::Color::Hex(0xFF0000);   // a hit flash, say
    EXPECT_EQ(chestB.sharedMaterials[0]->color, engine::Color::Hex(0x123456));
    EXPECT_EQ(Part(a, "Hips/Torso/ArmL/Sleeve").sharedMaterials[0]->color, engine::Color::Hex(0x123456))
        << "the same figure's other shirt parts keep the shared look";

    const Quarrow::Scenes::FigurePalette other{.shirt = engine::Color::Hex(0x654321)};
    GameObject& c = Quarrow::Scenes::BuildFigure(GameObject::Create("C").transform(), other, false);
    EXPECT_EQ(Part(c, "Hips/Torso/Chest").sharedMaterials[0]->color, engine::Color::Hex(0x654321));
    // Compared with chestB because chestA has had its own material since the colour change and
    // would differ anyway.
    EXPECT_NE(Part(c, "Hips/Torso/Chest").sharedMaterials[0], chestB.sharedMaterials[0]);
}

// The runner's and the enemies' models are turned by their steering, so a pose turns the
// whole model only when it has the figure fall (the boss's death); and only the playground
// figure, whose parts a ragdoll fall scatters, asks for every part back at its joint.
TEST(Figure, APoseTurnsTheModelOnlyWhenItFallsAndPutsPartsBackOnlyWhenAsked) {
    using Quarrow::Scenes::FigurePlacing;
    using Quarrow::Scenes::FigureSkeleton;
    engine::World world;
    GameObject& model = Quarrow::Scenes::BuildFigure(GameObject::Create("A").transform(), {}, false);
    model.transform().SetLocalEulerAngles(engine::vec3(0.0f, 30.0f, 0.0f));
    const engine::quat steered = model.transform().localRotation();
    engine::Transform& leg = *model.transform().Find("Hips/LegL");
    engine::Transform& arm = *model.transform().Find("Hips/Torso/ArmR");
    const engine::vec3 scattered(0.4f, -0.2f, 0.3f);   // where a ragdoll fall left them
    leg.SetLocalPosition(scattered);
    arm.SetLocalPosition(scattered);

    Quarrow::Scenes::FigurePose pose;
    pose.hipsLift = -0.1f;
    pose.legL.pitch = -40.0f;
    pose.armR.roll = 20.0f;
    Quarrow::Scenes::ApplyFigurePose(model, pose);
    EXPECT_EQ(model.transform().localRotation(), steered);
    EXPECT_EQ(leg.localPosition(), scattered);
    EXPECT_EQ(arm.localPosition(), scattered);
    EXPECT_NEAR(leg.localEulerAngles().x, 360.0f - 40.0f, 1e-3f);   // read back in [0, 360)
    EXPECT_NEAR(arm.localEulerAngles().z, 20.0f, 1e-3f);
    EXPECT_NEAR(model.transform().Find("Hips")->localPosition().y, FigureSkeleton::kHipHeight - 0.1f, 1e-6f);

    Quarrow::Scenes::ApplyFigurePose(model, pose, FigurePlacing::Rebuild);
    EXPECT_EQ(leg.localPosition(), FigureSkeleton::kHipL);
    EXPECT_EQ(arm.localPosition(), FigureSkeleton::kShoulderR);
    EXPECT_EQ(model.transform().localRotation(), steered);

    pose.fall = 60.0f;
    Quarrow::Scenes::ApplyFigurePose(model, pose);
    EXPECT_NEAR(model.transform().localEulerAngles().x, 360.0f - 60.0f, 1e-3f) << "fallen on its back";
}
