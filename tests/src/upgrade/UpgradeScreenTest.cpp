/*
 * Drives the upgrade scene in a headless world and checks buying, the preview guns, the tutorial
 * hand, the gun card, the pause panel and the way out to the run scene. A test first puts coins,
 * grid and flags into the user data, because the scene takes them up in Load; it then steps the
 * world and reads the outcome from the components. Tests that rebuild the scene for each row of a
 * table call SetUp and TearDown themselves, so no case sees the coins or grid of the one before.
 * The grid has 15 cells, and its last five, 10 to 14, are the main row that fires.
 */
#include "runscene/PauseMenu.h"
#include "scenes/RunScene.h"
#include "upgrade/GunReadout.h"
#include "engine/ui/Graphic.h"
#include "UpgradeFixture.h"

#include "upgrade/PreviewBulletHolder.h"

#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/ui/Button.h"
#include "engine/ui/Graphic.h"

#include <algorithm>

#include <set>

namespace upgrade_test {
namespace {

using Quarrow::MetaUpgrade::MetaTutorial;

// With a block in each of the 15 cells, a purchase finds no empty cell for its new block.
Values Full(int value) { return Values(15, value); }

// The preview shots in flight, oldest first.
std::vector<engine::Shot> Bullets() {
    // live() hands out slot numbers, so each is turned into a shot handle; a live slot whose shot
    // is not flying is left out.
    const engine::ShotPool& pool = engine::ShotPool::Active();
    std::vector<engine::Shot> out;
    for (uint32_t slot : pool.live())
        if (pool.Flying(pool.ShotAt(slot))) out.push_back(pool.ShotAt(slot));
    return out;
}

}

TEST_F(UpgradeTest, BuyingAtExactlyThePriceSucceedsAndOneCoinLessDoesNot) {
    const int price = Quarrow::Scenes::UpgradeSceneTuning::kUpgradePrice;
    struct Case { int coins; bool bought; engine::Color icon; };
    // The two cases sit on either side of the limit: exactly the price buys and leaves 0 coins,
    // one coin less leaves the coins and the grid as they were.
    for (Case c : {Case{price, true, engine::Color(1, 1, 1, 1)}, Case{price - 1, false, engine::Color(0.5f, 0.5f, 0.5f, 1)}}) {
        // The framework has already run SetUp once for this test. Running it again works because
        // the fixture drops the old world before it makes the next.
        SetUp();
        UserData::Coins().SetValue(c.coins);
        Load();
        EXPECT_EQ(screen().upgradePrice, price);
        EXPECT_EQ(screen().iconBuy->color, c.icon) << c.coins << " coins";
        EXPECT_EQ(screen().coinText->text, std::to_string(c.coins));
        screen().Buy();
        world->Step();
        EXPECT_EQ(UserData::Coins().Value(), c.bought ? 0 : c.coins);
        EXPECT_EQ(screen().coinText->text, std::to_string(c.bought ? 0 : c.coins)) << "the label follows the coins";
        EXPECT_EQ(BlockCount(), c.bought ? 1 : 0);
        // Grey in both cases: 0 coins after the purchase, or still one short of the price.
        EXPECT_EQ(screen().iconBuy->color, engine::Color(0.5f, 0.5f, 0.5f, 1)) << "nothing left to spend";
        TearDown();
    }
}

TEST_F(UpgradeTest, BuyingOnAFullGridUpgradesATwoOrChargesNothing) {
    const int price = Quarrow::Scenes::UpgradeSceneTuning::kUpgradePrice;
    Values withTwo = Full(16);
    withTwo[9] = 2;
    struct Case { Values before; int coinsAfter; int at9; };
    // The first grid has one 2, in cell 9: the purchase turns it into a 4 and takes one price, 4 -
    // 1 = 3 prices left. The second has only 16s, so nothing can take the bought 2 and all four
    // prices stay.
    for (const Case& c : {Case{withTwo, 3 * price, 4}, Case{Full(16), 4 * price, 16}}) {
        SetUp();
        UserData::Coins().SetValue(4 * price);
        StoreGrid(c.before);
        Load();
        screen().Buy();
        EXPECT_EQ(UserData::Coins().Value(), c.coinsAfter);
        EXPECT_EQ(cell(9).MyObject()->Value(), c.at9);
        TearDown();
    }
}

TEST_F(UpgradeTest, BoughtBlockIsStoredAtOnce) {
    UserData::Coins().SetValue(100);
    Load();
    screen().Buy();
    // Reads the grid back through the preferences while the scene is still open, so a grid that is
    // stored only on leaving would fail here.
    auto stored = Palvane::User::Prefs::UserPrefs::Load<std::shared_ptr<MetaMuzzleCell>>("meta-cells", nullptr);
    ASSERT_TRUE(stored);
    EXPECT_EQ(std::count_if(stored->dataList.begin(), stored->dataList.end(), [](auto& d) { return d.modifier == 2; }), 1)
        << "a paid block survives the process being killed before the scene is left";
}

TEST_F(UpgradeTest, TappingTheButtonsBuysAndPlays) {
    // Play leads to build index 0, so a scene has to be registered there before the button is
    // tapped.
    engine::SceneManager::Register(0, "Run", [] { engine::GameObject::Create("Run"); });
    const int price = Quarrow::Scenes::UpgradeSceneTuning::kUpgradePrice;
    UserData::Coins().SetValue(4 * price);
    Load();
    Tap("Buy");
    EXPECT_EQ(BlockCount(), 1);
    EXPECT_EQ(UserData::Coins().Value(), 3 * price);
    Tap("Play");
    // Only the request to load is checked here; the fade and the change of scene have a test of
    // their own.
    EXPECT_TRUE(screen().pendingLoad());
}

TEST_F(UpgradeTest, PreviewMuzzlesFireAtTheRateOfTheirBlocks) {
    // Main row: 2, 4, empty (flag set), empty (flag cleared), 64.
    StoreGrid(With({{10, 2}, {11, 4}, {14, 64}}));
    StoreFlags({true, true, true, false, true});
    Load();
    EXPECT_TRUE(muzzle(0).canShoot);
    EXPECT_TRUE(muzzle(2).canShoot);
    EXPECT_FALSE(muzzle(3).canShoot) << "flags come from the stored main row";

    // Stopping just short of 4 s keeps shots due at that moment out of the count. With the first
    // shot at 0 s, a 2 fires at 0, 1, 2 and 3 s, which makes 4, and an empty cell at 0 and 2 s,
    // which makes 2.
    std::vector<int> shots = CountShots(234);   // 3.9 s at 60 frames a second
    EXPECT_EQ(shots[0], 4) << "a 2 fires once a second";
    EXPECT_EQ(shots[1], 8) << "a 4 fires every 0.5 s";
    EXPECT_EQ(shots[2], 2) << "an empty main cell with its flag set fires every 2 s";
    EXPECT_EQ(shots[3], 0);
    EXPECT_NEAR(shots[4], 125, 1) << "a 64 fires every 1/32 s, twice in some frames";
}

TEST_F(UpgradeTest, PreviewKeepsItsRateAtAnyFrameRate) {
    // A block of v fires v/2 preview shots a second: ten seconds hold 5v of them.
    const std::vector<Values> rows = {With({{10, 2}, {11, 4}, {12, 8}, {13, 16}, {14, 32}}), With({{10, 64}})};
    for (float fps : {30.0f, 60.0f, 120.0f}) {
        for (const Values& row : rows) {
            // Must come before SetUp, which hands the frame time to the new world.
            frameTime = 1.0f / fps;
            SetUp();
            StoreGrid(row);
            StoreFlags({true, true, true, true, true});
            Load();
            // One frame less than ten seconds, 599 frames at 60 fps, so the shot due at 10 s is
            // not counted: a 2 fires at 0 to 9 s, which is 10 shots or 5 times 2.
            std::vector<int> shots = CountShots(int(std::lround(10.0f * fps)) - 1);
            for (int p = 0; p < 5; ++p) {
                const int v = row[size_t(10 + p)];
                // An empty cell with its flag set still fires, every 2 s, so the 5v rule would
                // wrongly expect 0 shots from it.
                if (v < 2) continue;
                const float expected = 5.0f * float(v);
                // The tolerance is 2 percent but at least one shot: 1 for the 10 shots of a 2, and
                // 6.4 for the 320 shots of a 64.
                EXPECT_NEAR(float(shots[size_t(p)]), expected, std::max(1.0f, 0.02f * expected))
                    << "value " << v << " at " << fps << " fps";
            }
            TearDown();
        }
    }
}

TEST_F(UpgradeTest, MergeDuringACoolDownKeepsTheWaitItStartedWith) {
    StoreGrid(With({{10, 2}, {0, 2}}));
    StoreFlags({true, false, false, false, false});
    Load();
    std::set<uint64_t> seen;
    // A shot stays in the pool for many frames, so its id is remembered and its time noted only
    // when it is first seen. The owner is compared before the insert, so shots of other cells
    // never enter the set.
    auto firedAt = [&](std::vector<float>& times) {
        for (engine::Shot b : Bullets())
            if (engine::ShotPool::Active().user(b) == cell(10).gameObject().GetInstanceID() && seen.insert(b.id).second)
                times.push_back(engine::Time::time());
    };
    std::vector<float> times;
    // Notes the shot that Load has already fired; the first wait is measured from it.
    firedAt(times);
    world->StepSeconds(0.25f);
    cell(10).UpgradeCurrentObj();  // now a 4, in the middle of a 1 s wait
    // Two more seconds are enough for the shots at about 1 s and 1.5 s after the first, which the
    // checks below need.
    for (int f = 0; f < 120; ++f) {
        world->Step();
        firedAt(times);
    }
    ASSERT_GE(times.size(), 3u);
    // A cool-down ends between frames, so each wait may run one frame (1/60 s) over.
    EXPECT_NEAR(times[1] - times[0], 1.0f, 0.03f);
    // The merged block's shorter wait starts only with the second shot.
    EXPECT_NEAR(times[2] - times[1], 0.5f, 0.03f);
}

TEST_F(UpgradeTest, PreviewBulletsFlyForwardAndLastTwoSeconds) {
    StoreGrid(With({{12, 2}}));
    StoreFlags({false, false, true, false, false});
    Load();
    // The first shot is in the air right after Load, before the test has stepped a frame.
    auto bullets = Bullets();
    ASSERT_EQ(bullets.size(), 1u);
    const engine::Shot bullet = bullets[0];
    const engine::ShotPool& pool = engine::ShotPool::Active();
    engine::vec3 start = pool.position(bullet);
    engine::vec3 main = cell(12).transform().position();
    EXPECT_NEAR(start.y, main.y - 4.5f, 1e-4f);
    // A shot may start up to 0.2 to either side of its cell; the small extra allows for float
    // rounding.
    EXPECT_LE(std::abs(start.x - main.x), 0.2f + 1e-5f);
    world->StepSeconds(1.0f);
    ASSERT_TRUE(pool.Alive(bullet));
    // Shots move 15 units a second along z. The tolerance of 0.3 is a little more than one frame
    // of flight, 15 / 60 = 0.25.
    EXPECT_NEAR(pool.position(bullet).z - start.z, 15.0f, 0.3f);
    EXPECT_NEAR(pool.position(bullet).y, start.y, 1e-4f);
    // 2.05 s in all, just past the two seconds a shot lasts.
    world->StepSeconds(1.05f);
    EXPECT_FALSE(pool.Alive(bullet));
}

// Looks at the fade in the moment the upgrade scene is about to go.
struct FadeAtUnload : engine::EngineService {
    // No real fade has this alpha, so the test also fails if the hook never ran or found no
    // manager.
    float alpha = -1.0f;
    // The alpha has to be copied here, because the manager and its fade image are gone once the
    // run scene is up.
    void OnSceneUnloading() override {
        if (auto* m = engine::Engine::Current().activeScene().FindObjectOfType<MetaUpgradeManager>())
            alpha = m->fadeScreen->color.a;
    }
};

TEST_F(UpgradeTest, PlayShowsTheRunSceneOnlyOnceTheFadeIsBlack) {
    engine::SceneManager::Register(0, "Run", [] { engine::GameObject::Create("Run"); });
    // The probe has to be in the engine before Play, or it would miss the unloading.
    auto& probe = world->engine().Service<FadeAtUnload>();
    StoreGrid(With({{2, 8}}));
    Load();
    ASSERT_FALSE(screen().fadeScreen->gameObject().activeSelf()) << "hidden until play";
    screen().Play();
    screen().Play();  // a second press changes nothing
    world->Step();
    EXPECT_TRUE(screen().fadeScreen->gameObject().activeSelf());
    // Starts at 1 for the step already taken after Play.
    int frames = 1;
    // The limit of 200 frames turns a scene change that never comes into a failed check, not an
    // endless loop.
    while (scene().buildIndex() == Quarrow::Scenes::kUpgradeSceneIndex && frames < 200) {
        world->Step();
        ++frames;
    }
    EXPECT_EQ(scene().buildIndex(), 0);
    EXPECT_FLOAT_EQ(probe.alpha, 1.0f) << "the run scene may only appear once the screen is black";
    // The fade takes about a second: between 57 and 63 frames pass.
    EXPECT_NEAR(float(frames) / 60.0f, 1.0f, 0.05f);
    EXPECT_EQ(UserData::MetaMuzzleCell().Value()->dataList.at(2).modifier, 8) << "leaving stored the grid";
}

TEST_F(UpgradeTest, TutorialHandLoopsUntilTheFirstPickUpAndNeverReturns) {
    StoreGrid(With({{11, 2}, {12, 4}, {13, 2}}));
    Load();
    auto& tutorial = *scene().FindObjectOfType<MetaTutorial>();
    ASSERT_TRUE(tutorial.hand);
    EXPECT_TRUE(tutorial.hand->gameObject().activeInHierarchy());
    // The hand is read at 0.6 s, 2.1 s and 2.7 s. The last is 0.2 s into the second cycle, where
    // the hand is back at its starting x of -75.
    world->StepSeconds(0.6f);
    EXPECT_EQ(tutorial.hand->color, engine::Color(1, 1, 1, 1)) << "faded in";
    world->StepSeconds(1.5f);
    EXPECT_NEAR(tutorial.hand->transform().localPosition().x, 150.0f, 1e-3f) << "slid right";
    world->StepSeconds(0.6f);
    EXPECT_NEAR(tutorial.hand->transform().localPosition().x, -75.0f, 1e-3f) << "a new cycle after 2.5 s";

    UserData::Coins().SetValue(100);
    screen().Buy();
    world->Step();
    EXPECT_TRUE(tutorial.hand->gameObject().activeSelf()) << "buying does not stop the tutorial";
    EXPECT_EQ(UserData::tutorialStage().Value(), 0);

    // Pressing on cell 12, which holds the 4, picks the block up; that alone ends the tutorial,
    // before the finger is lifted.
    world->TouchDown(ScreenOf(12));
    world->Step();
    EXPECT_FALSE(tutorial.hand->gameObject().activeSelf());
    EXPECT_EQ(UserData::tutorialStage().Value(), 1);
    world->TouchUp(ScreenOf(12));
    // Longer than one cycle of 2.5 s, so a loop still running would have shown the hand again.
    world->StepSeconds(3.0f);
    EXPECT_FALSE(tutorial.hand->gameObject().activeSelf()) << "the loop was stopped";

    // The stage survives a restart of the application.
    world.reset();
    // Repeats the set-up of the user data that the fixture does before it makes a world.
    UserData::Init();
    world = std::make_unique<engine::World>();
    Load();
    EXPECT_FALSE(scene().FindObjectOfType<MetaTutorial>(true)->hand->gameObject().activeSelf());
}

}

namespace upgrade_test {

// A fresh install opened straight into the upgrade scene: the grid is seeded as the first run
// would seed it, so the preview gun fires from blocks, not from an empty row.
TEST_F(UpgradeTest, AFreshInstallOpensOnTheStartingGrid) {
    UserData::FirstTime().SetValue(true);
    Load();
    EXPECT_EQ(GridValues(), With({{11, 2}, {12, 4}, {13, 2}}));
    EXPECT_FALSE(UserData::FirstTime().Value());
}

}

namespace upgrade_test {

// The gun's card tells the main row's rate and, after a merge into it, what the merge added.
TEST_F(UpgradeTest, TheGunCardTellsTheRateAndWhatAMergeAdds) {
    StoreGrid(With({{2, 2}, {12, 2}}));
    // The flags belong to cells 10 to 14, so cells 11, 12 and 13 are on: the 2 in the middle and
    // an empty cell on each side.
    StoreFlags({false, true, true, true, false});
    Load();
    auto* readout = scene().FindObjectOfType<Quarrow::MetaUpgrade::GunReadout>();
    ASSERT_NE(readout, nullptr);
    world->Step();
    EXPECT_EQ(readout->rateText->text, "4 shots/s");   // the 2, and two empty cells switched on
    Drag(2, 12);
    world->StepSeconds(0.5f);
    // Cell 12 now holds a 4 and counts 4 where it counted 2; the two empty cells still add 1 each,
    // so 4 + 1 + 1 = 6 and the change is +2.
    EXPECT_EQ(readout->rateText->text, "6 shots/s");
    EXPECT_EQ(readout->changeText->text, "+2 shots/s");
    EXPECT_GT(readout->changeText->color.a, 0.5f);
    // The wait is taken from the card's own setting, so the test still holds when that time is
    // changed.
    world->StepSeconds(readout->changeSeconds + 0.5f);
    EXPECT_LT(readout->changeText->color.a, 0.05f) << "the change fades once told";
}

}

namespace upgrade_test {

// The upgrade scene has the run's pause panel: under it the grid takes no drag; RESUME gives
// the grid back.
TEST_F(UpgradeTest, ThePausePanelHoldsTheGridUntilResume) {
    StoreGrid(With({{2, 2}, {3, 2}}));
    Load();
    Tap(Quarrow::Scenes::kPauseButtonName, true);
    auto* menu = scene().FindObjectOfType<PauseMenu>(true);
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(menu->IsPaused());
    // The same drag is made before and after RESUME, so only the pause can account for the
    // different result.
    Drag(2, 3);
    // Some frames pass first, so that a merge that finishes late would still be noticed.
    world->Step(10);
    EXPECT_EQ(GridValues(), With({{2, 2}, {3, 2}})) << "paused: no merge";
    Tap(Quarrow::Scenes::kResumeButtonName, true);
    EXPECT_FALSE(menu->IsPaused());
    Drag(2, 3);
    world->Step(30);
    EXPECT_EQ(GridValues(), With({{3, 4}}));
}

}
