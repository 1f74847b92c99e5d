#pragma once
// The first scene of the older flow: on a fresh install it marks the game as started, stores
// scene 1 as the one to play and goes there; later it goes straight to the stored scene.
#include "engine/core/Component.h"

class GameLoader : public engine::Behaviour {
protected:
    void Start() override;
};
