// Every component that listens to a class-wide signal lets go of it when its scene goes, so a
// later scene never calls into a component that is gone (or keeps it alive in a list).
#include "RunSceneFixture.h"

#include "player/UserInput.h"

using namespace runscene_test;

namespace {
std::vector<std::pair<const char*, size_t>> ClassWideSignals() {
    return {{"GameManager::OnPlayerEndRoadReached", GameManager::OnPlayerEndRoadReached.count()},
            {"GameManager::OnPlayerLose", GameManager::OnPlayerLose.count()},
            {"UserInput::OnFirstTouch", UserInput::OnFirstTouch.count()},
            {"UserInput::OnTouchBegan", UserInput::OnTouchBegan.count()},
            {"UserInput::OnTouchEnded", UserInput::OnTouchEnded.count()},
            {"UserInput::OnTouchMoved", UserInput::OnTouchMoved.count()},
            {"UserInput::OnTouchContinued", UserInput::OnTouchContinued.count()}};
}
}

TEST_F(RunSceneTest, RunThenUpgradeThenEmptySceneLeavesEveryClassWideSignalEmpty) {
    constexpr int kEmptyScene = 97;
    engine::SceneManager::Register(kEmptyScene, "Empty", [] {});
    LoadRun();
    PassFade();
    size_t listening = 0;
    for (auto [name, count] : ClassWideSignals()) listening += count;
    EXPECT_GT(listening, 4u) << "the run scene's components listen while it plays";
    world->TouchDown({270, 300});
    world->Step(30);
    world->TouchUp({270, 300});
    world->Step(5);

    world->LoadScene(1);
    world->Step(10);
    world->LoadScene(kEmptyScene);
    world->Step();
    for (auto [name, count] : ClassWideSignals()) EXPECT_EQ(count, 0u) << name;
}
