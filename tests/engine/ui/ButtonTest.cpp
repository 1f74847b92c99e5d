/*
 * Checks which touches a Button takes, which ones the game still sees, and how the button is drawn
 * in its different states. ButtonScene builds a world with one button and a component that reads
 * Input as a game would; the tests feed touches into the World and step it. Clicks arrive through
 * onClick, while the game's counters show whether the interface kept the touch for itself. Both
 * are compared, since a missed click does not tell who got the touch.
 */
#include "engine/core/World.h"
#include "engine/input/Input.h"
#include "engine/ui/detail/UiDraw.h"
#include "engine/ui/Ui.h"

#include <gtest/gtest.h>

using namespace engine;

namespace {

// Stands for the game's touch reader: counts what the game gets to see.
class GameTouches final : public Component {
public:
    // `began` counts touches that start, `frames` counts updates with at least one touch present,
    // and `pointerDowns` counts presses seen through the mouse calls. All three have to stay at 0
    // for a touch the interface took.
    int began = 0, frames = 0, pointerDowns = 0;
    void Update() override {
        for (const Touch& t : Input::touches())
            if (t.phase == TouchPhase::Began) ++began;
        if (Input::touchCount() > 0) ++frames;
        if (Input::GetMouseButtonDown(0)) ++pointerDowns;
    }
};

// The member order matters: members are initialised as declared, so the World exists before the
// objects made in it, and the canvas before the button that is its child.
struct ButtonScene {
    World world;
    GameTouches& game = GameObject::Create("Game").AddComponent<GameTouches>();
    Canvas& canvas = ui::CreateCanvas("Canvas");
    Button& button = ui::CreateButton("Play", canvas.transform(), Color::Hex(0x33AA55), "PLAY");
    int clicks = 0;
    // The button covers screen pixels 170..370 x 430..530.
    static constexpr vec2 kOn{270, 480};
    static constexpr vec2 kOff{270, 100};

    ButtonScene() {
        button.GetComponent<RectTransform>()->sizeDelta = {400, 200};
        button.onClick.AddListener([this] { ++clicks; });
    }
    // Presses at one point and lifts at another with no move in between. The steps after the press
    // let it be handled before the release comes, and the last two let the release and its click
    // go through.
    void Tap(vec2 down, vec2 up, int holdFrames = 2) {
        world.TouchDown(down);
        world.Step(holdFrames);
        world.TouchUp(up);
        world.Step(2);
    }
};

}  // namespace

TEST(Button, TapCallsItAndTheGameDoesNotSeeTheTouch) {
    ButtonScene s;
    s.Tap(ButtonScene::kOn, ButtonScene::kOn);
    EXPECT_EQ(s.clicks, 1);
    EXPECT_EQ(s.game.began, 0);
    EXPECT_EQ(s.game.frames, 0);
    EXPECT_EQ(s.game.pointerDowns, 0);

    // Down and up within one frame is a tap too; off the button the game gets the touch.
    s.world.TouchDown(ButtonScene::kOn);
    // No step comes between down and up, so both reach the same frame.
    s.world.TouchUp(ButtonScene::kOn);
    s.world.Step(2);
    EXPECT_EQ(s.clicks, 2);
    s.Tap(ButtonScene::kOff, ButtonScene::kOff);
    EXPECT_EQ(s.clicks, 2);
    EXPECT_EQ(s.game.began, 1);
    EXPECT_EQ(s.game.pointerDowns, 1);
}

TEST(Button, ReleaseAwayFromTheButtonDoesNotClickButTheFingerStaysTaken) {
    ButtonScene s;
    s.world.TouchDown(ButtonScene::kOn);
    s.world.Step();
    EXPECT_TRUE(s.button.isPressed());
    // The press started on the button, so the finger belongs to the interface until it lifts, even
    // over the game area.
    s.world.TouchMove(ButtonScene::kOff);   // slides off onto the game area
    s.world.Step(3);
    s.world.TouchUp(ButtonScene::kOff);
    s.world.Step();
    EXPECT_EQ(s.clicks, 0);
    EXPECT_FALSE(s.button.isPressed());
    EXPECT_EQ(s.game.frames, 0);

    // A touch that began on the game area and lifts over the button is the game's.
    s.Tap(ButtonScene::kOff, ButtonScene::kOn);
    EXPECT_EQ(s.clicks, 0);
    // The one touch counted is this second one; the first, which slid off the button, never
    // reached the game.
    EXPECT_EQ(s.game.began, 1);
}

TEST(Button, SwitchedOffOrCoveredButtonsTakeNoTap) {
    struct Case {
        const char* what;
        std::function<void(ButtonScene&)> arrange;
        int clicks;
        int gameBegan;
    };
    // The last two numbers are the expected clicks and touches seen by the game. A button that is
    // not interactable still swallows the touch (0, 0). A hidden one, or one under a plain image,
    // gets no click and the game receives the touch (0, 1). A cover that ignores raycasts leaves
    // the button working (1, 0).
    const Case cases[] = {
        {"not interactable", [](ButtonScene& s) { s.button.interactable = false; }, 0, 0},
        {"group not interactable",
         [](ButtonScene& s) { s.canvas.gameObject().AddComponent<CanvasGroup>().interactable = false; }, 0, 0},
        {"panel hidden", [](ButtonScene& s) { s.button.gameObject().SetActive(false); }, 0, 1},
        {"covered by a later image", [](ButtonScene& s) { ui::CreatePanel("Cover", s.canvas.transform()).gameObject().AddComponent<Image>(); }, 0, 1},
        {"covered by a higher canvas",
         [](ButtonScene&) {
             Canvas& fade = ui::CreateCanvas("Fade", 10);
             ui::CreatePanel("Black", fade.transform()).gameObject().AddComponent<Image>().color = Color::Black();
         }, 0, 1},
        {"cover that lets taps through",
         [](ButtonScene& s) {
             RectTransform& cover = ui::CreatePanel("Cover", s.canvas.transform());
             cover.gameObject().AddComponent<Image>();
             cover.gameObject().AddComponent<CanvasGroup>().blocksRaycasts = false;
         }, 1, 0},
        {"cover that is no raycast target",
         [](ButtonScene& s) { ui::CreatePanel("Cover", s.canvas.transform()).gameObject().AddComponent<Image>().raycastTarget = false; }, 1, 0},
        {"cover destroyed",
         [](ButtonScene& s) {
             Image& cover = ui::CreatePanel("Cover", s.canvas.transform()).gameObject().AddComponent<Image>();
             Object::Destroy(cover.gameObject());
             // Lets the destruction take effect before the tap, so the cover no longer counts as
             // lying over the button.
             s.world.Step();
         }, 1, 0},
    };
    for (const Case& c : cases) {
        // A fresh scene for each case keeps one arrangement and its counters out of the next.
        ButtonScene s;
        c.arrange(s);
        s.Tap(ButtonScene::kOn, ButtonScene::kOn);
        EXPECT_EQ(s.clicks, c.clicks) << c.what;
        EXPECT_EQ(s.game.began, c.gameBegan) << c.what;
    }
}

TEST(Button, TintsItsImageWhilePressedAndWhenSwitchedOff) {
    ButtonScene s;
    Image& image = *s.button.GetComponent<Image>();
    // Reads the colour from a newly built draw list, because the tint is applied there and not
    // stored in the image. An image missing from the list gives a clear colour.
    auto drawnColour = [&] {
        for (const UiDrawItem& item : BuildUiDrawList())
            if (item.source == &image) return item.color;
        return Color::Clear();
    };
    Color base = image.color;
    EXPECT_EQ(drawnColour(), base);
    s.world.TouchDown(ButtonScene::kOn);
    s.world.Step();
    EXPECT_NEAR(drawnColour().g, base.g * s.button.pressedColor.g, 1e-5f);
    s.world.TouchUp(ButtonScene::kOn);
    s.world.Step();
    EXPECT_EQ(drawnColour(), base);
    s.button.interactable = false;
    // No step is needed after the switch: building the list again already picks up the disabled
    // tint.
    EXPECT_NEAR(drawnColour().a, s.button.disabledColor.a, 1e-5f);
    EXPECT_EQ(image.color, base) << "the game's own colour is left alone";
}

TEST(Button, ClickMayDestroyTheButtonAndLoadsNoStaleState) {
    ButtonScene s;
    // Runs as part of the click and destroys the canvas with the button below it. From here on the
    // test reads the scene's own counter and the game object, not the button.
    s.button.onClick.AddListener([&] { Object::Destroy(s.canvas.gameObject()); });
    s.Tap(ButtonScene::kOn, ButtonScene::kOn);
    EXPECT_EQ(s.clicks, 1);
    s.Tap(ButtonScene::kOn, ButtonScene::kOn);
    EXPECT_EQ(s.clicks, 1);
    EXPECT_EQ(s.game.began, 1) << "with the interface gone the game gets the touch";
}
