#pragma once
// Whether the game is being edited rather than played. The editing scene switches it on while
// it is loaded; every other scene plays the game, and there the level editor and the editing
// markers remove themselves so that the placed objects behave as ordinary game objects.

namespace Quarrow::Authoring {

bool IsEditing();
/// Set by the editing scene when it is built, cleared when any other scene is built.
void SetEditing(bool editing);

}
