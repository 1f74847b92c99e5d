#pragma once
// The Color value type lives in engine/core (physics, effects and fracture use it too).
#include "engine/core/Color.h"
