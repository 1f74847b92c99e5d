#pragma once
// An explosive barrel on the road. The first bullet that touches it sets it off: every block
// and road enemy within its radius takes a fixed blow, the barrel's body disappears and its
// explosion plays. Explosions do not set off other barrels.
#include "content/LevelData.h"
#include "engine/core/Component.h"
#include "engine/core/Ref.h"

namespace engine {
class MeshRenderer;
class ParticleEffect;
class SplineComputer;
class SplinePositioner;
}

namespace Quarrow::Obstacle {

class BarrelHolder final : public engine::Behaviour {
public:
    Quarrow::Data::BarrelData myData;                  // own copy of the placed record
    engine::Ref<engine::SplinePositioner> positioner;
    engine::Ref<engine::MeshRenderer> myMesh;          // the visible body
    engine::Ref<engine::ParticleEffect> nukeParticle;  // the explosion

    /// Colliders an explosion looks at, at most.
    static constexpr int kMaxTargets = 200;
    static constexpr int kEnemyDamage = 50;
    static constexpr int kBlockDamage = 70;

    /// Copies the record and places the barrel at its percent and sideways offset on `path`.
    void Init(const Quarrow::Data::BarrelData& data, engine::SplineComputer& path);
    /// Sets the barrel off. A barrel explodes once; later calls do nothing.
    void Explosion();
    /// The positioner, looked up again first so that it also serves before the barrel woke.
    engine::SplinePositioner* GetSpline();
    /// The record's hit points: carried for the level editor, one bullet is always enough.
    int GetHp() const { return myData.hp; }
    bool exploded() const { return exploded_; }

protected:
    void Awake() override;

private:
    void LookUp();

    bool exploded_ = false;
};

}
