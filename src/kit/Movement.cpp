#include "kit/Movement.h"

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/physics/Rigidbody.h"

void Movement::Start() { rb = GetComponent<engine::Rigidbody>(); }

void Movement::Update() {
    if (move && rb) rb->MovePosition(transform().position() + engine::vec3(0.0f, 0.0f, 1.0f) * engine::Time::deltaTime() * speed);
    // One load is enough: the scene is replaced at the end of this frame.
    if (transform().position().y < kFallHeight && !reloading_) {
        reloading_ = true;
        engine::SceneManager::LoadScene(sceneToLoad);
    }
}
