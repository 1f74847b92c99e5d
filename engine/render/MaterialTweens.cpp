/*
 * Builds tweens whose callbacks read and write a material property by name or, for fades, its
 * alpha directly. The overloads differ in lifetime: the reference form holds a bare pointer, the
 * others keep the material alive through the callbacks, and the renderer forms also set the
 * renderer as target.
 */
#include "engine/render/MaterialTweens.h"

#include "engine/render/MeshRenderer.h"

namespace engine {

Tween DOColor(Material& material, Color to, const std::string& property, float duration) {
    Material* m = &material;
    return DOTween::To<Color>([m, name = std::string(property)] { return m->GetColor(name); },
                              [m, name = std::string(property)](Color c) { m->SetColor(name, c); }, to, duration);
}

Tween DOColor(const MaterialPtr& material, Color to, const std::string& property, float duration) {
    // The property's name is kept in each callback (a short name stays inside the string).
    return DOTween::To<Color>([keep = material, name = std::string(property)] { return keep->GetColor(name); },
                              [keep = material, name = std::string(property)](Color c) { keep->SetColor(name, c); }, to,
                              duration);
}

Tween DOColor(MeshRenderer& renderer, Color to, const std::string& property, float duration) {
    // The renderer gets its own copy here, so others sharing the material keep their colour.
    // Replacing slot 0 later leaves the tween driving the old copy.
    Tween t = DOColor(renderer.materialPtr(), to, property, duration);
    t.SetTarget(renderer);
    return t;
}

Tween DOColor(MeshRenderer& renderer, Color to, float duration) { return DOColor(renderer, to, "_Color", duration); }

Tween DOFade(MeshRenderer& renderer, float alpha, float duration) {
    MaterialPtr m = renderer.materialPtr();
    Tween t = DOTween::To<float>([m] { return m->color.a; }, [m](float a) { m->color.a = a; }, alpha, duration);
    t.SetTarget(renderer);
    return t;
}

}
