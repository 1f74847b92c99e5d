#pragma once
// The run scene's game flow controller: it chooses and builds the level, starts the run on the
// first touch and ends it exactly once, as a win or a loss. Its class-wide face (instance,
// the two signals, the reward numbers) is how the rest of the run scene reaches it.
#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "engine/signal/Signal.h"

class CanvasManager;
class PlayerManager;

namespace engine {
class Text;
}

namespace Quarrow::Managers {

class LevelManager;

class GameManager : public engine::Behaviour {
public:
    // ---- class-wide face ----
    /// The active controller of the run scene (none between scenes).
    static engine::Ref<GameManager> instance;
    /// Raised once the character has reached the end of the road.
    static engine::Signal<> OnPlayerEndRoadReached;
    /// Raised when the run is lost, before the character stops.
    static engine::Signal<> OnPlayerLose;
    /// Copies of the active controller's reward numbers, for the win screen.
    static int RewardMultiplier;
    static int DefaultReward;

    // ---- designer values, in order ----
    int MetaScene = 1;                              // build index of the upgrade scene
    int defaultLevelReward = 10;
    engine::Ref<CanvasManager> canvasManager;
    engine::Ref<PlayerManager> playerManager;
    int rewardMultiplier = 5;
    engine::Ref<engine::Text> coinText;
    bool loadSpecificLevel = false;
    int levelToLoad = 0;                            // zero-based index into the level library

    // ---- operations ----
    int GetLevelCount() const;
    void Win();
    void Lose();
    void SecondPhase();
    void StopPlayer();
    void GoToMetaScene();
    void RestartLevel();
    bool IsGameStarted() const { return isGameStarted_; }
    bool gameEnded() const { return gameEnd; }

protected:
    void Awake() override;
    void Start() override;
    void OnEnable() override;
    void OnApplicationQuit() override;

private:
    void PrepareRefs();
    void FirstTouch();
    void UpdateCoinText(int value);

    engine::Ref<LevelManager> levelManager;
    bool gameEnd = false;
    bool isGameStarted_ = false;
    // A second controller only waits for its object's destruction: it never runs the level.
    bool duplicate_ = false;
};

}
