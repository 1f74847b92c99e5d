// Figures of one palette share its materials (the crowd brings one every fraction of a second);
// a figure whose part changes its look changes only that part.
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/render/MeshRenderer.h"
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
