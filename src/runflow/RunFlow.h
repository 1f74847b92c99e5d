#pragma once
// The run's flow as the pieces of a run see it: the two moments they wait for, the run's end
// as a win or a loss, and whether the run has begun. The run scene's controller
// (`GameManager`) is the one flow of a run; obstacles, the character and analytics reach it
// through this face so that they need nothing else of the run scene.
#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "engine/signal/Signal.h"

namespace Quarrow::Managers {

class RunFlow : public engine::Behaviour {
public:
    /// The flow of the run being played (none between scenes).
    static engine::Ref<RunFlow> active;
    /// Raised once the character has reached the end of the road.
    static engine::Signal<> OnPlayerEndRoadReached;
    /// Raised when the run is lost, before the character stops.
    static engine::Signal<> OnPlayerLose;
    /// Copies of the active controller's reward numbers, for the win screen.
    static int RewardMultiplier;
    static int DefaultReward;

    /// Ends the run as a win (once: a run ends only one way).
    virtual void Win() = 0;
    /// Ends the run as a loss (once).
    virtual void Lose() = 0;
    /// Stops the character where it stands (the boss fight).
    virtual void StopPlayer() = 0;
    /// Whether the first touch has started the run.
    virtual bool IsGameStarted() const = 0;
    /// How many levels the game has.
    virtual int GetLevelCount() const = 0;
};

}
