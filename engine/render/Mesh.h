#pragma once
// The Mesh value type lives in engine/core (physics, effects and fracture use it too).
#include "engine/core/Mesh.h"
