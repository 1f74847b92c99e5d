// The game flow controller in the real run scene: which level it builds, how a run starts and
// ends (once), what it stores, what it reports and where its buttons lead.
#include "hud/CardReveal.h"
#include "RunSceneFixture.h"

#include "engine/core/Transform.h"
#include "engine/path/SplineFollower.h"
#include "engine/ui/Graphic.h"
#include "obstacles/BlockHolder.h"
#include "obstacles/CrowdHolder.h"
#include "player/PlayerManager.h"
#include "runscene/LevelManager.h"
#include "scenes/RunScene.h"
#include "support/SignalSpy.h"

#include <limits>

namespace runscene_test {
namespace {

using Quarrow::Character::PlayerMain;

// The found pointer is dereferenced without a check, so call this only once a run scene holding a
// PlayerMain is loaded.
PlayerMain& Player(engine::Scene& scene) { return *scene.FindObjectOfType<PlayerMain>(true); }

// The level in play is read back from the store, so the wrap has to be written there and not just
// used for building. Stored kFixtureLevels and kFixtureLevels + 4 both end as 0, 2 stays 2, and -1
// is neither wrapped nor corrected: it stays stored and no level appears.
TEST_F(RunSceneTest, StartWrapsTheStoredLevelPastTheLastOne) {
    struct Case { int stored; int played; bool built; };
    for (auto c : {Case{kFixtureLevels, 0, true}, Case{kFixtureLevels + 4, 0, true}, Case{2, 2, true}, Case{-1, -1, false}}) {
        UserData::CurrentLevel().SetValue(c.stored);
        // The capture has to exist before the scene loads, since the message comes up while the
        // level is being prepared. A new one per case keeps an earlier report from counting.
        engine::LogCapture log;
        LoadRun();
        EXPECT_EQ(UserData::CurrentLevel().Value(), c.played) << "stored " << c.stored;
        // A built level is recognised by its blocks, so levels 0 and 2 of the fixture must each
        // hold at least one.
        const bool built = !scene().FindObjectsOfType<Quarrow::Obstacle::BlockHolder>().empty();
        EXPECT_EQ(built, c.built) << "stored " << c.stored;
        // A bad index is reported and leaves the scene standing.
        EXPECT_EQ(log.Contains("[GameManager] the level is not built"), !c.built) << "stored " << c.stored;
    }
}

TEST_F(RunSceneTest, LoadSpecificLevelReplacesAValidStoredLevelAndStaysStored) {
    UserData::CurrentLevel().SetValue(0);
    // The scene is loaded directly and not through LoadRun, because the override fields must be
    // set after the controller exists but before the step in which it picks its level.
    world->LoadScene(0);
    GameManager::instance->loadSpecificLevel = true;
    GameManager::instance->levelToLoad = 1;
    world->Step();
    EXPECT_EQ(UserData::CurrentLevel().Value(), 1);
    EXPECT_NE(scene().FindObjectOfType<Quarrow::EndGame::Crowd::CrowdHolder>(), nullptr) << "level 1 ends with a crowd";

    // The next run scene, without the override, starts from what it stored.
    LoadRun();
    EXPECT_EQ(UserData::CurrentLevel().Value(), 1);
}

// Each letter of `calls` is one call on the same run, W for Win and L for Lose. With "WL" the
// purse goes from 100 to 110, the level from 0 to 1 and the play count from 1 to 2; the Lose that
// follows adds no coins, raises no signal and sends no event.
TEST_F(RunSceneTest, OnlyTheFirstWinOrLoseOfARunCounts) {
    struct Case { const char* calls; int coins; int level; int played; int loses; ScreenType shown; };
    const Case cases[] = {
        {"WW", 10, 1, 1, 0, ScreenType::win},
        {"WL", 10, 1, 1, 0, ScreenType::win},
        {"LW", 5, 0, 0, 1, ScreenType::lose},
        {"LL", 5, 0, 0, 1, ScreenType::lose},
    };
    for (const Case& c : cases) {
        UserData::CurrentLevel().SetValue(0);
        UserData::TotalPlayed().SetValue(1);
        UserData::Coins().SetValue(100);
        GameManager& flow = LoadRun();
        // Emptied in each case so that the single event expected below can only come from this
        // case's calls.
        ClearOutbox();
        SignalSpy<> loses(GameManager::OnPlayerLose);
        for (const char* call = c.calls; *call; ++call) *call == 'W' ? flow.Win() : flow.Lose();
        world->Step();

        EXPECT_EQ(UserData::Coins().Value(), 100 + c.coins) << c.calls;
        EXPECT_EQ(UserData::CurrentLevel().Value(), c.level) << c.calls;
        EXPECT_EQ(UserData::TotalPlayed().Value(), 1 + c.played) << c.calls;
        EXPECT_EQ(int(loses.count()), c.loses) << c.calls;
        EXPECT_TRUE(Panel(c.shown).isShown()) << c.calls;
        // The opposite panel is checked too, as a late second call could otherwise show its card
        // over the first result.
        EXPECT_FALSE(Panel(c.shown == ScreenType::win ? ScreenType::lose : ScreenType::win).isShown()) << c.calls;
        ASSERT_EQ(Events().size(), 1u) << c.calls;
        EXPECT_EQ(Events()[0]["params"]["result"], c.shown == ScreenType::win ? "win" : "lose") << c.calls;
    }
}

// The handlers record the state at the moment they are called, which pins the order inside Lose:
// the reward is paid first, then the signal goes out while the run still counts as going, and only
// then does the character stop.
TEST_F(RunSceneTest, ALossRaisesTheLoseSignalBeforeTheCharacterStops) {
    UserData::Coins().SetValue(0);
    GameManager& flow = LoadRun();
    PassFade();
    world->TouchDown(vec2(270.0f, 300.0f));
    world->Step(5);
    PlayerMain& player = Player(scene());
    // Without a running character the "running=yes" recorded below could not be told from a run
    // that never began.
    ASSERT_TRUE(player.splineFollower->follow) << "the run has started";

    std::vector<std::string> order;
    // The address of `tag`, together with that of `order`, identifies the subscriptions, so the
    // same pair must be passed to Unsubscribe.
    const int tag = 0;
    GameManager::OnPlayerLose.Subscribe(&order, &tag, [&] {
        order.push_back(std::string("lose signal: ended=") + (flow.gameEnded() ? "yes" : "no") +
                        " running=" + (player.splineFollower->follow ? "yes" : "no") +
                        " coins=" + std::to_string(UserData::Coins().Value()));
    });
    player.OnStopMove.Subscribe(&order, &tag, [&] { order.push_back("stopped"); });
    flow.Lose();
    // The signal is static and outlives this test, while its handler refers to locals, so it has
    // to be taken off before they go out of scope.
    GameManager::OnPlayerLose.Unsubscribe(&order, &tag);
    player.OnStopMove.Unsubscribe(&order, &tag);

    // No step runs between Lose and this check, so both entries were made during the call itself.
    // Comparing the whole list also rules out a second signal or a second stop.
    EXPECT_EQ(order, (std::vector<std::string>{"lose signal: ended=no running=yes coins=5", "stopped"}));
    EXPECT_TRUE(flow.gameEnded());
    EXPECT_FALSE(player.splineFollower->follow);
    auto* manager = player.GetComponent<PlayerManager>();
    EXPECT_FALSE(manager->meshRenderer->transform().parent()->gameObject().activeSelf()) << "the model is hidden";
    EXPECT_EQ(UserData::CurrentLevel().Value(), 0);
    EXPECT_EQ(UserData::TotalPlayed().Value(), 1);
}

// No step is taken between a change and its check, so the label has to follow the stored value at
// once and not on the next frame. The win adds 10 to the 50 set before it.
TEST_F(RunSceneTest, TheCoinLabelShowsTheStoredCoinsAndFollowsEveryChange) {
    UserData::Coins().SetValue(42);
    GameManager& flow = LoadRun();
    ASSERT_TRUE(flow.coinText);
    EXPECT_EQ(flow.coinText->text, "42");
    UserData::Coins().SetValue(50);
    EXPECT_EQ(flow.coinText->text, "50");
    flow.Win();
    EXPECT_EQ(flow.coinText->text, "60");
}

// The rule that only the first result counts does not cover quitting: the leave report follows the
// win report. Progress is 0 because no touch has set the character going.
TEST_F(RunSceneTest, QuittingReportsALeaveWhateverTheRunDid) {
    GameManager& flow = LoadRun();
    flow.Win();
    world->engine().NotifyQuit();
    const auto events = Events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0]["params"]["result"], "win");
    EXPECT_EQ(events[1]["event"], "level_finish");
    EXPECT_EQ(events[1]["params"]["result"], "leave");
    EXPECT_EQ(events[1]["params"]["progress"], 0.0);
}

TEST_F(RunSceneTest, ASecondControllerRemovesItselfAndTheFirstStays) {
    GameManager& first = LoadRun();
    // Counted before the copy is added, so an equal count at the end shows that the copy placed no
    // blocks of its own.
    const size_t placed = scene().FindObjectsOfType<Quarrow::Obstacle::BlockHolder>().size();

    auto& other = engine::GameObject::Create("Managers (copy)");
    other.AddComponent<Quarrow::Managers::LevelManager>();
    auto& second = other.AddComponent<GameManager>();
    // The Ref turns false when its object is destroyed, whereas the plain references `other` and
    // `second` must not be used after the steps below.
    engine::Ref<engine::GameObject> otherRef(other);
    EXPECT_EQ(GameManager::instance.get(), &first);
    (void)second;
    world->Step(2);
    EXPECT_FALSE(otherRef) << "the copy's object is destroyed";
    EXPECT_EQ(GameManager::instance.get(), &first);
    EXPECT_EQ(scene().FindObjectsOfType<Quarrow::Obstacle::BlockHolder>().size(), placed) << "the level is built once";
}

// SecondPhase does not look at whether the run has ended and does not remember earlier calls, so
// two calls after a win give two signals. A caller that wants one announcement must call it once.
TEST_F(RunSceneTest, SecondPhaseRaisesTheRoadEndEveryTimeEvenAfterTheRunEnded) {
    GameManager& flow = LoadRun();
    SignalSpy<> raised(GameManager::OnPlayerEndRoadReached);
    flow.Win();
    flow.SecondPhase();
    flow.SecondPhase();
    EXPECT_EQ(raised.count(), 2u);
}

TEST_F(RunSceneTest, TheResultButtonsPlayAgainOrOpenTheUpgradeScene) {
    struct Case { bool win; const char* button; int scene; int level; };
    // Next and retry both reload scene 0 and differ in the stored level: 1 after the win, still 0
    // after the loss. The upgrade button leads to scene 1, where the level is not checked.
    for (auto c : {Case{true, Quarrow::Scenes::kNextButtonName, 0, 1}, Case{false, Quarrow::Scenes::kRetryButtonName, 0, 0},
                   Case{true, Quarrow::Scenes::kUpgradeButtonName, 1, 1}}) {
        UserData::CurrentLevel().SetValue(0);
        GameManager& flow = LoadRun();
        PassFade();
        c.win ? flow.Win() : flow.Lose();
        world->Step(2);
        const ScreenType panel = c.win ? ScreenType::win : ScreenType::lose;
        ASSERT_TRUE(Panel(panel).isShown());
        // The card comes on at once for a win, after a beat for a loss, and takes taps once there.
        auto* reveal = Panel(panel).GetComponentInChildren<Quarrow::Hud::CardReveal>();
        ASSERT_NE(reveal, nullptr);
        // Half a second in, the win card is there and the loss card is not; 0.7 seconds later both
        // must be. A longer delay on the loss card would make the tap below come too early.
        world->StepSeconds(0.5f);
        EXPECT_EQ(reveal->Revealed(), c.win) << c.button;
        world->StepSeconds(0.7f);
        ASSERT_TRUE(reveal->Revealed()) << c.button;
        // Taken before the tap, because `flow` dangles once the scene is replaced; the Ref can
        // still be asked afterwards.
        engine::Ref<GameManager> old(flow);
        Tap(Centre(ButtonOn(panel, c.button)));
        world->Step();
        EXPECT_EQ(scene().buildIndex(), c.scene) << c.button;
        EXPECT_FALSE(old) << c.button << ": the old scene is gone";
        if (c.scene == 0) {
            ASSERT_TRUE(GameManager::instance) << c.button;
            EXPECT_EQ(UserData::CurrentLevel().Value(), c.level) << c.button;
        }
    }
}

TEST_F(RunSceneTest, TheCharacterStopsAtTheFinishLineAndTheRoadEndIsAnnouncedOnce) {
    UserData::CurrentLevel().SetValue(2);   // 30 units of road
    LoadRun();
    SignalSpy<> raised(GameManager::OnPlayerEndRoadReached);
    PassFade();
    world->TouchDown(vec2(270.0f, 300.0f));
    PlayerMain& player = Player(scene());
    // The limit of 600 steps makes a character that never arrives fail the test instead of hanging
    // it.
    ASSERT_TRUE(world->StepUntil([&] { return raised.count() > 0; }, 60 * 10));
    // The extra steps give a repeated announcement time to show up while the character stands at
    // the line.
    world->Step(30);
    EXPECT_EQ(raised.count(), 1u);
    EXPECT_FALSE(player.splineFollower->follow);
    EXPECT_NEAR(player.transform().position().z, 30.0f - 12.0f, 1e-3f) << "short of the boss at the road's end";
}

// A purse or a play count at the top of the range stays there instead of wrapping negative.
TEST_F(RunSceneTest, RewardsStopAtTheLargestCount) {
    for (bool win : {true, false}) {
        // Three below the limit, so both rewards pass it: a win's 10 by seven and a loss's 5 by
        // two. The play count already stands at the limit, where one more would overflow.
        UserData::Coins().SetValue(std::numeric_limits<int32_t>::max() - 3);
        UserData::TotalPlayed().SetValue(std::numeric_limits<int32_t>::max());
        GameManager& flow = LoadRun();
        win ? flow.Win() : flow.Lose();
        EXPECT_EQ(UserData::Coins().Value(), std::numeric_limits<int32_t>::max()) << (win ? "win" : "loss");
        EXPECT_EQ(UserData::TotalPlayed().Value(), std::numeric_limits<int32_t>::max());
    }
}

}
}
