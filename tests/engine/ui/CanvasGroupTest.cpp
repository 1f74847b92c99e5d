/*
 * Checks what the interface hands to drawing: the opacity, order and presence of items in the list
 * from BuildUiDrawList, and the tweens that change colours and alphas. The first tests alter
 * components and build the list again without stepping, since it reflects their state at the time
 * of the call. The tween test steps the World instead and reads the components directly.
 */
#include "engine/core/World.h"
#include "engine/ui/detail/UiDraw.h"
#include "engine/ui/Ui.h"

#include <gtest/gtest.h>

using namespace engine;

namespace {
// Matches by the address of the source graphic and gives null when it is not drawn. The result
// points into `items`, so it must not be used after that vector is gone or rebuilt.
const UiDrawItem* Find(const std::vector<UiDrawItem>& items, const Graphic& g) {
    for (const UiDrawItem& item : items)
        if (item.source == &g) return &item;
    return nullptr;
}
}  // namespace

TEST(CanvasGroup, AlphaMultipliesEverythingBelowIt) {
    World world;
    Canvas& canvas = ui::CreateCanvas("Canvas");
    RectTransform& panel = ui::CreatePanel("Panel", canvas.transform());
    CanvasGroup& outer = panel.gameObject().AddComponent<CanvasGroup>();
    RectTransform& inner = ui::CreatePanel("Inner", panel.transform());
    CanvasGroup& innerGroup = inner.gameObject().AddComponent<CanvasGroup>();
    Image& image = ui::CreateImage("Image", inner.transform(), Color(1, 0, 0, 0.8f));
    Text& label = ui::CreateText("Label", inner.transform(), "12");
    Image& outside = ui::CreateImage("Outside", canvas.transform());

    outer.alpha = 0.5f;
    innerGroup.alpha = 0.5f;
    auto items = BuildUiDrawList();
    ASSERT_TRUE(Find(items, image) && Find(items, label) && Find(items, outside));
    // The image's own 0.8 is multiplied by both groups: 0.8 * 0.5 * 0.5 = 0.2.
    EXPECT_NEAR(Find(items, image)->color.a, 0.8f * 0.25f, 1e-6f);
    EXPECT_NEAR(Find(items, image)->color.r, 1.0f, 1e-6f) << "alpha only";
    EXPECT_NEAR(Find(items, label)->color.a, 0.25f, 1e-6f);
    // This image hangs from the canvas beside the panel, so neither group reaches it.
    EXPECT_NEAR(Find(items, outside)->color.a, 1.0f, 1e-6f);

    outer.alpha = 0;
    items = BuildUiDrawList();
    EXPECT_FALSE(Find(items, image)) << "fully faded graphics are not drawn";
    EXPECT_TRUE(Find(items, outside));
    outer.SetEnabled(false);
    // With the outer group out of play the inner 0.5 remains, giving 0.4, although outer.alpha is
    // still 0. The temporary list lives until the end of the statement, which keeps the pointer
    // valid.
    EXPECT_NEAR(Find(BuildUiDrawList(), image)->color.a, 0.8f * 0.5f, 1e-6f) << "a disabled group has no effect";
}

TEST(CanvasGroup, DrawsInCanvasThenHierarchyOrderWithHiddenPanelsLeftOut) {
    World world;
    // Created first but with the higher order, so creation order alone would put A in the wrong
    // place.
    Canvas& top = ui::CreateCanvas("Top", 5);
    Canvas& bottom = ui::CreateCanvas("Bottom", 0);
    Image& a = ui::CreateImage("A", top.transform());
    Image& b = ui::CreateImage("B", bottom.transform());
    Image& c = ui::CreateImage("C", bottom.transform());
    Image& hidden = ui::CreateImage("Hidden", bottom.transform());
    hidden.gameObject().SetActive(false);
    GUI::Label({0, 0, 100, 20}, "FPS: 60");

    auto items = BuildUiDrawList();
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(items[0].source, &b);
    EXPECT_EQ(items[1].source, &c);
    EXPECT_EQ(items[2].source, &a);
    EXPECT_EQ(items[3].text, "FPS: 60") << "immediate-mode labels draw last";
}

TEST(UiTweens, FadeAndColourTweensDriveTheirComponents) {
    World world;
    Canvas& canvas = ui::CreateCanvas("Canvas");
    Image& fade = ui::CreateImage("Fade", canvas.transform(), Color::Black());
    CanvasGroup& group = canvas.gameObject().AddComponent<CanvasGroup>();
    Text& coins = ui::CreateText("Coins", canvas.transform(), "0");

    bool done = false;
    DOColor(fade, Color(0, 0, 0, 0), 1.0f).SetEase(Ease::Linear).OnComplete([&] { done = true; });
    DOFade(group, 0.0f, 0.5f).SetEase(Ease::Linear);
    DOFade(coins, 0.25f, 0.5f).SetEase(Ease::Linear);
    world.StepSeconds(0.25f);
    EXPECT_NEAR(group.alpha, 0.5f, 0.02f);
    // Halfway through its 0.5 s the text has gone from 1 towards 0.25 by half of 0.75, which
    // leaves 0.625.
    EXPECT_NEAR(coins.color.a, 0.625f, 0.02f);
    world.StepSeconds(0.75f);
    EXPECT_TRUE(done);
    // Compared exactly: a finished tween has to land on its end value, not near it.
    EXPECT_EQ(fade.color, Color(0, 0, 0, 0));
    EXPECT_EQ(group.alpha, 0.0f);
    EXPECT_EQ(coins.color.a, 0.25f);

    // A tween dies quietly with its image.
    Image& hand = ui::CreateImage("Hand", canvas.transform());
    Tween t = DOFade(hand, 0.0f, 1.0f);
    Object::Destroy(hand.gameObject());
    world.Step(3);
    EXPECT_FALSE(t.IsActive());
}
