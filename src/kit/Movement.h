#pragma once
// A simple forward mover: while its body touches something it advances along the world's
// forward axis; once it has fallen below a height of 0.5 it loads `sceneToLoad`.
#include "engine/core/Component.h"
#include "engine/core/Ref.h"

namespace engine {
class Rigidbody;
}

class Movement : public engine::Behaviour {
public:
    engine::Ref<engine::Rigidbody> rb;   // on the same object, taken at start
    float speed = 10.0f;                 // world units per second
    bool move = true;
    /// The scene loaded after a fall (0, the first scene, unless a scene says otherwise).
    int sceneToLoad = 0;

    static constexpr float kFallHeight = 0.5f;

protected:
    void Start() override;
    void Update() override;
    void OnCollisionEnter(engine::Collision&) override { move = true; }
    void OnCollisionStay(engine::Collision&) override { move = true; }
    void OnCollisionExit(engine::Collision&) override { move = false; }

private:
    bool reloading_ = false;
};
