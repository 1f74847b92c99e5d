// The panels, their manager and the opening fade: on a small canvas of their own, and in the
// order the real run scene goes through them.
#include "RunSceneFixture.h"

#include "engine/ui/Ui.h"
#include "player/PlayerController.h"
#include "player/UserInput.h"
#include "runscene/CanvasManager.h"
#include "runscene/FadeScreen.h"
#include "scenes/PlayerTemplates.h"

namespace {

using engine::GameObject;

// A bare world without the game installed: these tests build only the canvas and panels they need.
// The raw pointers refer to objects of that world, so they are good only until the canvas is
// destroyed or the world reset.
class ScreensTest : public ::testing::Test {
protected:
    std::unique_ptr<engine::World> world;
    GameObject* canvas = nullptr;
    CanvasManager* manager = nullptr;

    void SetUp() override {
        engine::Log::SetEchoToStderr(false);
        world = std::make_unique<engine::World>();
    }
    void TearDown() override {
        // The world goes first, so whatever its teardown logs stays off stderr; the echo setting
        // is global and has to be back on for later tests.
        world.reset();
        engine::Log::SetEchoToStderr(true);
    }

    // holderActive is the state of the panel's root, separate from its content, which starts
    // hidden in either case. The defaults give an ordinary panel that the manager lists and may
    // hide.
    struct PanelPlan { ScreenType type; bool fixed = false; bool holderActive = true; };

    /// A canvas with one panel per plan, every panel's content hidden, and its manager.
    std::vector<ScreenHolder*> Canvas(std::vector<PanelPlan> plans) {
        canvas = &engine::ui::CreateCanvas("Canvas").gameObject();
        std::vector<ScreenHolder*> holders;
        for (const PanelPlan& plan : plans) {
            auto& root = engine::ui::CreatePanel(std::string("Panel ") + ToString(plan.type), canvas->transform());
            auto& holder = root.gameObject().AddComponent<ScreenHolder>();
            holder.myScreen = plan.type;
            holder.fixedOnScreen = plan.fixed;
            engine::ui::CreatePanel("Content", root.transform()).gameObject().SetActive(false);
            // Switched off before the manager is added, so that an inactive holder is missing from
            // the manager's list.
            root.gameObject().SetActive(plan.holderActive);
            holders.push_back(&holder);
        }
        // Made last, as in the scene: it lists the panels there are when it is created.
        manager = &canvas->AddComponent<CanvasManager>();
        return holders;
    }

    void Step(int frames = 1) { world->Step(frames); }
};

TEST_F(ScreensTest, ShowingAPanelHidesItFirstAndShowsItWhenTheDelayHasPassed) {
    struct Case { float delay; int hiddenFrames; };
    // At 60 frames a second a delay of 0.5 s is 30 frames: still hidden after 29, shown by 31.
    // With no delay nothing is stepped before the second check, and the panel is up within the
    // next two frames.
    for (auto c : {Case{0.0f, 0}, Case{0.5f, 29}}) {
        auto panels = Canvas({{ScreenType::win}, {ScreenType::main}});
        // Shown once beforehand, so that the second call has something to hide.
        manager->ShowScreen(ScreenType::main, 0.0f);
        Step();
        ASSERT_TRUE(panels[1]->isShown());

        manager->ShowScreen(ScreenType::main, c.delay);
        EXPECT_FALSE(panels[1]->isShown()) << "never within the call, delay " << c.delay;
        Step(c.hiddenFrames);
        EXPECT_FALSE(panels[1]->isShown()) << "still waiting, delay " << c.delay;
        Step(2);
        EXPECT_TRUE(panels[1]->isShown()) << "delay " << c.delay;
        EXPECT_FALSE(panels[0]->isShown());
        engine::Object::DestroyImmediate(canvas);
    }
}

TEST_F(ScreensTest, AFixedPanelOnceShownStaysThroughEveryLaterSwitch) {
    auto panels = Canvas({{ScreenType::main, true}, {ScreenType::win}, {ScreenType::lose}});
    manager->ShowScreen(ScreenType::main, 0.0f);
    Step();
    manager->ShowScreen(ScreenType::win, 0.0f);
    // Neither the switch to win nor this direct call takes the fixed panel down; win, which is not
    // fixed, goes at the switch to lose.
    manager->HideScreen(ScreenType::main);
    Step();
    EXPECT_TRUE(panels[0]->isShown());
    EXPECT_TRUE(panels[1]->isShown());
    manager->ShowScreen(ScreenType::lose, 0.0f);
    Step();
    EXPECT_TRUE(panels[0]->isShown());
    EXPECT_FALSE(panels[1]->isShown());
    EXPECT_TRUE(panels[2]->isShown());
}

TEST_F(ScreensTest, WithTwoPanelsOfOneTypeTheFirstIsShownAndBothAreHidden) {
    auto panels = Canvas({{ScreenType::lose}, {ScreenType::lose}, {ScreenType::win}});
    // Shown by hand, since the manager brings up only the first of the two; the switch must still
    // hide this one.
    panels[1]->transform().GetChild(0).gameObject().SetActive(true);
    manager->ShowScreen(ScreenType::lose, 0.0f);
    Step();
    EXPECT_TRUE(panels[0]->isShown());
    EXPECT_FALSE(panels[1]->isShown());
    manager->HideScreen(ScreenType::lose);
    EXPECT_FALSE(panels[0]->isShown());
}

TEST_F(ScreensTest, ALaterSwitchDoesNotCancelAWaitThatIsRunning) {
    auto panels = Canvas({{ScreenType::win}, {ScreenType::lose}});
    manager->ShowScreen(ScreenType::lose, 1.0f);
    Step();
    manager->ShowScreen(ScreenType::win, 0.0f);
    // The wait of 1 s began one frame earlier, so it ends in this stretch. Panels are hidden when
    // ShowScreen is called, not when its delay ends, so lose comes up without taking win away.
    world->StepSeconds(1.1f);
    EXPECT_TRUE(panels[0]->isShown());
    EXPECT_TRUE(panels[1]->isShown());
}

TEST_F(ScreensTest, APanelTypeTheCanvasLacksFailsAfterEveryPanelIsHidden) {
    auto panels = Canvas({{ScreenType::win}, {ScreenType::start, false, false}});
    EXPECT_EQ(manager->screens.size(), 1u) << "a holder inactive when the canvas is made is not listed";
    manager->ShowScreen(ScreenType::win, 0.0f);
    Step();
    // The hiding is done before the lookup fails, so a caller that catches this is left here with
    // no panel shown.
    EXPECT_THROW(manager->ShowScreen(ScreenType::start, 0.0f), std::logic_error);
    EXPECT_FALSE(panels[0]->isShown());
    EXPECT_THROW(manager->HideScreen(ScreenType::main), std::logic_error);
}

TEST_F(ScreensTest, TheStartHintGoesAtTheFirstTouchAndWheneverAFingerIsDown) {
    auto panels = Canvas({{ScreenType::start}});
    for (auto* signal : {&UserInput::OnFirstTouch, &UserInput::OnTouchContinued}) {
        manager->ShowScreen(ScreenType::start, 0.0f);
        Step();
        ASSERT_TRUE(panels[0]->isShown());
        // Raised directly, without a touch; the panel must be gone when Raise returns, with no
        // frame stepped.
        signal->Raise();
        EXPECT_FALSE(panels[0]->isShown());
    }
    // A canvas switched off hears no more touches.
    manager->ShowScreen(ScreenType::start, 0.0f);
    Step();
    manager->SetEnabled(false);
    UserInput::OnTouchContinued.Raise();
    EXPECT_TRUE(panels[0]->isShown());
}

TEST_F(ScreensTest, TheFadeTakesOneSecondThenStartsTheScene) {
    auto panels = Canvas({{ScreenType::start}});
    UserInput& reader = Quarrow::Scenes::BuildTouchReader();
    auto& body = GameObject::Create("Steering");
    auto& steering = body.AddComponent<Quarrow::Character::PlayerController>();
    steering.SetEnabled(false);
    auto& cover = engine::ui::CreateImage("Fade", canvas->transform(), engine::Color(0.3f, 0.6f, 0.9f, 0.2f));
    auto& fade = cover.gameObject().AddComponent<FadeScreen>();
    // These are set before the first step, because the fade starts in it.
    fade._canvasManager = manager;
    fade._userInput = reader;
    fade._playerController = steering;
    // The plain references cover and fade dangle once the object is destroyed; this one turns
    // false instead and can be tested.
    engine::Ref<GameObject> fadeObject(cover.gameObject());

    Step();  // the fade starts, and its first frame goes by
    EXPECT_EQ(cover.color.r + cover.color.g + cover.color.b, 0.0f) << "black whatever was authored";
    EXPECT_NEAR(cover.color.a, 1.0f - 1.0f / 60.0f, 1e-3f) << "from opaque";
    // The fade has then run for 1/60 + 0.5 s, so alpha is about 0.483, inside the 0.05 allowed.
    world->StepSeconds(0.5f);
    EXPECT_NEAR(cover.color.a, 0.5f, 0.05f) << "linear";
    EXPECT_FALSE(reader.gameObject().activeSelf());
    EXPECT_FALSE(steering.enabled());
    EXPECT_FALSE(panels[0]->isShown());

    // This brings the total to about 1.07 s, past the end of the fade.
    world->StepSeconds(0.55f);
    EXPECT_FALSE(fadeObject) << "the cover is gone";
    EXPECT_TRUE(reader.gameObject().activeSelf());
    EXPECT_TRUE(steering.enabled());
    EXPECT_TRUE(panels[0]->isShown());
}

}

namespace runscene_test {
namespace {

TEST_F(RunSceneTest, ThePanelsGoFadeStartMainAndResultWithInputLiveOnlyAfterTheFade) {
    GameManager& flow = LoadRun();
    auto* steering = scene().FindObjectOfType<Quarrow::Character::PlayerController>(true);
    ASSERT_NE(steering, nullptr);
    EXPECT_FALSE(steering->enabled());
    EXPECT_EQ(scene().FindObjectOfType<UserInput>(), nullptr) << "the reader is inactive as authored";

    // A touch under the fade is not read.
    world->TouchDown(vec2(270.0f, 300.0f));
    // With the first frame of LoadRun this touch is over after 12 frames, 0.2 s, well inside the
    // fade; it is lifted so that the later one is a fresh touch.
    world->Step(10);
    world->TouchUp(vec2(270.0f, 300.0f));
    world->Step();
    EXPECT_FALSE(flow.IsGameStarted());

    PassFade();
    EXPECT_TRUE(Panel(ScreenType::start).isShown());
    EXPECT_TRUE(steering->enabled());
    EXPECT_NE(scene().FindObjectOfType<UserInput>(), nullptr);
    // This search takes in inactive objects, so null means the fade is destroyed and not just
    // switched off.
    EXPECT_EQ(scene().FindObjectOfType<FadeScreen>(true), nullptr);

    world->TouchDown(vec2(270.0f, 300.0f));
    world->Step(2);
    EXPECT_TRUE(flow.IsGameStarted());
    EXPECT_FALSE(Panel(ScreenType::start).isShown());
    EXPECT_TRUE(Panel(ScreenType::main).isShown());

    // Called directly, so no level has to be played to its end.
    flow.Win();
    world->Step();
    EXPECT_TRUE(Panel(ScreenType::win).isShown());
    EXPECT_TRUE(Panel(ScreenType::main).isShown()) << "the in-run panel is fixed: coins and level stay in view";
}

}
}
