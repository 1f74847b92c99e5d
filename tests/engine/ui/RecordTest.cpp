/*
 * Checks the draw commands the UI leaves for a frame and the line breaks it puts into long text,
 * without reading any pixels. The first test builds a canvas and a GUI label, steps the world once
 * and compares the recorded commands by position, so the order of the objects matters. The second
 * calls the wrapping function directly and measures the lines it returns.
 */
#include "engine/core/Screen.h"
#include "engine/core/World.h"
#include "engine/render/Draw2D.h"
#include "engine/ui/detail/UiRenderer.h"
#include "engine/ui/Ui.h"

#include <gtest/gtest.h>

using namespace engine;

namespace {
using Kind = Draw2D::Command::Kind;
class Readout final : public Component {
public:
    void OnGUI() override { GUI::Label({0, 0, 100, 20}, "FPS: 60"); }
};
}  // namespace

TEST(UiRenderer, RecordsCanvasesIntoTheFrameDrawList) {
    World world;
    Engine::Current().Service<UiRenderer>().SetAlwaysRecord(true);
    Canvas& canvas = ui::CreateCanvas("Canvas");
    Image& panel = ui::CreateImage("Panel", canvas.transform(), Color::Hex(0x2255AA));
    panel.cornerRadius = 40;   // 20 screen px
    // Anchored to the top right of the 540x960 screen at scale 0.5, the panel measures 100x50
    // pixels and starts at 540 - 100 = 440 and 960 - 50 = 910.
    panel.rectTransform()->Place({1, 1}, {0, 0}, {200, 100});
    Text& coins = ui::CreateText("Coins", canvas.transform(), "125", 60);
    coins.alignment = TextAnchor::UpperRight;
    coins.rectTransform()->Place({0, 0}, {0, 0}, {400, 200});
    Image& coin = ui::CreateImage("Coin", canvas.transform());
    coin.shape = ImageShape::RingedDisc;
    GUI::Reset();
    GameObject::Create("FPS").AddComponent<Readout>();

    world.Step();
    const auto& commands = Draw2D::Get().commands();
    ASSERT_GE(commands.size(), 4u);
    EXPECT_EQ(commands[0].kind, Kind::Rect);
    EXPECT_EQ(commands[0].rect, Rect(440, 910, 100, 50));
    EXPECT_EQ(commands[0].cornerRadius, 20.0f);

    EXPECT_EQ(commands[1].kind, Kind::Text);
    EXPECT_EQ(commands[1].text, "125");
    EXPECT_EQ(commands[1].origin, vec2(200, 100)) << "upper right corner of its rectangle";
    EXPECT_EQ(commands[1].style.align, TextAlign::Right);
    EXPECT_EQ(commands[1].style.baseline, TextBaseline::Top);
    EXPECT_EQ(commands[1].style.size, 30.0f);

    // The coin is a stack of circles inside its rectangle, the first filling it; the label comes
    // last, at the top.
    Rect coinRect = coin.screenRect();
    EXPECT_EQ(commands[2].rect, coinRect);
    size_t circles = 0;
    // Starts after the panel and the text and stops one short of the end, where the label is.
    for (size_t i = 2; i + 1 < commands.size(); ++i) {
        const Rect& r = commands[i].rect;
        EXPECT_EQ(commands[i].kind, Kind::Rect);
        EXPECT_TRUE(r.x >= coinRect.x && r.y >= coinRect.y && r.x + r.width <= coinRect.x + coinRect.width &&
                    r.y + r.height <= coinRect.y + coinRect.height);
        ++circles;
    }
    EXPECT_GT(circles, 1u);
    EXPECT_EQ(commands.back().text, "FPS: 60");
    // GUI rectangles count y from the top, draw commands from the bottom, so the label's y of 0
    // becomes the screen's height.
    EXPECT_EQ(commands.back().origin, vec2(0, float(Screen::height())));
    GUI::Reset();
}

TEST(UiRenderer, WrapsLongTextAtSpaces) {
    World world;
    float em = 40;
    float word = Draw2D::MeasureText("MERGE", em, true).x;
    std::string wrapped = UiRenderer::Wrap("MERGE TO POWER UP", word * 1.9f, em, true);
    EXPECT_EQ(wrapped, "MERGE TO\nPOWER UP");
    for (size_t start = 0, end; start < wrapped.size(); start = end + 1) {
        // The last line has no newline after it, so the failed search is cut back to the text's
        // length, which also ends the loop.
        end = std::min(wrapped.find('\n', start), wrapped.size());
        EXPECT_LE(Draw2D::MeasureText(wrapped.substr(start, end - start), em, true).x, word * 1.9f);
    }
    EXPECT_EQ(UiRenderer::Wrap("SHORT", 1000, em, true), "SHORT");
    EXPECT_EQ(UiRenderer::Wrap("A\nB", 1000, em, true), "A\nB");
    EXPECT_EQ(UiRenderer::Wrap("LONGWORD", 1, em, true), "LONGWORD") << "one word cannot break";
}
