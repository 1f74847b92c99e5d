#pragma once
// The editor's window: menus, the hierarchy of placed objects, the palette, the status line,
// the help panel and the questions, drawn with Dear ImGui over the 3D view, with the inspector
// (EditorProperties) and the view's mouse (EditorView); and the editor's shortcut keys. Every
// change goes through the session, so it can be undone. Headless (no ImGui frame) it draws
// nothing and reads nothing.
#include "authoring/EditorProperties.h"
#include "authoring/EditorView.h"
#include "authoring/FileDialog.h"
#include "engine/core/Component.h"
#include "engine/core/Ref.h"

class EditorCamera;

class EditorPanels : public engine::Behaviour {
public:
    engine::Ref<EditorCamera> camera;
    Quarrow::Authoring::EditorSession* session = nullptr;   // lives longer than the scene

    /// The opening view: from behind the start, down the first stretch of the road.
    void ViewStart();
    /// Asked when the window is to close: true when nothing is unsaved; otherwise the panels
    /// ask first and quit themselves.
    static bool ConfirmQuit();

    void OnGUI() override;

private:
    void Wire();
    void HandleKeys();
    void DrawMenuBar();
    void DrawHierarchy();
    void DrawPalette();
    void DrawStatusLine();
    void DrawHelp();
    void DrawBotRuns();
    void DrawQuitDialog();
    void DrawFileDialog();

    EditorView view_;
    EditorProperties inspector_;
    bool showHelp_ = false;
    bool showBotRuns_ = false;
    Quarrow::Authoring::FileDialog files_;
};
