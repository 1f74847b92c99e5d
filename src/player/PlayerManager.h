#pragma once
// The character's outward face for the game flow controller: it stops the character, shows
// the loss, ends the finale's endless fire, and when the run scene starts gives the gun its
// muzzles from the stored main row (seeding progress on the very first run).
#include "engine/core/Component.h"
#include "engine/core/Ref.h"

namespace engine {
class GameObject;
class ParticleEffect;
}
namespace Quarrow::Character {
class PlayerMain;
}

class PlayerManager : public engine::Behaviour {
public:
    engine::Ref<Quarrow::Character::PlayerMain> playerMain;
    /// Shown when the player loses.
    engine::Ref<engine::ParticleEffect> particleFx;
    /// An object inside the character's model; its parent, the model, is hidden on a loss.
    engine::Ref<engine::GameObject> meshRenderer;

    void Stop();
    void Lose();
    void StopEndless();
    /// On a fresh install (the first-time flag still set), stores the starting grid and main
    /// row (2, 4, 2 in the middle three cells) and clears the flag; otherwise does nothing.
    /// The first run does it, and so does the upgrade scene when a fresh install opens there.
    static void SeedFirstRun();

protected:
    void Start() override;
};
