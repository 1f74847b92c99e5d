#pragma once
// The boss's animations and the win. The boss's clips call back into it: the "mad" clip
// re-arms the reaction at its end ("CanMeMadAgain"), the "death" clip ends the level at its
// end ("Win").
#include "engine/core/Component.h"
#include "engine/core/Ref.h"

#include <string_view>

namespace engine {
class Animator;
}

class BossAnimationController : public engine::Component {
public:
    /// Trigger of the reaction to a shot-down bullet.
    static constexpr std::string_view BULLET_DEATH = "mad";
    /// Trigger of the death animation.
    static constexpr std::string_view DIE = "death";

    engine::Ref<engine::Animator> _animator;
    /// Whether the next shot-down bullet may make the boss mad.
    bool canBeMad = true;

    void Death();
    /// "mad" once, then not again until CanMeMadAgain.
    void BulletDeath();
    void CanMeMadAgain();
    /// Wins the level (called by the end of the death clip).
    void Win();

protected:
    void Awake() override;
};
