#include "engine/core/Screen.h"
#include "engine/core/World.h"
#include "engine/ui/Ui.h"

#include <gtest/gtest.h>

using namespace engine;

namespace {

void ExpectRect(const Rect& r, float x, float y, float w, float h) {
    EXPECT_NEAR(r.x, x, 1e-3f);
    EXPECT_NEAR(r.y, y, 1e-3f);
    EXPECT_NEAR(r.width, w, 1e-3f);
    EXPECT_NEAR(r.height, h, 1e-3f);
}

}  // namespace

TEST(CanvasScaler, MatchesHeightFromTheReferenceResolution) {
    struct Case { int w, h; float match, scale; };
    const Case cases[] = {
        {540, 960, 1, 0.5f},      // the default window: half the reference
        {1080, 1920, 1, 1.0f},
        {1080, 2400, 1, 1.25f},   // a tall phone follows its height only
        {1440, 1920, 1, 1.0f},
        {540, 1920, 0, 0.5f},     // matching width instead
        {2160, 1920, 0.5f, 1.41421356f},  // halfway, in log space: sqrt(2 * 1)
    };
    World world;
    Canvas& canvas = ui::CreateCanvas("Canvas");
    auto& scaler = *canvas.GetComponent<CanvasScaler>();
    for (const Case& c : cases) {
        Screen::SetSize(c.w, c.h);
        scaler.matchWidthOrHeight = c.match;
        EXPECT_NEAR(canvas.scaleFactor(), c.scale, 1e-5f) << c.w << "x" << c.h << " match " << c.match;
        Rect local = canvas.localRect();
        EXPECT_NEAR(local.width * c.scale, float(c.w), 1e-3f);
        EXPECT_NEAR(local.height * c.scale, float(c.h), 1e-3f);
    }
}

TEST(RectTransform, ImageAtACornerAnchorLandsInThatCorner) {
    World world;   // 540x960: half the reference resolution
    Canvas& canvas = ui::CreateCanvas("Canvas");
    struct Case { vec2 anchor; float x, y; };
    const Case cases[] = {
        {{0, 0}, 0, 0},
        {{1, 0}, 540 - 100, 0},
        {{0, 1}, 0, 960 - 50},
        {{1, 1}, 540 - 100, 960 - 50},
        {{0.5f, 0.5f}, 270 - 50, 480 - 25},
    };
    for (const Case& c : cases) {
        Image& image = ui::CreateImage("Corner", canvas.transform(), Color::Red());
        image.rectTransform()->Place(c.anchor, {0, 0}, {200, 100});
        ExpectRect(image.screenRect(), c.x, c.y, 100, 50);
    }
}

TEST(RectTransform, ChildrenAreLaidOutInsideTheirParent) {
    World world;
    Canvas& canvas = ui::CreateCanvas("Canvas");
    RectTransform& panel = ui::CreatePanel("Panel", canvas.transform());
    panel.Stretch(40);   // 40 reference px in: 20 screen px
    ExpectRect(panel.rect(), 20, 20, 500, 920);

    // Top right of the panel, 20 units left and down from its corner.
    RectTransform& badge = ui::CreateRect("Badge", panel.transform());
    badge.Place({1, 1}, {-20, -20}, {100, 60});
    ExpectRect(badge.rect(), 520 - 10 - 50, 940 - 10 - 30, 50, 30);
    EXPECT_EQ(badge.anchoredPosition(), vec2(-20, -20));

    // A stretched strip along the bottom of the badge (anchors span the width).
    RectTransform& strip = ui::CreateRect("Strip", badge.transform());
    strip.SetAnchors({0, 0}, {1, 0});
    strip.pivot = {0.5f, 0};
    strip.sizeDelta = {-20, 10};
    strip.SetAnchoredPosition({0, 0});
    ExpectRect(strip.rect(), 460 + 5, 900, 40, 5);
}

TEST(RectTransform, TransformMovesAndScalesMoveTheRectangle) {
    World world;
    Canvas& canvas = ui::CreateCanvas("Canvas");
    RectTransform& parent = ui::CreateRect("Parent", canvas.transform());
    parent.sizeDelta = {400, 400};
    Image& hand = ui::CreateImage("Hand", parent.transform());
    RectTransform& rt = *hand.rectTransform();

    // A hand placed and slid through its Transform, as a tween does.
    hand.transform().SetLocalPosition({-75, -125, 0});
    EXPECT_EQ(rt.anchoredPosition(), vec2(-75, -125));
    ExpectRect(rt.rect(), 270 + (-75 - 50) * 0.5f, 480 + (-125 - 50) * 0.5f, 50, 50);
    DOLocalMoveX(hand.transform(), 150, 1.0f).SetEase(Ease::Linear);
    world.StepSeconds(1.0f);
    EXPECT_NEAR(rt.anchoredPosition().x, 150, 1e-3f);

    // Scale about the pivot, and a parent's scale carries its children.
    hand.transform().SetLocalScale(vec3(0.5f));
    ExpectRect(rt.rect(), 270 + (150 - 25) * 0.5f, 480 + (-125 - 25) * 0.5f, 25, 25);
    parent.transform().SetLocalScale(vec3(2.0f));
    ExpectRect(rt.rect(), 270 + (300 - 50) * 0.5f, 480 + (-250 - 50) * 0.5f, 50, 50);
}

TEST(RectTransform, KeepsItsAnchoredPositionWhenTheScreenOrAnchorsChange) {
    World world;
    Canvas& canvas = ui::CreateCanvas("Canvas");
    RectTransform& coin = ui::CreateRect("Coin", canvas.transform());
    coin.Place({1, 1}, {-40, -40}, {80, 80});
    ExpectRect(coin.rect(), 540 - 20 - 40, 960 - 20 - 40, 40, 40);

    Screen::SetSize(1080, 2400);   // scale 1.25, canvas 864 x 1920 units
    ExpectRect(coin.rect(), 1080 - 50 - 100, 2400 - 50 - 100, 100, 100);
    EXPECT_EQ(coin.anchoredPosition(), vec2(-40, -40));

    coin.anchorMin = coin.anchorMax = coin.pivot = {0, 0};
    coin.SetAnchoredPosition({40, 40});
    ExpectRect(coin.rect(), 50, 50, 100, 100);
}

TEST(RectTransform, KeepsItsLayoutUnderANewParent) {
    World world;
    Canvas& canvas = ui::CreateCanvas("Canvas");
    RectTransform& panel = ui::CreateRect("Panel", canvas.transform());
    panel.Place({0, 0}, {100, 100}, {300, 300});
    // Built on its own, as a template is, then placed under the panel.
    RectTransform& icon = GameObject::Create("Icon").AddComponent<RectTransform>();
    icon.Place({1, 1}, {-10, -10}, {40, 40});
    icon.transform().SetParent(&panel.transform(), false);
    EXPECT_EQ(icon.anchoredPosition(), vec2(-10, -10));
    ExpectRect(icon.rect(), (100 + 300 - 10 - 40) * 0.5f, (100 + 300 - 10 - 40) * 0.5f, 20, 20);
}
