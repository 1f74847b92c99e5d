#pragma once
// The editor's window: menus, the hierarchy of placed objects, the inspector (the level
// editor's fields and buttons, the selected object's marker and place, the library's levels),
// the palette, the status line, the help panel and the merge-grid tab, drawn with Dear ImGui
// over the 3D view; and the mouse and keys of the view: orbit, pan, zoom, placing, picking,
// dragging along and across the road. Every change goes through the session, so it can be
// undone. Headless (no ImGui frame) it draws nothing and reads nothing.
#include "authoring/EditorSession.h"
#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/core/Ref.h"

#include <optional>
#include <string>
#include <vector>

class EditorCamera;

namespace Quarrow::Authoring {
class EditorSession;
}

class EditorPanels : public engine::Behaviour {
public:
    engine::Ref<EditorCamera> camera;
    Quarrow::Authoring::EditorSession* session = nullptr;   // lives longer than the scene

    /// Points the camera at the whole road.
    void FrameRoad();
    /// The opening view: from behind the start, down the first stretch of the road.
    void ViewStart();
    /// Points the camera at the selection (the road when nothing is selected).
    void FrameSelection();
    /// Asked when the window is to close: true when nothing is unsaved; otherwise the panels
    /// ask first and quit themselves.
    static bool ConfirmQuit();

    void OnGUI() override;

private:
    void DrawMenuBar();
    void DrawHierarchy();
    void DrawInspector();
    void DrawLevelTab();
    void DrawLibraryLevels();
    void DrawSelected();
    void DrawGridTab();
    void DrawPalette();
    void DrawStatusLine();
    void DrawHelp();
    void DrawBotRuns();
    void DrawQuitDialog();
    void DrawLabels();
    void HandleView();
    void HandleKeys();
    bool RoadPointUnderMouse(engine::vec2 imguiMouse, Quarrow::Authoring::RoadPlace& place) const;
    int PickObject(engine::vec2 imguiMouse) const;
    float RoadLength() const;

    std::optional<Quarrow::Authoring::PlacedKind> placing_;
    bool showHelp_ = false;
    bool showBotRuns_ = false;
    bool leftDown_ = false;
    bool dragMoved_ = false;
    bool sliderMoved_ = false;
    Quarrow::Authoring::RoadPlace sliderFrom_;
    engine::vec2 pressAt_{0.0f};
    Quarrow::Authoring::RoadPlace dragAnchor_;
    std::vector<int> grid_;   // the merge grid's 15 cell values being edited
    std::string newFilePath_;
    std::string openPath_;
};
