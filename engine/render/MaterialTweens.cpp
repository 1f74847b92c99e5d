#include "engine/render/MaterialTweens.h"

#include "engine/render/MeshRenderer.h"

namespace engine {

Tween DOColor(Material& material, Color to, const std::string& property, float duration) {
    Material* m = &material;
    return DOTween::To<Color>([m, property] { return m->GetColor(property); },
                              [m, property](Color c) { m->SetColor(property, c); }, to, duration);
}

Tween DOColor(const MaterialPtr& material, Color to, const std::string& property, float duration) {
    MaterialPtr keep = material;
    return DOTween::To<Color>([keep, property] { return keep->GetColor(property); },
                              [keep, property](Color c) { keep->SetColor(property, c); }, to, duration);
}

Tween DOColor(MeshRenderer& renderer, Color to, const std::string& property, float duration) {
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
