/*
 * Loads the save before reading its newGame flag, and writes the record back only on the branch
 * that changes it.
 */
#include "kit/GameLoader.h"

#include "kit/SaveSystem.h"

#include "engine/core/Engine.h"

void GameLoader::Start() {
    SaveSystem& save = SaveSystem::Instance();
    save.LoadGame();
    if (!save.data.newGame) {
        engine::SceneManager::LoadScene(save.data.lastLevelIndex);
        return;
    }
    save.data.newGame = false;
    save.data.lastLevelIndex = 1;
    save.SaveGame();
    engine::SceneManager::LoadScene(1);
}
