#pragma once
// The bullets of the upgrade screen's preview gun, as one kind of shot of the physics world's
// pool: each flies straight along the world's forward axis and is gone two seconds after it
// was fired. They touch nothing.
#include "engine/core/Math.h"
#include "engine/physics/Shots.h"

#include <cstdint>
#include <memory>

class PreviewBulletHolder final : public engine::ShotHandler, public std::enable_shared_from_this<PreviewBulletHolder> {
public:
    static constexpr float kSpeed = 15.0f;     // world units per second
    static constexpr float kLifetime = 2.0f;   // seconds of game time
    /// Above this height on the screen (a fraction of it, from the bottom) a bullet is no
    /// longer drawn: it fades out under the gun's figures and never crosses the coin pill.
    float hideAbove = 1.0f;
    uint16_t look = 0;   // how its bullets are drawn (engine::ShotLooks)

    /// Fires one bullet (the kind must be held by a shared_ptr) from `from`, `age` seconds of
    /// game time already on its way (at most one unit a frame); `user` tells whose it is.
    engine::Shot Fire(const engine::vec3& from, float age, uint64_t user);
    /// Stops drawing `shot` once it is above the line; false once it is gone.
    bool Watch(engine::Shot shot) const;

    void OnShotHit(engine::ShotPool&, engine::Shot, engine::Collider&) override {}
};
