#pragma once
// Marks the character's enemy zone. A road enemy that reaches it stops drifting toward the
// character's lane, and bullets fly through it.
#include "engine/core/Component.h"

class DisableEnemyOffset final : public engine::Component {};
