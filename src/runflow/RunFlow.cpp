/*
 * Defines the flow's shared statics; the reward numbers stay zero until a controller's Awake
 * copies its own in.
 */
#include "runflow/RunFlow.h"

namespace Quarrow::Managers {

engine::Ref<RunFlow> RunFlow::active;
engine::Signal<> RunFlow::OnPlayerEndRoadReached;
engine::Signal<> RunFlow::OnPlayerLose;
int RunFlow::RewardMultiplier = 0;
int RunFlow::DefaultReward = 0;

}
