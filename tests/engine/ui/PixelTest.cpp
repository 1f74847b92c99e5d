/*
 * Draws one canvas into a GL probe and reads the frame back, so that anchors, scaling and text are
 * judged by real pixels. The renderer is started before the canvas is built, and one step must
 * pass before the read-back. Where no probe opens or the renderer is not ready, the test is
 * skipped, not failed.
 */
#include "GlProbe.h"

#include "engine/core/Screen.h"
#include "engine/core/World.h"
#include "engine/ui/Ui.h"

#include <gtest/gtest.h>

using namespace engine;

namespace {

bool Reddish(const Color& c) { return c.r > 0.8f && c.g < 0.25f && c.b < 0.25f; }
// Adds up the three colour channels, so the result runs from 0 for equal colours to 3 for black
// against white; alpha is left out.
float Difference(const Color& a, const Color& b) { return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b); }

}  // namespace

TEST(UiPixels, CornerImageAndTextShowOnScreen) {
    World world;
    std::string why;
    auto probe = uitest::GlProbe::Open(Screen::kDefaultWidth, Screen::kDefaultHeight, why);
    if (!probe) GTEST_SKIP() << why;
    probe->StartRenderer();

    Canvas& canvas = ui::CreateCanvas("Canvas");
    ui::CreateImage("Corner", canvas.transform(), Color::Red()).rectTransform()->Place({1, 1}, {0, 0}, {200, 200});
    Text& label = ui::CreateText("Label", canvas.transform(), "88", 160.0f, Color::Hex(0x202040));
    label.bold = true;
    label.rectTransform()->sizeDelta = {400, 200};
    world.Step();
    if (!probe->RendererReady()) GTEST_SKIP() << "the renderer cannot draw in this build";
    probe->ReadBack();

    // The image covers the top-right 100x100 pixels; the other corners show the scene.
    EXPECT_TRUE(Reddish(probe->At(539 - 10, 959 - 10)));
    EXPECT_TRUE(Reddish(probe->At(539 - 90, 959 - 90)));
    // At half scale the image spans x 440 to 540, so 449 above is inside and 429 here is outside.
    EXPECT_FALSE(Reddish(probe->At(539 - 110, 959 - 110)));
    EXPECT_FALSE(Reddish(probe->At(10, 959 - 10)));
    EXPECT_FALSE(Reddish(probe->At(539 - 10, 10)));

    // Text in the middle: pixels unlike the background around it.
    Color background = probe->At(270, 480 + 150);
    int inked = 0;
    for (int y = 430; y < 530; y += 2)
        for (int x = 170; x < 370; x += 2)
            if (Difference(probe->At(x, y), background) > 0.6f) ++inked;
    // The grid takes 50 rows of 100 samples, so just over 2 percent of the 5000 must differ.
    EXPECT_GT(inked, 100);
}
