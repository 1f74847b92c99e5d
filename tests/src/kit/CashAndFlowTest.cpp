// Cash, the older result screens and labels, the reward multiplier, and the scene flow of the
// legacy save.
#include "KitFixture.h"

#include "kit/CashManager.h"
#include "kit/GameLoader.h"
#include "kit/MultiplyButton.h"
#include "kit/SceneManagement.h"
#include "kit/UIManager.h"
#include "runscene/GameManager.h"

#include "engine/core/PlayerPrefs.h"
#include "engine/ui/Ui.h"

namespace kit_test {
namespace {

using CashTest = KitTest;

TEST_F(CashTest, CashStartsFromTheSaveRecordAndSurvivesARestart) {
    // Stored before the first call to Instance, since the manager takes its starting cash from the
    // record.
    PutRecord({777, false, 3, 2});
    CashManager& cash = CashManager::Instance();
    EXPECT_EQ(cash.Cash(), 777);
    cash.AddCash(23);
    cash.SpendCash(1000);   // no check: the total may go below zero
    // 777 + 23 - 1000 = -200. The next two checks show the total already in the save data in
    // memory while the stored record still holds 777.
    EXPECT_EQ(cash.Cash(), -200);
    EXPECT_EQ(SaveSystem::Instance().Data().cash, -200);
    EXPECT_EQ(StoredRecord().cash, 777) << "the file changes only at the next save";
    SaveSystem::Instance().SaveGame();

    Restart();
    // The negative total comes back as it was, neither reset nor raised to zero.
    EXPECT_EQ(CashManager::Instance().Cash(), -200);
    // No manager was placed in the scene, so Instance made this one along with its object.
    EXPECT_EQ(CashManager::Instance().gameObject().name, "CashManager");
}

TEST_F(CashTest, AfterASceneChangeInstanceMakesANewManagerFromTheSavedRecord) {
    auto& placed = engine::GameObject::Create("Placed").AddComponent<CashManager>();
    // A manager already in the scene is used, and no second one is made.
    EXPECT_EQ(&CashManager::Instance(), &placed);
    placed.AddCash(50);
    SaveSystem::Instance().SaveGame();
    placed.AddCash(1);   // not saved: it stays behind with the old scene
    // The change has happened only after the Step below. From then on placed refers to an object
    // of the old scene and must not be used.
    engine::SceneManager::LoadScene(2);
    Step();
    CashManager& made = CashManager::Instance();
    // Compares names rather than addresses, because the old object is gone and its memory could be
    // reused.
    EXPECT_NE(made.gameObject().name, "Placed");
    // 400 at the start plus the 50 that was saved. The 1 added after the save would have made it
    // 451.
    EXPECT_EQ(made.Cash(), 450);
}

TEST_F(CashTest, LevelCashAddsUpApartFromCash) {
    CashManager& cash = CashManager::Instance();
    cash.AddLevelCash(7);
    cash.AddLevelCash(5);
    EXPECT_EQ(cash.LevelCash, 12);
    EXPECT_EQ(cash.Cash(), 400);
}

class LegacyScreensTest : public KitTest {
protected:
    // A UIManager on a canvas, with its screens and labels.
    struct Screens {
        // Plain pointers into the scene, which owns the objects. They dangle once an object is
        // destroyed, so a test that expects this keeps an engine::Ref instead.
        UIManager* ui = nullptr;
        engine::GameObject* win = nullptr;
        engine::GameObject* lose = nullptr;
        engine::Text* cash = nullptr;
        engine::Text* level = nullptr;
    };

    Screens Build(const std::string& name = "Canvas") {
        engine::Canvas& canvas = engine::ui::CreateCanvas(name);
        Screens s;
        s.win = &engine::ui::CreatePanel("Win", canvas.transform()).gameObject();
        s.lose = &engine::ui::CreatePanel("Lose", canvas.transform()).gameObject();
        // Both screens start hidden, so a test can tell that a call has shown them.
        s.win->SetActive(false);
        s.lose->SetActive(false);
        s.cash = &engine::ui::CreateText("Cash", canvas.transform(), "");
        s.level = &engine::ui::CreateText("Level", canvas.transform(), "");
        // Its fields are set before it wakes, as a scene sets them.
        world->scene().SuspendAwake();
        s.ui = &canvas.gameObject().AddComponent<UIManager>();
        s.ui->winScreen = *s.win;
        s.ui->looseScreen = *s.lose;
        s.ui->cashText = s.cash;
        s.ui->levelText = s.level;
        // The held-back wake-up runs here, with all fields set. The level label is already filled
        // in when Build returns, with no Step needed.
        world->scene().ResumeAwake();
        return s;
    }
};

TEST_F(LegacyScreensTest, TheFirstManagerIsInUseAndALaterOneRemovesItself) {
    PutRecord({400, false, 9, 1});
    Screens first = Build();
    EXPECT_EQ(UIManager::instance.get(), first.ui);
    EXPECT_EQ(first.level->text, "Level 9");
    EXPECT_EQ(first.ui->ReferenceResolution(), vec2(1080.0f, 1920.0f));
    Screens second = Build("Second");
    // A Ref turns false when its object is destroyed, which the raw pointer in second could not
    // show.
    engine::Ref<UIManager> later = *second.ui;
    EXPECT_EQ(second.level->text, "Level 9") << "its level label is set all the same";
    // The surplus manager is still there after Build and is gone only after this step.
    Step();
    EXPECT_FALSE(later);
    EXPECT_EQ(UIManager::instance.get(), first.ui);
}

TEST_F(LegacyScreensTest, CashChangesShowOnTheLabelInUse) {
    Screens s = Build();
    CashManager::Instance().AddCash(100);
    // 400 + 100 = 500, and the 450 spent next leaves 50. The label follows at once, without a
    // Step.
    EXPECT_EQ(s.cash->text, "500");
    CashManager::Instance().SpendCash(450);
    EXPECT_EQ(s.cash->text, "50");
}

TEST_F(LegacyScreensTest, ShowWinScreenTwiceShowsItOnceAfterItsDelay) {
    Screens s = Build();
    engine::LogCapture log;
    s.ui->ShowWinScreen(2.0f);
    // The first request is still waiting, so this one only logs. It neither queues a second
    // showing nor restarts the delay.
    s.ui->ShowWinScreen(2.0f);
    EXPECT_EQ(log.Texts(), std::vector<std::string>{"It's already called"});
    // 1.9 seconds fall just short of the delay of 2. The 0.2 that follow bring the total to 2.1
    // and pass it.
    world->StepSeconds(1.9f);
    EXPECT_FALSE(s.win->activeSelf());
    world->StepSeconds(0.2f);
    EXPECT_TRUE(s.win->activeSelf());
    EXPECT_FALSE(s.ui->winScreenInQueue);
    // Now the screen is already up, which is a different refusal with its own message, and nothing
    // may be left in the queue.
    s.ui->ShowWinScreen(2.0f);
    EXPECT_TRUE(log.Contains("Win screen enabled already!"));
    EXPECT_FALSE(s.ui->winScreenInQueue);
}

TEST_F(LegacyScreensTest, TheLoseScreenWaitsItsDelayAndContinueHidesItAndRestoresTime) {
    Screens s = Build();
    engine::LogCapture log;
    s.ui->ShowLooseScreenWithDelay(0.5f);
    s.ui->ShowLooseScreenWithDelay(0.5f);
    EXPECT_TRUE(log.Contains("It's already called"));
    world->StepSeconds(0.6f);
    EXPECT_TRUE(s.lose->activeSelf());
    // Time is stopped by hand, as in a paused game, so that the return to 1 can be seen.
    engine::Time::SetTimeScale(0.0f);
    s.ui->ContinueGame();
    EXPECT_FALSE(s.lose->activeSelf());
    EXPECT_EQ(engine::Time::timeScale(), 1.0f);
    // Without the lose screen shown, continuing changes nothing.
    engine::Time::SetTimeScale(0.5f);
    // The lose screen is hidden by now, so a time scale set elsewhere, here 0.5, must survive the
    // call.
    s.ui->ContinueGame();
    EXPECT_EQ(engine::Time::timeScale(), 0.5f);
}

TEST_F(LegacyScreensTest, HidingAMissingInfinityTutorWarns) {
    Screens s = Build();
    engine::LogCapture log;
    // With no tutor assigned the call must log and return rather than use the empty reference.
    s.ui->HideInfinityTutor();
    EXPECT_TRUE(log.Contains("There is no Infinity Tutor!"));
    auto& tutor = engine::GameObject::Create("Tutor");
    s.ui->infinityTutor = tutor;
    s.ui->HideInfinityTutor();
    EXPECT_FALSE(tutor.activeSelf());
}

TEST_F(LegacyScreensTest, MultiplyButtonPaysTheLevelRewardWhenShownAndTheMultipliedOneWhenPressed) {
    using Quarrow::Managers::GameManager;
    // These are static and outlive the test, so they are put back at the end. Keep to EXPECT in
    // between: a failed ASSERT would return early and leak 20 and 3 into later tests.
    const int reward = GameManager::DefaultReward, multiplier = GameManager::RewardMultiplier;
    GameManager::DefaultReward = 20;
    GameManager::RewardMultiplier = 3;
    CashManager& cash = CashManager::Instance();
    cash.AddLevelCash(30);

    Screens s = Build();
    auto& x = engine::ui::CreateText("x", s.win->transform(), "");
    auto& multiplied = engine::ui::CreateText("multiplied", s.win->transform(), "");
    auto& level = engine::ui::CreateText("level", s.win->transform(), "");
    // Added while its screen is inactive, so its fields can be filled in before it runs for the
    // first time.
    auto& button = s.win->AddComponent<MultiplyButton>();
    button.multipierText = x;
    button.multipliedCashText = multiplied;
    button.levelCashText = level;
    EXPECT_EQ(cash.Cash(), 400) << "nothing is paid while the win screen is hidden";

    // Showing the screen pays at once. The reward of 20 plus the level cash of 30 gives 50, times
    // 3 gives 150, and cash goes from 400 to 450.
    s.win->SetActive(true);
    EXPECT_EQ(x.text, "x3");
    EXPECT_EQ(multiplied.text, "150");
    EXPECT_EQ(level.text, "50");
    EXPECT_EQ(cash.Cash(), 450);
    button.AddMultipiedCash();
    // The press adds the full 150 on top of the 50 already paid, so 450 becomes 600.
    EXPECT_EQ(cash.Cash(), 600);
    GameManager::DefaultReward = reward;
    GameManager::RewardMultiplier = multiplier;
}

// ---- scene flow

using SceneFlowTest = KitTest;

TEST_F(SceneFlowTest, GoToNextLevelStoresTheNextSceneAndGoesThereOrToTheMainMenu) {
    struct Case {
        int from;
        bool toMainMenu;
        int stored;   // the next scene, wrapped to cycleFromSceneIndex after the last one
        int loaded;
    };
    // Scene 3 is the last, so its successor wraps to 1. Going to the main menu changes only the
    // scene loaded: the next level is stored all the same, ready for the next play.
    for (const Case c : {Case{1, false, 2, 2}, Case{3, false, 1, 1}, Case{1, true, 2, 0}, Case{3, true, 1, 0}}) {
        // Starts each case afresh, so that the stored scene and level number of the previous one
        // do not count.
        Restart();
        world->LoadScene(c.from);
        auto& flow = engine::GameObject::Create("Flow").AddComponent<SceneManagement>();
        flow.returnToMainMenuAfterLevelFinished = c.toMainMenu;
        Step();
        const int number = SaveSystem::Instance().Data().actualLevelNumber;
        engine::Time::SetTimeScale(0.0f);
        flow.GoToNextLevel();
        EXPECT_EQ(engine::Time::timeScale(), 1.0f);
        // The default of -1 is no scene index, so a key that was never written cannot pass.
        EXPECT_EQ(engine::PlayerPrefs::GetInt("CurLevel", -1), c.stored) << "from " << c.from;
        EXPECT_EQ(SaveSystem::Instance().Data().lastLevelIndex, c.stored) << "from " << c.from;
        // The level number grows by one even when the scene index wraps from 3 back to 1, so the
        // two must not be derived from each other.
        EXPECT_EQ(SaveSystem::Instance().Data().actualLevelNumber, number + 1);
        Step();
        EXPECT_EQ(ActiveScene(), c.loaded) << "from " << c.from << (c.toMainMenu ? " to the main menu" : "");
    }
}

TEST_F(SceneFlowTest, PlayAndRestartLoadTheSavedSceneAndTheCallbackTheMainMenu) {
    PutRecord({400, false, 1, 2});
    world->LoadScene(1);
    auto& flow = engine::GameObject::Create("Flow").AddComponent<SceneManagement>();
    Step();
    // Read from the record, not from the active scene, which is 1 here.
    EXPECT_EQ(flow.lastLevelIndex, 2);
    flow.StartPlay();
    Step();
    EXPECT_EQ(ActiveScene(), 2);

    // The first Flow went away with its scene, so each part of this test needs a new one.
    auto& again = engine::GameObject::Create("Flow").AddComponent<SceneManagement>();
    Step();
    engine::Time::SetTimeScale(0.0f);
    again.RestartScene();
    EXPECT_EQ(engine::Time::timeScale(), 1.0f);
    Step();
    EXPECT_EQ(ActiveScene(), 2);

    auto& menu = engine::GameObject::Create("Flow").AddComponent<SceneManagement>();
    // Despite its name it goes to scene 0, not to the next level.
    menu.nextLevelIntCallback();
    Step();
    EXPECT_EQ(ActiveScene(), 0);
}

TEST_F(SceneFlowTest, GameLoaderStartsAFreshGameAtSceneOneThenResumesTheSavedScene) {
    world->LoadScene(0);
    engine::GameObject::Create("Loader").AddComponent<GameLoader>();
    Step(2);
    EXPECT_EQ(ActiveScene(), 1);
    // No record was put in place, so this one was written on the way to scene 1, with newGame
    // already off.
    EXPECT_EQ(StoredRecord(), (SaveData{400, false, 1, 1}));

    // Later the player got to scene 3, and the record was saved.
    SaveSystem::Instance().data.lastLevelIndex = 3;
    SaveSystem::Instance().SaveGame();
    // Saving has to come before this, because only the stored record carries scene 3 across the
    // restart.
    Restart();
    world->LoadScene(0);
    engine::GameObject::Create("Loader").AddComponent<GameLoader>();
    Step(2);
    EXPECT_EQ(ActiveScene(), 3);
    EXPECT_FALSE(StoredRecord().newGame);
}

}
}
