#pragma once
// Makes the gun and level libraries reachable from a scene: the character takes its gun
// through `instance`, the level builder finds the holder on its own object or below it.
#include "content/GunLibrary.h"
#include "content/LevelLibrary.h"

#include "engine/core/Component.h"
#include "engine/core/Ref.h"

namespace Quarrow::SO {

class SoHolders : public engine::Behaviour {
public:
    /// The most recently created holder. A later holder replaces it; nothing clears it, but
    /// like every scene reference it tests false once that holder is destroyed.
    static inline engine::Ref<SoHolders> instance;

    std::shared_ptr<SO::GunLibrary> GunLibrary;        // set when the scene is built
    std::shared_ptr<Level::LevelLibrary> LevelLibrary;  // set when the scene is built

protected:
    void Awake() override;
};

}
