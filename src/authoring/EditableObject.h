#pragma once
// The editing marker of a placed object: the numbers the level designer edits. Blocks and
// barrels carry this one; road enemies, the boss and the crowd carry its subclasses. It lives
// only while the game is edited: in play it removes itself at start.
#include "engine/core/Component.h"
#include "engine/core/Ref.h"

namespace engine {
class SplineFollower;
class SplinePositioner;
}

class EditableObject : public engine::Behaviour {
public:
    int hp = 0;
    int coinAmount = 0;
    /// Found at start; either may be absent.
    engine::Ref<engine::SplinePositioner> _positioner;
    engine::Ref<engine::SplineFollower> _follower;

protected:
    void Start() override;
};
