#pragma once
// The states a kit character's animator plays, as its integer parameter "AnimationState".
#include <cstdint>

enum class AnimationStates : int32_t { Idle = 0, Walk = 1, Run = 2, Death = 3, Dead = 4 };
