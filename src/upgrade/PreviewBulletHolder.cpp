/*
 * Fires preview bullets into the active shot pool and tells their owner when to forget them. Fire
 * returns a handle, which the caller passes to Watch until that returns false.
 */
#include "upgrade/PreviewBulletHolder.h"

#include "engine/core/Camera.h"
#include "engine/core/Screen.h"

engine::Shot PreviewBulletHolder::Fire(const engine::vec3& from, float age, uint64_t user) {
    engine::ShotParams params;
    params.position = from;
    // Towards the point one unit ahead: at most one unit a frame, however long the frame.
    params.direction = engine::vec3(0.0f, 0.0f, 1.0f);
    params.motion = engine::ShotMotion::Toward;
    params.speed = kSpeed;
    params.lifetime = kLifetime;
    params.look = look;
    params.user = user;
    params.touches = false;  // nothing reads its contacts
    engine::ShotPool& pool = engine::ShotPool::Active();
    const engine::Shot shot = pool.Fire(params, std::static_pointer_cast<engine::ShotHandler>(shared_from_this()));
    // Moves a late bullet to where it should be by now: 0.04 seconds at 15 units per second is 0.6
    // units ahead.
    if (age > 0.0f) pool.Advance(shot, age);
    return shot;
}

bool PreviewBulletHolder::Watch(engine::Shot shot) const {
    engine::ShotPool& pool = engine::ShotPool::Active();
    if (!pool.Alive(shot)) return false;
    if (hideAbove >= 1.0f) return true;
    const engine::Camera* camera = engine::Camera::main();
    // With hideAbove at 0.75 on a screen 1000 pixels high, the line is at 750. A hidden bullet
    // still counts as alive, so its handle is kept.
    if (camera && camera->WorldToScreenPoint(pool.position(shot)).y > hideAbove * float(engine::Screen::height()))
        pool.SetLook(shot, 0);
    return true;
}
