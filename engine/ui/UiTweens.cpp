/*
 * Each tween reads and writes its component through a captured plain pointer, so SetTarget is
 * needed to tie the tween's life to the component's.
 */
#include "engine/ui/UiTweens.h"

#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Graphic.h"

namespace engine {

Tween DOColor(Graphic& graphic, const Color& to, float duration) {
    Graphic* g = &graphic;
    return DOTween::To<Color>([g] { return g->color; }, [g](Color c) { g->color = c; }, to, duration).SetTarget(graphic);
}

Tween DOFade(Graphic& graphic, float alpha, float duration) {
    Graphic* g = &graphic;
    // Only the alpha is written, so red, green and blue may change during the fade.
    return DOTween::To<float>([g] { return g->color.a; }, [g](float a) { g->color.a = a; }, alpha, duration).SetTarget(graphic);
}

Tween DOFade(CanvasGroup& group, float alpha, float duration) {
    CanvasGroup* g = &group;
    return DOTween::To<float>([g] { return g->alpha; }, [g](float a) { g->alpha = a; }, alpha, duration).SetTarget(group);
}

}
