#pragma once
// A hook on the run camera's rig: while the character runs, the camera may move sideways only
// within a band around the road's centre line, so steering does not swing the view too far.
// The camera manager removes it when the road ends.
#include "engine/camera/CameraExtension.h"

class CameraFollowRoot : public engine::CameraExtension {
public:
    /// Lock the camera's X position to this value: half the width of the band in which the
    /// camera may move sideways, world units.
    float m_XPosition = 0.0f;

    void PostPipelineStageCallback(engine::VirtualCamera& vcam, engine::CameraStage stage, engine::CameraState& state,
                                   float deltaTime) override;
};
