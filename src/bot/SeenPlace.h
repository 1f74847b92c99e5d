#pragma once
// Where the bot last saw something on the road. Most of what it watches stands still (blocks,
// barrels) under a few levels of parents, and working out a world position from them every
// frame is most of the bot's looking; a place kept with the transform's change stamp is worked
// out again only once that transform, or one above it, has changed.
#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/core/Ref.h"
#include "engine/core/Transform.h"

#include <cstdint>

namespace Quarrow::App {

template <class T>
class SeenPlace {
public:
    SeenPlace() = default;
    explicit SeenPlace(T* thing) : thing_(thing) {}

    T* get() const { return thing_.get(); }
    T* operator->() const { return thing_.get(); }
    explicit operator bool() const { return bool(thing_); }

    /// The thing's world position now; the thing must still be there.
    const engine::vec3& position() {
        const engine::Transform& t = thing_->transform();
        if (!known_ || t.ChangedAt() > seenAt_) {
            at_ = t.position();
            seenAt_ = engine::Transform::changeClock();
            known_ = true;
        }
        return at_;
    }

private:
    engine::Ref<T> thing_;
    engine::vec3 at_{0.0f};
    uint64_t seenAt_ = 0;   // the change clock when `at_` was worked out
    bool known_ = false;
};

}
