/*
 * Widens the vertical lens angle at the Finalize stage when the screen is too narrow for the
 * wanted horizontal one.
 */
#include "runscene/CameraLensFit.h"

#include "engine/core/Math.h"
#include "engine/core/Screen.h"

#include <algorithm>
#include <cmath>

float CameraLensFit::FittedFieldOfView(float lensFieldOfView, float aspect) const {
    if (!(aspect > 0.0f)) return lensFieldOfView;
    // Half-angle tangents scale with the aspect: tan 18.8° is about 0.340, and at 9:16 0.340 /
    // 0.5625 is 0.605, so about 62.4° vertical.
    const float across = std::tan(0.5f * horizontalFieldOfView * engine::math::kDeg2Rad);
    const float needed = 2.0f * std::atan(across / aspect) * engine::math::kRad2Deg;
    // The cap limits only the widening; a lens already past it keeps its angle.
    return std::max(lensFieldOfView, std::min(needed, maxFieldOfView));
}

void CameraLensFit::PostPipelineStageCallback(engine::VirtualCamera&, engine::CameraStage stage,
                                              engine::CameraState& state, float) {
    if (stage != engine::CameraStage::Finalize) return;
    const float aspect = float(engine::Screen::width()) / float(std::max(1, engine::Screen::height()));
    state.fieldOfView = FittedFieldOfView(state.fieldOfView, aspect);
}
