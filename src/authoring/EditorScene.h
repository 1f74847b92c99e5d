#pragma once
// The editing scene (build index 2): the editing road under an orbiting camera, the level
// editor with the level builder that places a level below it, and the editor's panels.

namespace Quarrow::Scenes {

inline constexpr int kEditorSceneIndex = 2;

/// Registers the editing scene under build index 2.
void RegisterEditorScene();
/// Builds the editing scene into the active scene (what the registered builder runs).
void BuildEditorScene();

}
