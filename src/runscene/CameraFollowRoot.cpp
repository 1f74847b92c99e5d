#include "runscene/CameraFollowRoot.h"

#include <algorithm>
#include <cmath>

void CameraFollowRoot::PostPipelineStageCallback(engine::VirtualCamera&, engine::CameraStage stage,
                                                 engine::CameraState& state, float) {
    // Only the placement of the camera's body is banded; its aim and the rest are left alone.
    if (stage != engine::CameraStage::Body) return;
    const float half = std::fabs(m_XPosition);
    state.position.x = std::clamp(state.position.x, -half, half);
}
