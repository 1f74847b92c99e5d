#pragma once
// Gives the character's gun its definition from the gun library when the run scene starts.
#include "engine/core/Component.h"
#include "engine/core/Ref.h"

#include <cstdint>

namespace Quarrow::Character {

class PlayerMain;

class PlayerData : public engine::Behaviour {
public:
    /// Found on the same object when created.
    engine::Ref<PlayerMain> playerMain;
    /// Index of the character's gun in the gun library.
    int32_t gunId = 0;

protected:
    void Awake() override;
    void Start() override;
};

}
