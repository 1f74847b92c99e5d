#pragma once
// The run scene's game flow controller: it chooses and builds the level, starts the run on the
// first touch and ends it exactly once, as a win or a loss. It is the run's flow (`RunFlow`:
// the two signals, the reward numbers, the run's end), which is how the pieces of a run reach
// it; the scene's own parts use the controller itself.
#include "engine/core/Ref.h"
#include "runflow/RunFlow.h"

class CanvasManager;
class PlayerManager;

namespace engine {
class Text;
}

namespace Quarrow::Managers {

class LevelManager;

class GameManager : public RunFlow {
public:
    // ---- class-wide face ----
    /// The active controller of the run scene (none between scenes).
    static engine::Ref<GameManager> instance;
    /// The designer's reward numbers as a new controller has them (the kit scene shows these
    /// before any run has set its own).
    static constexpr int kDefaultLevelReward = 10;
    static constexpr int kDefaultRewardMultiplier = 5;

    // ---- designer values, in order ----
    int MetaScene = 1;                              // build index of the upgrade scene
    int defaultLevelReward = kDefaultLevelReward;
    engine::Ref<CanvasManager> canvasManager;
    engine::Ref<PlayerManager> playerManager;
    int rewardMultiplier = kDefaultRewardMultiplier;
    engine::Ref<engine::Text> coinText;
    bool loadSpecificLevel = false;
    int levelToLoad = 0;                            // zero-based index into the level library

    // ---- operations ----
    int GetLevelCount() const override;
    void Win() override;
    void Lose() override;
    void SecondPhase();
    void StopPlayer() override;
    void GoToMetaScene();
    void RestartLevel();
    bool IsGameStarted() const override { return isGameStarted_; }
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
