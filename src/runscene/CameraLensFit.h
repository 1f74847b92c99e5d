#pragma once
// A hook on the run camera's rig that fits its lens to the screen's shape: on a screen taller
// than the lens was framed for, the view widens upwards and downwards until it again shows
// `horizontalFieldOfView`, so the road's full width stays in the picture on every phone from
// 9:16 to 9:21; on wider screens (tablets) the lens's own vertical angle holds.
#include "engine/camera/CameraExtension.h"

class CameraLensFit : public engine::CameraExtension {
public:
    float horizontalFieldOfView = 37.6f;   // degrees, the least the screen shows across
    float maxFieldOfView = 85.0f;          // degrees, vertical: past this the picture bends too much

    /// The vertical angle, degrees, that shows at least `horizontalFieldOfView` across a screen
    /// of `aspect` (width / height) and never less than `lensFieldOfView`.
    float FittedFieldOfView(float lensFieldOfView, float aspect) const;

    void PostPipelineStageCallback(engine::VirtualCamera& vcam, engine::CameraStage stage, engine::CameraState& state,
                                   float deltaTime) override;
};
