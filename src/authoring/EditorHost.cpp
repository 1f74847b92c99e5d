#include "authoring/EditorHost.h"

#include "authoring/LevelEditor.h"
#include "content/LibraryFiles.h"
#include "engine/core/Application.h"

#include <memory>

namespace Quarrow::Authoring {
namespace {
std::filesystem::path g_path;
std::unique_ptr<EditorSession> g_session;
}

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
    g_session->Open(path);
    return *g_session;
}

void EditorHost::Reset() { g_session.reset(); }

}
