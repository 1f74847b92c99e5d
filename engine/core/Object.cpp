/*
 * Gives each object its id and shared handle at construction, and forwards destruction requests to
 * the scene the object belongs to. The scene decides when the object goes; null requests are
 * ignored.
 */
#include "engine/core/Object.h"

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"

namespace engine {
namespace {
uint64_t g_nextId = 1;

// An object is a game object or a component (attached from the moment it exists).
Scene* SceneOf(Object* object) {
    if (object->isGameObject()) return &static_cast<GameObject*>(object)->scene();
    return &static_cast<Component*>(object)->gameObject().scene();
}
}

Object::Object()
    : id_(g_nextId++), handle_(std::allocate_shared<detail::Handle>(detail::PoolAllocator<detail::Handle>())) {
    handle_->target = this;
}

// Refs share the handle and can outlive the object, so the target is cleared here rather than left
// dangling.
Object::~Object() { handle_->target = nullptr; }

uint64_t Object::TakeInstanceID() { return g_nextId++; }

void Object::Destroy(Object* object, float delay) {
    if (!object) return;
    if (Scene* scene = SceneOf(object)) scene->RequestDestroy(*object, delay);
}

void Object::DestroyImmediate(Object* object) {
    if (!object) return;
    if (Scene* scene = SceneOf(object)) scene->DestroyNow(*object);
}

}
