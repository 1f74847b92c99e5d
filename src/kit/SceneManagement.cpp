/*
 * Chooses scenes by build index and keeps the choice in PlayerPrefs and the shared save record.
 * StartPlay and RestartScene use the index copied in Start, not the record's present one.
 */
#include "kit/SceneManagement.h"

#include "kit/SaveSystem.h"

#include "engine/core/Engine.h"
#include "engine/core/PlayerPrefs.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"

void SceneManagement::Start() { lastLevelIndex = SaveSystem::Instance().Data().lastLevelIndex; }

void SceneManagement::GoToNextLevelRevarded() { GoToNextLevelRevardedCallback(false); }

void SceneManagement::GoToNextLevel() { GoToNextLevelRevardedCallback(false); }

void SceneManagement::GoToNextLevelRevardedCallback(bool /*result: a reward is paid either way*/) {
    int next = engine::SceneManager::GetActiveScene().buildIndex() + 1;
    // With 5 scenes the last index is 4: leaving scene 4 gives 5, which wraps to
    // cycleFromSceneIndex.
    if (next > engine::SceneManager::sceneCountInBuildSettings() - 1) next = cycleFromSceneIndex;
    engine::PlayerPrefs::SetInt("CurLevel", next);
    // A reference: the edits change the live record in memory, and the file follows at the next
    // SaveGame.
    SaveData& record = SaveSystem::Instance().data;
    record.lastLevelIndex = next;
    record.actualLevelNumber += 1;
    engine::Time::SetTimeScale(1.0f);
    engine::SceneManager::LoadScene(returnToMainMenuAfterLevelFinished ? 0 : next);
}

void SceneManagement::StartPlay() { engine::SceneManager::LoadScene(lastLevelIndex); }

void SceneManagement::RestartScene() {
    engine::Time::SetTimeScale(1.0f);
    engine::SceneManager::LoadScene(lastLevelIndex);
}

void SceneManagement::nextLevelIntCallback() { engine::SceneManager::LoadScene(0); }
