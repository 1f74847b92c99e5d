#pragma once
// The editing view: the mouse over the 3D road (orbit, pan, zoom, placing from the palette,
// picking, dragging the selection along and across the road) and every object's number over
// it. It reads ImGui's mouse, so it works only inside the panels' frame.
#include "authoring/EditorSession.h"
#include "engine/core/Math.h"
#include "engine/core/Ref.h"

#include <optional>

class EditorCamera;

class EditorView {
public:
    engine::Ref<EditorCamera> camera;
    Quarrow::Authoring::EditorSession* session = nullptr;
    /// The palette's kind waiting for a click on the road.
    std::optional<Quarrow::Authoring::PlacedKind> placing;

    /// Points the camera at the whole road.
    void FrameRoad();
    /// The opening view: from behind the start, down the first stretch of the road.
    void ViewStart();
    /// Points the camera at the selection (the road when nothing is selected).
    void FrameSelection();

    /// The frame's mouse over the view (not over a panel).
    void Handle();
    /// Every object's number over it, the selection ringed.
    void DrawLabels();

private:
    bool RoadPointUnderMouse(engine::vec2 imguiMouse, Quarrow::Authoring::RoadPlace& place) const;
    int PickObject(engine::vec2 imguiMouse) const;
    float RoadLength() const;

    bool leftDown_ = false;
    bool dragMoved_ = false;
    engine::vec2 pressAt_{0.0f};
    Quarrow::Authoring::RoadPlace dragAnchor_;
};
