#pragma once
// Tweens of material colour properties ("_Color", "_EmissionColor", ...), on top of DOTween::To.
#include "engine/render/Material.h"
#include "engine/tween/Tween.h"

#include <string>

namespace engine {

class MeshRenderer;

/// Tweens `property` of `material` to `to` over `duration` seconds. The material must outlive
/// the tween (or kill it); for a renderer's material prefer the overload below.
Tween DOColor(Material& material, Color to, const std::string& property, float duration);
/// Same as above on `material` kept alive by the tween itself.
Tween DOColor(const MaterialPtr& material, Color to, const std::string& property, float duration);
/// Tweens the renderer's own material (slot 0 copy); the tween dies with the renderer.
Tween DOColor(MeshRenderer& renderer, Color to, const std::string& property, float duration);
/// "_Color" shortcuts.
Tween DOColor(MeshRenderer& renderer, Color to, float duration);
Tween DOFade(MeshRenderer& renderer, float alpha, float duration);

}
