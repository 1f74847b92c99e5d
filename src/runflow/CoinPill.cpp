/*
 * Gives flying coins a world point to land on and swells the pill briefly on request. Enabling
 * publishes the instance through a file-local reference that Current reads. Awake records the
 * resting scale, which each pulse starts from and ends on.
 */
#include "runflow/CoinPill.h"

#include "engine/core/Camera.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/ui/RectTransform.h"

namespace {
engine::Ref<CoinPill> g_current;
}

CoinPill* CoinPill::Current() { return g_current.get(); }

void CoinPill::Awake() {
    if (!icon) icon = GetComponent<engine::RectTransform>();
    restScale_ = transform().localScale();
}

void CoinPill::OnEnable() { g_current = *this; }

void CoinPill::OnDisable() {
    // Another pill may have been enabled since; its entry must survive this one's disabling.
    if (g_current.get() == this) g_current = {};
    pulse_.Kill();
    transform().SetLocalScale(restScale_);
}

engine::vec3 CoinPill::LandingPoint(float depth) const {
    const engine::Camera* camera = engine::Camera::main();
    if (!camera || !icon) return transform().position();
    const engine::Rect r = icon->rect();
    return camera->ScreenToWorldPoint(engine::vec3(r.x + 0.5f * r.width, r.y + 0.5f * r.height, depth));
}

void CoinPill::Pulse() {
    pulse_.Kill();
    engine::Transform& t = transform();
    t.SetLocalScale(restScale_);
    auto sequence = engine::DOTween::MakeSequence();
    // With the defaults, 0.08 s up to 1.2 times the resting scale, then 0.12 s back.
    sequence.Append(engine::DOScale(t, restScale_ * pulseScale, 0.4f * pulseTime).SetEase(engine::Ease::OutQuad))
        .Append(engine::DOScale(t, restScale_, 0.6f * pulseTime).SetEase(engine::Ease::InOutQuad));
    pulse_ = sequence.tween();
    pulse_.SetTarget(gameObject()).SetUpdate(true);
}
