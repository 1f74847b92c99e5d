/*
 * Checks when a renderer shares a material and when it gets its own. Slots hold shared pointers
 * until material() or materials() is called; that call puts a private copy in the slot, and later
 * calls return the same copy. Tweens started on a renderer change its private copy and end with
 * it, while a tween started on a material changes that material and keeps it alive. Tween tests
 * advance time by stepping the world.
 */
#include "engine/core/World.h"
#include "engine/render/MaterialTweens.h"
#include "engine/render/MeshFilter.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/Primitives.h"

#include <gtest/gtest.h>

namespace engine {
namespace {

// Passing the same pointer to two calls makes two renderers share it; an empty list leaves a
// renderer with no slots.
MeshRenderer& MakeRenderer(std::vector<MaterialPtr> materials) {
    auto& go = GameObject::Create("Block");
    go.AddComponent<MeshFilter>(Primitives::SharedBox());
    auto& r = go.AddComponent<MeshRenderer>();
    r.SetMaterials(materials);
    return r;
}

TEST(MeshRenderer, OwnMaterialIsCopiedOnceAndLeavesTheSharedOneAlone) {
    World world;
    auto shared = std::make_shared<Material>("Block", Color::White());
    auto& a = MakeRenderer({shared});
    auto& b = MakeRenderer({shared});
    a.material().color = Color::Red();
    EXPECT_EQ(shared->color, Color::White());
    EXPECT_EQ(b.sharedMaterial(), shared);
    // sharedMaterial() returns whatever is in the slot, which since the material() call is a's own
    // copy and no longer the material passed in.
    EXPECT_EQ(a.sharedMaterial()->color, Color::Red());
    // Asking again gives the same copy, not a copy of the copy.
    Material* first = &a.material();
    EXPECT_EQ(&a.material(), first);
    EXPECT_EQ(a.material().name, "Block (Instance)");
    // A new shared material put in later is copied afresh.
    a.SetSharedMaterial(std::make_shared<Material>("Gold", Color::Hex(0xffd700)));
    EXPECT_NE(&a.material(), first);
    EXPECT_EQ(a.material().color, Color::Hex(0xffd700));
}

TEST(MeshRenderer, MaterialListsWorkSlotBySlot) {
    World world;
    auto frame = std::make_shared<Material>("Frame"), face = std::make_shared<Material>("Face");
    auto& r = MakeRenderer({frame, face});
    // The grid's way of colouring a block: copy the list, put a material in slot 1, assign.
    MeshRenderer::MaterialList list = r.sharedMaterials;
    auto blue = std::make_shared<Material>("Blue", Color::Hex(0x3355ff));
    list[1] = blue;
    r.SetMaterials(list);
    EXPECT_EQ(r.sharedMaterials[0], frame);
    EXPECT_EQ(r.sharedMaterials[1], blue);

    // Writing to slot 3 of a two-slot list grows it to four and leaves slot 2 null.
    r.SetMaterial(3, face);
    ASSERT_EQ(r.sharedMaterials.size(), 4u);
    EXPECT_EQ(r.sharedMaterials[2], nullptr);

    auto own = r.materials();
    ASSERT_EQ(own.size(), 4u);
    EXPECT_NE(own[1], blue);
    EXPECT_EQ(own[1]->color, blue->color);
    EXPECT_EQ(own[2]->name, "Default");   // an empty slot gets a plain material of its own
    // The copies were stored in the slots, so a second call must not copy them again.
    EXPECT_EQ(r.materials()[1], own[1]);
}

TEST(MeshRenderer, MaterialOfAnEmptyRendererIsAPlainWhiteOne) {
    World world;
    auto& r = MakeRenderer({});
    // Looking does not create anything; the material() call below adds the one slot.
    EXPECT_EQ(r.sharedMaterial(), nullptr);
    EXPECT_EQ(r.material().color, Color::White());
    EXPECT_EQ(r.sharedMaterials.size(), 1u);
}

TEST(MaterialTweens, EmissionFlashTweensTheRenderersOwnCopy) {
    World world;
    auto shared = std::make_shared<Material>("Block");
    shared->EnableKeyword("_EMISSION");
    shared->SetColor("_EmissionColor", Color::Black());
    auto& r = MakeRenderer({shared});
    DOColor(r, Color(1, 1, 1), "_EmissionColor", 0.5f).SetEase(Ease::Linear);
    world.StepSeconds(0.25f);
    Color mid = r.sharedMaterial()->GetColor("_EmissionColor");
    // Halfway through 0.5 seconds a linear ease from black to white is at 0.5; the tolerance
    // allows for time advancing in whole steps.
    EXPECT_NEAR(mid.r, 0.5f, 0.05f);
    EXPECT_EQ(shared->GetColor("_EmissionColor"), Color::Black());
    // Time is now 0.75 seconds, past the end, and the colour must rest exactly on its target.
    world.StepSeconds(0.5f);
    EXPECT_EQ(r.sharedMaterial()->EffectiveEmission(), Color(1, 1, 1));
}

TEST(MaterialTweens, TweenDiesWithItsRenderer) {
    World world;
    auto& r = MakeRenderer({std::make_shared<Material>("Block")});
    Tween t = DOFade(r, 0.0f, 1.0f);
    world.Step();
    Object::Destroy(r.gameObject());
    world.Step(2);
    EXPECT_FALSE(t.IsActive());
    // Runs beyond the tween's one second, so a tween still alive would reach for the destroyed
    // renderer here.
    world.StepSeconds(1.5f);   // nothing left to touch
}

TEST(MaterialTweens, SharedMaterialTweenKeepsItAlive) {
    World world;
    auto m = std::make_shared<Material>("Glow", Color::Black());
    DOColor(m, Color::Red(), "_Color", 0.1f);
    std::weak_ptr<Material> weak = m;
    // The weak pointer does not own the material, so from here on the tween alone keeps it alive.
    m.reset();
    world.StepSeconds(0.2f);
    EXPECT_TRUE(weak.expired());   // released once the tween ended
}

}
}
