#pragma once
// A decoration that spins about its vertical axis (half a turn a second) and bobs up and down
// by a quarter unit, forever, from where it stands when it starts.
#include "engine/core/Component.h"

class SpinRotation : public engine::Behaviour {
protected:
    void Start() override;
};
