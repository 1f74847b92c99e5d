#pragma once
// A simple flow of scenes by build index for the older save: the next level (wrapping to
// `cycleFromSceneIndex` after the last scene of the build), a restart, the start of play and the
// main menu (scene 0).
#include "engine/core/Component.h"

class SceneManagement : public engine::Behaviour {
public:
    /// After a level go to scene 0 instead of the next level.
    bool returnToMainMenuAfterLevelFinished = true;
    /// The build index to continue from after the last scene.
    int cycleFromSceneIndex = 1;
    /// Copied from the save record when the component starts.
    int lastLevelIndex = 0;

    void GoToNextLevelRevarded();
    void GoToNextLevel();
    void StartPlay();
    void RestartScene();
    void nextLevelIntCallback();

protected:
    void Start() override;

private:
    void GoToNextLevelRevardedCallback(bool result);
};
