/*
 * Checks immediate-mode labels: those issued from OnGUI are gathered during a step and replaced in
 * the next, and their rectangles are converted for the draw list. GUI keeps its state in statics
 * shared between worlds, so the tests reset it before and after.
 */
#include "engine/core/Screen.h"
#include "engine/core/World.h"
#include "engine/ui/GUI.h"
#include "engine/ui/detail/UiDraw.h"

#include <gtest/gtest.h>

#include <string>

using namespace engine;

namespace {
class FpsReadout final : public Component {
public:
    Color colour = Color::Hex(0xFFEE00);
    int fontSize = 30;
    void OnGUI() override {
        GUI::color = colour;
        GUI::skin().label.fontSize = fontSize;
        GUILayout::Label("FPS: 33");
        GUILayout::Label("second line");
    }
};
}  // namespace

TEST(GUI, LabelsFromOnGUIAreCollectedForTheirFrameOnly) {
    World world;
    GUI::Reset();
    auto& readout = GameObject::Create("FPS").AddComponent<FpsReadout>();
    world.Step();
    const auto& labels = GUI::frameLabels();
    ASSERT_EQ(labels.size(), 2u);
    EXPECT_EQ(labels[0].text, "FPS: 33");
    EXPECT_EQ(labels[0].color, readout.colour);
    EXPECT_EQ(labels[0].fontSize, 30);
    EXPECT_LT(labels[0].rect.y, labels[1].rect.y) << "automatic layout stacks downwards";
    // The second label may start no higher than the first one's bottom edge, so the two do not
    // overlap.
    EXPECT_GE(labels[1].rect.y, labels[0].rect.y + labels[0].rect.height);

    world.Step();
    EXPECT_EQ(GUI::frameLabels().size(), 2u) << "a new frame starts a new list";
    readout.gameObject().SetActive(false);
    world.Step();
    EXPECT_TRUE(GUI::frameLabels().empty());
    GUI::Reset();
}

TEST(GUI, RectanglesCountFromTheTopLeft) {
    World world;
    GUI::Reset();
    GUI::Label({10, 20, 200, 40}, "top left");
    auto items = BuildUiDrawList();
    ASSERT_EQ(items.size(), 1u);
    // GUI counts y downwards from the top while the draw list counts up from the bottom. The
    // label's lower edge is 20 + 40 = 60 below the top, hence height - 60.
    EXPECT_EQ(items[0].rect, Rect(10, float(Screen::height()) - 60, 200, 40));
    EXPECT_EQ(items[0].fontSize, float(GUI::kDefaultFontSize));
    GUI::Reset();
}
