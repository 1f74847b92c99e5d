#pragma once
// The inspector panel: the level editor's fields and its six buttons, the selected object's
// marker and place with drag-sliders in the records' ranges, the library's levels with their
// levelPercent, and the merge-grid tab on the stored progress. Every edit is a step of the
// session's history; a slider held and moved is one step.
#include "authoring/EditorSession.h"

#include <vector>

class EditorView;

class EditorProperties {
public:
    Quarrow::Authoring::EditorSession* session = nullptr;
    EditorView* view = nullptr;   // framed again after a load

    /// Draws the panel at the right edge between `top` and `bottom` (ImGui points).
    void Draw(float top, float bottom, float width);

private:
    void DrawLevelTab();
    void DrawSelected();
    void DrawLibraryLevels();
    void DrawGridTab();

    bool sliderMoved_ = false;
    Quarrow::Authoring::RoadPlace sliderFrom_;
    std::vector<int> grid_;   // the merge grid's 15 cell values being edited
};
