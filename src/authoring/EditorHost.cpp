/*
 * Keeps one editing session alive in file-level state while editing scenes come and go. The first
 * scene attached creates the session and opens a library; a later one is attached to that same
 * session with its edit. The library path and start level are read only on the attach that creates
 * the session, so set them before it; Reset lets the next attach start afresh.
 */
#include "authoring/EditorHost.h"

#include "authoring/EditorLayout.h"
#include "authoring/LevelEditor.h"
#include "authoring/PlayTest.h"
#include "content/LibraryFiles.h"
#include "engine/core/Application.h"

#include <memory>

namespace Quarrow::Authoring {
namespace {
std::filesystem::path g_path;
std::unique_ptr<EditorSession> g_session;
int g_startLevel = -1;
}

void EditorHost::SetStartLevel(int level) { g_startLevel = level; }

void EditorHost::SetLibraryPath(const std::filesystem::path& path) { g_path = path; }

EditorSession* EditorHost::session() { return g_session.get(); }

EditorSession& EditorHost::AttachScene(LevelEditor& editor) {
    if (g_session) {
        g_session->Attach(editor);
        return *g_session;
    }
    g_session = std::make_unique<EditorSession>(editor);
    const std::filesystem::path path =
        g_path.empty() ? std::filesystem::path(engine::Application::assetPath()) / Content::LEVELS_FILE : g_path;
    if (g_session->Open(path) && g_startLevel >= 0) {
        g_session->Change("levelToLoad", [](LevelEditor& e) { e.levelToLoad = g_startLevel; });
        // The button is found by the operation it carries, so its place in the list may change.
        for (size_t i = 0; i < LevelEditor::Buttons().size(); ++i)
            if (LevelEditor::Buttons()[i].operation == &LevelEditor::LoadLevel) g_session->Press(int(i));
    }
    return *g_session;
}

void EditorHost::Reset() { g_session.reset(); }

engine::GameArea EditorHost::WindowArea(int width, int height, float pixelsPerPoint) {
    if (playTesting()) return engine::FitGameArea(width, height);
    return EditorLayout::ViewArea(width, height, pixelsPerPoint);
}

}
