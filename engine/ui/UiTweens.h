#pragma once
// Tweens of user-interface colours and alphas, bound to their component (they die with it).
#include "engine/core/Color.h"
#include "engine/tween/Tween.h"

namespace engine {

class Graphic;
class CanvasGroup;

/// The graphic's (image's or text's) colour to `to`.
Tween DOColor(Graphic& graphic, const Color& to, float duration);
/// Only the alpha of the graphic's colour.
Tween DOFade(Graphic& graphic, float alpha, float duration);
Tween DOFade(CanvasGroup& group, float alpha, float duration);

}
