#pragma once
// Ref<T>: a weak reference to a scene object or component. It tests false once its target
// has been destroyed, so every "is it still there?" question of the game is a Ref test.
#include "engine/core/Object.h"

#include <cassert>
#include <cstddef>
#include <memory>
#include <type_traits>

namespace engine {

template <class T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T& target) : handle_(target.handle()), ptr_(&target) {}
    Ref(T* target) {
        if (target) {
            handle_ = target->handle();
            ptr_ = target;
        }
    }
    template <class U>
        requires(std::is_convertible_v<U*, T*> && !std::is_same_v<U, T>)
    Ref(const Ref<U>& other) : Ref(other.get()) {}

    /// The target, or null when none is set or it has been destroyed.
    T* get() const { return handle_ && handle_->target ? ptr_ : nullptr; }
    explicit operator bool() const { return get() != nullptr; }
    T* operator->() const {
        T* p = get();
        assert(p && "Ref: the object was destroyed or never set; test the Ref before using it");
        return p;
    }
    T& operator*() const { return *operator->(); }

    void Reset() {
        handle_.reset();
        ptr_ = nullptr;
    }

    /// Two refs are equal when they name the same live target (or both are none).
    friend bool operator==(const Ref& a, const Ref& b) { return a.get() == b.get(); }
    friend bool operator==(const Ref& a, const T* b) { return a.get() == b; }
    friend bool operator==(const Ref& a, std::nullptr_t) { return a.get() == nullptr; }

private:
    std::shared_ptr<detail::Handle> handle_;
    T* ptr_ = nullptr;
};

}
