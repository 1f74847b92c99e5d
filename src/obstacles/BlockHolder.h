#pragma once
// A numbered block on the road. Its number is its hit points; every hit flashes it, and at 0
// it breaks into fragments, pays its coins at once and sends its coin to the character. A
// block that is still whole when the character reaches it loses the level, and a whole block
// kills a road enemy that runs into it once that enemy can be killed.
#include "content/LevelData.h"
#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "engine/core/Color.h"
#include "engine/tween/Ease.h"
#include "engine/tween/Tween.h"

#include <optional>

class CoinHolder;

namespace engine {
class Collider;
class MeshRenderer;
class ParticleEffect;
class SplineComputer;
class SplinePositioner;
class TextLabel;
}

namespace Quarrow::Controllers {
class DemolitionController;
}

namespace Quarrow::Obstacle {

class BlockHolder final : public engine::Behaviour {
public:
    /// How a hit flashes the block: up to the end colour and back, each half `duration` / 2.
    struct EmmisionAnimationSettings {
        engine::Color emmisionEndColor = engine::Color::White();  // emission at the peak
        float duration = 0.0f;                                    // seconds, the whole flash
        engine::AnimationCurve curve;                             // easing of both halves
    };

    Quarrow::Data::BlockData myBlock;                  // own copy of the placed record
    engine::Ref<engine::SplinePositioner> splinePositioner;
    engine::Ref<engine::MeshRenderer> myRenderer;      // the renderer whose material flashes
    engine::Ref<Quarrow::Controllers::DemolitionController> demolition;
    engine::Ref<CoinHolder> coin;
    engine::Ref<engine::ParticleEffect> myParticle;    // destruction effect, shown on breaking
    engine::Ref<engine::TextLabel> hpText;
    engine::Tween tween;                               // the flash in progress, if any
    EmmisionAnimationSettings _emmisionAnimationSettings;

    /// Damage a block deals to a killable road enemy that runs into it.
    static constexpr int kEnemyDamage = 1000;
    /// A hit swells the body this much (a fraction of its size) and back, in kPunchTime
    /// seconds; hits during a punch only change the number, as with the flash.
    static constexpr float kPunchAmount = 0.12f;
    static constexpr float kPunchTime = 0.12f;

    /// Copies the record and places the block at its percent and offset along `path`.
    void Init(const Quarrow::Data::BlockData& block, engine::SplineComputer& path);
    /// Scales the hit points by the level's difficulty modifier (nearest, half to even).
    void RecalculateMyHp(float modifier);
    /// Takes `damage` hit points (never below 0); at 0 the block breaks, once.
    void ReciveDamage(int damage);

    int GetHp() const { return myBlock.hp; }
    int GetCoins() const { return myBlock.coinsAmount; }
    /// The positioner, looked up again first so that it also serves before the block woke.
    engine::SplinePositioner* GetSplinePositioner();
    /// Removes the whole block.
    void Destroy();
    /// True once the block has broken.
    bool broken() const { return broken_; }
    /// True while a hit's punch runs.
    bool punching() const { return punch_.IsActive(); }

    void OnTriggerEnter(engine::Collider& other) override;

protected:
    void Awake() override;

private:
    void LookUp();
    void ShowHp();
    void StartFlash();
    void StartPunch();
    void Break();

    bool broken_ = false;
    engine::Tween punch_;                      // the punch in progress, if any
    std::optional<engine::vec3> punchRest_;    // the body's own size
};

}
