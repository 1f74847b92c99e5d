#include "upgrade/PreviewBulletHolder.h"

#include "engine/core/Camera.h"
#include "engine/core/GameObject.h"
#include "engine/core/Screen.h"
#include "engine/render/MeshRenderer.h"
#include "engine/core/Math.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"

void PreviewBulletHolder::Start() { Destroy(gameObject(), kLifetime); }

void PreviewBulletHolder::Update() {
    Advance(engine::Time::deltaTime());
    HideAboveTheLine();
}

void PreviewBulletHolder::HideAboveTheLine() {
    if (hideAbove >= 1.0f) return;
    auto* look = GetComponent<engine::MeshRenderer>();
    const engine::Camera* camera = engine::Camera::main();
    if (!look || !look->enabled() || !camera) return;
    if (camera->WorldToScreenPoint(transform().position()).y > hideAbove * float(engine::Screen::height()))
        look->SetEnabled(false);
}

void PreviewBulletHolder::Advance(float seconds) {
    // Towards the point one unit ahead: at most one unit a frame, however long the frame.
    engine::Transform& t = transform();
    engine::vec3 ahead = t.position() + t.forward();
    t.SetPosition(engine::math::MoveTowards(t.position(), ahead, kSpeed * seconds));
}
