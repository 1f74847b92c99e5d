#pragma once
// Marks a stretch of road that is scenery only: nothing reads it and it does nothing.
#include "engine/core/Component.h"

class NonGameRoad : public engine::Behaviour {};
