/*
 * Starts two endless relative tweens, one for rotation and one for height.
 */
#include "kit/SpinRotation.h"

#include "engine/core/Transform.h"
#include "engine/tween/Tween.h"

void SpinRotation::Start() {
    engine::DOLocalRotate(transform(), engine::vec3(0.0f, -360.0f, 0.0f), 2.0f, engine::RotateMode::FastBeyond360)
        .SetRelative()
        .SetEase(engine::Ease::Linear)
        .SetLoops(-1, engine::LoopType::Incremental);
    // Yoyo reverses after each one-second leg, so a full rise and fall takes two seconds.
    engine::DOLocalMoveY(transform(), 0.25f, 1.0f)
        .SetRelative()
        .SetEase(engine::Ease::Linear)
        .SetLoops(-1, engine::LoopType::Yoyo);
}
