#include "runscene/GameManager.h"

#include "engine/core/GameObject.h"

// The controller's behaviour comes with the game flow; until then the face links and the
// operations that need the rest of the scene do nothing.

namespace Quarrow::Managers {

engine::Ref<GameManager> GameManager::instance;
engine::Signal<> GameManager::OnPlayerEndRoadReached;
engine::Signal<> GameManager::OnPlayerLose;
int GameManager::RewardMultiplier = 0;
int GameManager::DefaultReward = 0;

int GameManager::GetLevelCount() const { return 0; }
void GameManager::Win() { gameEnd = true; }
void GameManager::Lose() {
    if (gameEnd) return;
    OnPlayerLose.Raise();
    gameEnd = true;
}
void GameManager::SecondPhase() { OnPlayerEndRoadReached.Raise(); }
void GameManager::StopPlayer() {}
void GameManager::GoToMetaScene() {}
void GameManager::RestartLevel() {}
void GameManager::Awake() {
    if (instance) {
        engine::Object::Destroy(&gameObject());
        return;
    }
    instance = this;
    RewardMultiplier = rewardMultiplier;
    DefaultReward = defaultLevelReward;
}
void GameManager::Start() {}
void GameManager::OnDisable() {}
void GameManager::OnApplicationQuit() {}
void GameManager::PrepareRefs() {}
void GameManager::SetupEvents() {}
void GameManager::FirstTouch() { isGameStarted_ = true; }
void GameManager::UpdateCoinText(int) {}

}
