#pragma once
// The editor's process-wide side. The session (library, history, selection) outlives the
// editing scene, so that a play-test can replace the scene and come back with the edit intact.
#include "authoring/EditorSession.h"
#include "engine/platform/Drivers.h"

#include <filesystem>
#include <functional>

class LevelEditor;

namespace Quarrow::Authoring {

class EditorHost {
public:
    /// The library the editor opens first; empty: the shipped levels.json.
    static void SetLibraryPath(const std::filesystem::path& path);
    /// A level of the library to load when the editor opens (-1: none).
    static void SetStartLevel(int level);
    /// The session, once an editing scene has been built (null before).
    static EditorSession* session();
    /// The editing scene calls this when it is built: the first time the session is made and
    /// opens the library; later the session's edit goes into the new scene.
    static EditorSession& AttachScene(LevelEditor& editor);
    /// Ends the session (tests, the end of `quarrow edit`).
    static void Reset();
    /// Where the scene draws in the editor's window (DriverOptions::gameArea): the 3D view
    /// between the panels; in a play-test the game's own portrait column.
    static engine::GameArea WindowArea(int width, int height, float pixelsPerPoint);
};

}
