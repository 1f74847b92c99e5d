/*
 * Carries a run from building its level to its result. Awake claims the shared references, Start
 * picks and builds the level, and the first touch marks the run as begun. Win and Lose share the
 * gameEnd flag, so the first to finish settles the coins, the analytics event and the closing
 * panel. The stored level number in UserData is what links one run to the next.
 */
#include "runscene/GameManager.h"

#include "hud/ShortCount.h"

#include "analytics/AnalyticsManager.h"
#include "audio/GameSounds.h"
#include "audio/Vibration.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/ui/Graphic.h"
#include "persistence/ProgressLimits.h"
#include "persistence/UserData.h"
#include "player/PlayerManager.h"
#include "player/UserInput.h"
#include "runscene/CanvasManager.h"
#include "runscene/LevelManager.h"

#include <exception>
#include <string>

namespace Quarrow::Managers {

using Palvane::Analytics::AnalyticsManager;
using Quarrow::User::Data::SaturatingAdd;
using Quarrow::User::Data::UserData;

engine::Ref<GameManager> GameManager::instance;

void GameManager::Awake() {
    if (instance && instance.get() != this) {
        // Start, OnEnable and OnApplicationQuit test this flag, so the extra controller builds no
        // level, subscribes to nothing and sends no event.
        duplicate_ = true;
        engine::Log::Warning("[GameManager] a second controller in the scene; \"" + gameObject().name + "\" removes itself");
        engine::Object::Destroy(&gameObject());
        return;
    }
    instance = this;
    active = this;
    // Copied once; later changes to the fields do not reach the statics.
    RewardMultiplier = rewardMultiplier;
    DefaultReward = defaultLevelReward;
    PrepareRefs();
}

// The LevelManager must sit on this same object. Start needs it already found, since GetLevelCount
// answers 0 without it.
void GameManager::PrepareRefs() { levelManager = GetComponent<LevelManager>(); }

void GameManager::Start() {
    if (duplicate_) return;
    // Levels count from zero: with 10 of them, 9 is the last and a stored 10 goes back to 0.
    auto& currentLevel = UserData::CurrentLevel();
    // After the last level the game starts again from the first.
    if (currentLevel.Value() > GetLevelCount() - 1) currentLevel.SetValue(0);
    // Overwrites the stored level, not just this run's choice, and comes after the wrap-around, so
    // the number is used as given.
    if (loadSpecificLevel) currentLevel.SetValue(levelToLoad);

    if (!levelManager) {
        engine::Log::Error("[GameManager] no LevelManager on \"" + gameObject().name + "\"; the level is not built");
        return;
    }
    try {
        levelManager->PrepareLevel(currentLevel.Value());
    } catch (const std::exception& e) {
        // The scene stays up (its screens, the character) so the player can still leave it.
        engine::Log::Error(std::string("[GameManager] the level is not built: ") + e.what());
    }
}

void GameManager::OnEnable() {
    if (duplicate_) return;
    subscriptions.Add(UserInput::OnFirstTouch, this, &GameManager::FirstTouch);
    subscriptions.Add(UserData::Coins().Changed, this, &GameManager::UpdateCoinText);
}

void GameManager::OnApplicationQuit() {
    if (duplicate_) return;
    AnalyticsManager::SendLevelEndedEvent(0.0f, AnalyticsManager::LeaveResult, 0);
}

int GameManager::GetLevelCount() const { return levelManager ? levelManager->TotalLevelCount() : 0; }

void GameManager::FirstTouch() {
    AnalyticsManager::SendLevelStartedEvent();
    // Set before the panel is switched, because ShowScreen throws when the canvas has no such
    // panel.
    isGameStarted_ = true;
    if (canvasManager) canvasManager->ShowScreen(ScreenType::main, 0.0f);
}

void GameManager::UpdateCoinText(int value) {
    if (coinText) coinText->text = Quarrow::Hud::ShortCount(value);
}

void GameManager::Win() {
    if (gameEnd) return;
    // A win always pays this; the designer's reward numbers are for the win screen.
    UserData::Coins().SetValue(SaturatingAdd(UserData::Coins().Value(), 10));
    // This may step past the last level; Start brings it back to 0 when the next run is prepared.
    UserData::CurrentLevel().SetValue(SaturatingAdd(UserData::CurrentLevel().Value(), 1));
    UserData::TotalPlayed().SetValue(SaturatingAdd(UserData::TotalPlayed().Value(), 1));
    if (playerManager) playerManager->StopEndless();
    gameEnd = true;
    Quarrow::Audio::Sounds::Play(Quarrow::Audio::Sfx::Win);
    if (playerManager) playerManager->Stop();
    // The level and play count have moved on already, so the event carries the new ones.
    AnalyticsManager::SendLevelEndedEvent(100.0f, AnalyticsManager::WinResult, 0);
    // Comes last because ShowScreen can throw; by now the reward, the progress and the event are
    // all done.
    if (canvasManager) canvasManager->ShowScreen(ScreenType::win, 0.0f);
}

// A loss pays 5 coins but leaves the level number and the play count alone, so the next run builds
// the same level. Raising OnPlayerLose also sets off the camera's loss shake.
void GameManager::Lose() {
    if (gameEnd) return;
    Quarrow::Audio::Sounds::Play(Quarrow::Audio::Sfx::Lose);
    Quarrow::Audio::Vibrate(0.35f);
    UserData::Coins().SetValue(SaturatingAdd(UserData::Coins().Value(), 5));
    // Before the character stops and before the run counts as ended: the crowd dances.
    OnPlayerLose.Raise();
    if (playerManager) playerManager->StopEndless();
    gameEnd = true;
    if (playerManager) playerManager->Lose();
    AnalyticsManager::SendLevelEndedEvent(100.0f, AnalyticsManager::LoseResult, 0);
    if (playerManager) playerManager->Stop();
    if (canvasManager) canvasManager->ShowScreen(ScreenType::lose, 0.0f);
}

// The boss's bar and the camera's finale swing both start from this signal.
void GameManager::SecondPhase() { OnPlayerEndRoadReached.Raise(); }

// Leaves gameEnd unset, so the run can still be won or lost after the character has stopped.
void GameManager::StopPlayer() {
    if (playerManager) playerManager->Stop();
}

void GameManager::GoToMetaScene() { engine::SceneManager::LoadScene(MetaScene); }

void GameManager::RestartLevel() { engine::SceneManager::LoadScene(0); }

}
