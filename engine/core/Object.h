#pragma once
// Base of every scene object and component: a name, an identity, and the handle that
// weak references (Ref<T>) watch so that they turn to none when the object is destroyed.
#include "engine/core/detail/Pool.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace engine {

class Object;

namespace detail {
/// Shared between an object and every Ref to it; `target` becomes null at destruction.
struct Handle {
    Object* target = nullptr;
};
}

class Object {
public:
    Object();
    virtual ~Object();
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    // Objects and components come and go by the hundred a second: their memory is recycled.
    static void* operator new(std::size_t bytes) { return detail::Pool::Allocate(bytes); }
    static void operator delete(void* block, std::size_t bytes) noexcept { detail::Pool::Free(block, bytes); }

    std::string name;

    uint64_t GetInstanceID() const { return id_; }
    /// The next id of the sequence objects take theirs from, for a thing that stands where an
    /// object would (a shot): it sorts among objects by when it was made.
    static uint64_t TakeInstanceID();
    const std::shared_ptr<detail::Handle>& handle() const { return handle_; }
    /// True once Destroy was asked for (the object still exists until the end of the frame).
    bool destroyRequested() const { return destroyRequested_; }
    /// A game object rather than a component.
    bool isGameObject() const { return isGameObject_; }

    /// Destroys a game object (with its children) or a component at the end of this frame,
    /// or `delay` seconds of game time later.
    static void Destroy(Object* object, float delay = 0.0f);
    static void Destroy(Object& object, float delay = 0.0f) { Destroy(&object, delay); }
    /// Destroys at once (disable and destroy callbacks run before this returns).
    static void DestroyImmediate(Object* object);
    static void DestroyImmediate(Object& object) { DestroyImmediate(&object); }

protected:
    friend class Scene;
    friend class GameObject;
    void MarkDestroyRequested() { destroyRequested_ = true; }
    /// Turns every Ref to this object into none.
    void ReleaseHandle() { handle_->target = nullptr; }

private:
    uint64_t id_;
    std::shared_ptr<detail::Handle> handle_;
    bool destroyRequested_ = false;
    bool isGameObject_ = false;
};

}
