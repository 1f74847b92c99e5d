#pragma once
// The editing environment around the level editor, apart from how it is drawn: the library
// file, the status line, the selection, placing and moving on the road, and the undo history
// of every change (the editor's buttons included). The window's panels and `quarrow edit`
// both drive the editor through this, so tests drive it the same way without a window.
#include "authoring/EditState.h"
#include "engine/core/Ref.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class LevelEditor;

namespace Quarrow::Authoring {

/// Road lanes and steps for snapping a place on the road.
struct PlacementGrid {
    static constexpr float kLaneWidth = 1.2f;        // lanes at 0, ±1.2, ±2.4
    static constexpr float kOuterLane = 2.4f;
    static constexpr float kRoadHalfWidth = 3.0f;    // an unsnapped offset stays within this
    static constexpr double kPercentStep = 0.01;     // 1 % of the road
};

/// A place on the road: percent 0..1 along it, offset sideways (world units).
struct RoadPlace {
    double percent = 0.0;
    float offset = 0.0f;
};

/// Keeps a place on the road; with `snap`, on the nearest lane and the nearest 1 % step.
RoadPlace SnapPlace(RoadPlace place, bool snap);
/// The place on a straight road of `roadLength` along +z under world point (x, z).
RoadPlace PlaceOfWorldPoint(float x, float z, float roadLength);

class EditorSession {
public:
    struct Status {
        std::string text;
        bool error = false;
        bool warning = false;   // done, with something the designer should know
    };

    explicit EditorSession(LevelEditor& editor);

    LevelEditor& editor() const;
    bool attached() const { return bool(editor_); }
    /// Keeps a picture of the edit before the editing scene goes (a play-test).
    void Park();
    /// A new editing scene was built: the session's library and the parked edit go into it.
    void Attach(LevelEditor& editor);
    /// The library being edited (shared with the editor and the scene's level builder).
    const Level::LevelLibraryPtr& library() const { return library_; }

    // ---- the library file ----
    /// Reads the library at `path` into the editor; unsaved changes are refused unless
    /// `discardChanges`. A file that fails to load keeps nothing of it: a library already open
    /// stays open; without one the editor gets an empty library, and Save refuses to write over
    /// the failed file. The error is shown. Returns false on failure.
    bool Open(const std::filesystem::path& path, bool discardChanges = false);
    /// Writes the library through the strict writer (temporary file, then replace). A read-only
    /// file, a value the file could not load again or a failed write is an error in the status
    /// line; the edit and the file stay as they were. Returns false on failure.
    bool Save();
    /// Saves into another file, which becomes the library's file.
    bool SaveAs(const std::filesystem::path& path);
    const std::filesystem::path& libraryPath() const { return path_; }
    /// The library differs from the file it came from.
    bool unsaved() const;
    /// The scene holds objects that differ from the level last loaded or stored (work that
    /// quitting would lose even with the library saved).
    bool sceneChanged() const;

    // ---- operations, each one step of the undo history ----
    /// Runs button `index` of LevelEditor::Buttons(). Errors go to the status line and the log.
    bool Press(int index);
    /// Changes fields or markers by hand (a function of the editor), as one undoable step.
    /// Changes with the same non-zero `mergeKey` in a row (one slider being dragged) make one
    /// step, until EndMerge or any other operation.
    bool Change(const std::string& what, const std::function<void(LevelEditor&)>& change, unsigned mergeKey = 0);
    void EndMerge() { mergeKey_ = 0; }
    /// Places a new object of `kind` at `place` and selects it; a new finale replaces the old.
    bool Place(PlacedKind kind, RoadPlace place);
    /// Moves the selection by the difference from `from` to `to` (snapped unless `snap` is false).
    bool MoveSelection(RoadPlace from, RoadPlace to, bool snap);
    bool DeleteSelection();
    bool DuplicateSelection();

    /// A drag: the moves in between are live and leave no history; EndDrag makes one step.
    void BeginDrag();
    void DragSelection(RoadPlace from, RoadPlace to, bool snap);
    void EndDrag();
    bool dragging() const { return dragging_; }

    bool Undo();
    bool Redo();
    bool canUndo() const { return !undo_.empty(); }
    bool canRedo() const { return !redo_.empty(); }
    const std::string& undoName() const;
    const std::string& redoName() const;

    // ---- selection: indexes of the objects below the editor, in scene order ----
    std::vector<engine::GameObject*> Objects() const;
    const std::vector<int>& selection() const { return selection_; }
    void Select(int index, bool add);
    void SelectNone() { selection_.clear(); }
    bool IsSelected(int index) const;

    const Status& status() const { return status_; }
    void Report(const std::string& text, bool error);
    /// A step that worked but left something to see to (a level stored without its difficulty).
    void Warn(const std::string& text);
    /// Says so when level `index` of the library has a levelPercent of 0: there nothing keeps
    /// the blocks' hit points up at a weak gun, and a play-test shows blocks of "0". True then.
    bool WarnIfWithoutDifficulty(int index, const std::string& what);

private:
    struct Step {
        std::string name;
        EditState before;
        EditState after;
    };
    bool Run(const std::string& name, const std::function<void()>& change);
    void Record(const std::string& name, EditState before);
    void MoveLive(RoadPlace from, RoadPlace to, bool snap);
    void PutBack(const EditState& state, const std::vector<int>& selection);

    engine::Ref<LevelEditor> editor_;
    Level::LevelLibraryPtr library_;
    std::unique_ptr<EditState> parked_;
    std::filesystem::path path_;
    bool loaded_ = false;                       // the file at path_ loaded (Save may write it)
    Level::LevelLibrary saved_;                 // the library as the file holds it
    std::vector<PlacedObject> stored_;          // the scene as last loaded or stored
    std::vector<Step> undo_, redo_;
    std::vector<int> selection_;
    unsigned mergeKey_ = 0;
    bool dragging_ = false;
    EditState dragStart_;
    std::vector<PlacedObject> dragFrom_;
    Status status_;
};

}
