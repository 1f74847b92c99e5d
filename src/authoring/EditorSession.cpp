/*
 * Turns edits into pairs of captured states, so undo and redo put a whole picture back instead of
 * reversing an operation. Button presses, field changes, placing, deleting and duplicating pass
 * through Run, which captures, calls the change, catches its exception and gives the earlier
 * picture to Record. A drag bypasses Run: it moves objects live between BeginDrag and EndDrag and
 * is recorded once at the end. Objects are known by their child index below the editor, so indexes
 * are checked against a fresh list before use. The library is one shared object changed in place,
 * with saved_ as the copy it is compared with and loaded_ deciding whether Save may replace an
 * existing file.
 */
#include "authoring/EditorSession.h"

#include "authoring/LevelEditor.h"
#include "content/LibraryFiles.h"
#include "content/SoHolders.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/core/Transform.h"
#include "engine/path/SplineFollower.h"
#include "engine/path/SplinePositioner.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <set>

namespace Quarrow::Authoring {

namespace fs = std::filesystem;

namespace {

// undoName and redoName return references, so an empty history needs a string that outlives the
// call.
const std::string kNothing;

// The editor and the scene's level builder read the same library object.
void ShareLibrary(LevelEditor& editor, const Level::LevelLibraryPtr& library) {
    // The pointer is shared, not the contents, so a later assignment through library_ reaches the
    // editor and the holders without another call.
    editor.currentLibrary = library;
    for (auto* holders : editor.gameObject().scene().FindObjectsOfType<SO::SoHolders>()) holders->LevelLibrary = library;
}

// Finale kinds follow rules of their own in this code: pinned to the road's end, one per level,
// not dragged and not duplicated.
bool IsFinale(PlacedKind kind) { return kind == PlacedKind::Boss || kind == PlacedKind::Crowd; }

// What the palette places: a small block, a barrel, a slow enemy, a boss or a crowd of 20.
PlacedObject NewObject(PlacedKind kind, RoadPlace place) {
    PlacedObject o;
    o.kind = kind;
    // A finale ignores the place that was clicked: percent becomes 1.0 and the offset zero.
    o.percent = IsFinale(kind) ? 1.0 : place.percent;
    o.offset = IsFinale(kind) ? glm::vec2(0.0f) : glm::vec2(place.offset, 0.0f);
    switch (kind) {
    case PlacedKind::Block:
        // The same numbers go into the typed record and into the marker, here 10 and 1. Change one
        // and the other has to follow, or the two disagree about the same object.
        o.block = Data::BlockData(o.offset, float(o.percent), 10, 1);
        o.marker.hp = 10;
        o.marker.coinAmount = 1;
        break;
    case PlacedKind::Barrel:
        o.barrel = Data::BarrelData(1, LevelEditor::kSavedBarrelRadius, place.offset, float(o.percent));
        o.marker.hp = 1;
        break;
    case PlacedKind::Enemy:
        o.enemy = Data::EnemyData(5, place.offset, 3, float(o.percent));
        o.marker.hp = 5;
        o.marker.moveSpeed = 3;
        break;
    case PlacedKind::Boss:
        o.boss = Data::BossData(100, 2.0f, 3, 0.3f);
        o.marker.hp = 100;
        o.marker.delayBetweenShoots = 2.0f;
        o.marker.bulletPerShotCount = 3;
        o.marker.delayBetweenBulletSpawn = 0.3f;
        break;
    case PlacedKind::Crowd:
        o.crowd = Data::CrowdData(3, 3.0f, 0.5f, 20);
        o.marker.hp = 3;
        o.marker.speed = 3.0f;
        o.marker.spawnDelay = 0.5f;
        o.marker.count = 20;
        break;
    }
    return o;
}

// A file the designer marked read-only is not replaced behind their back, even where the
// folder would allow the rename.
bool ReadOnly(const fs::path& path) {
    std::error_code ec;
    const auto status = fs::status(path, ec);
    // A missing file, or one whose status can't be read, counts as writable, so saving to a new
    // path gets past this check.
    if (ec || !fs::exists(status)) return false;
    const auto writable = fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
    // One write bit of any class is enough: mode 0444 is read-only, 0644 is not.
    return (status.permissions() & writable) == fs::perms::none;
}

}

RoadPlace SnapPlace(RoadPlace place, bool snap) {
    // Neither rounding nor std::clamp removes a NaN, so values that aren't finite become 0 before
    // any arithmetic.
    double percent = std::isfinite(place.percent) ? place.percent : 0.0;
    float offset = std::isfinite(place.offset) ? place.offset : 0.0f;
    if (snap) {
        // Percent 0.237 is 23.7 steps, which rounds to 24 and gives 0.24.
        percent = std::round(percent / PlacementGrid::kPercentStep) * PlacementGrid::kPercentStep;
        offset = std::round(offset / PlacementGrid::kLaneWidth) * PlacementGrid::kLaneWidth;
        // Offset 3.1 is 2.58 lanes, rounds to 3 and gives 3.6, beyond the outer lane, so it is
        // brought back to 2.4.
        offset = std::clamp(offset, -PlacementGrid::kOuterLane, PlacementGrid::kOuterLane);
        // Rounding -0.4 to a lane gives negative zero; this makes it plain 0.
        if (std::fabs(offset) < 1e-4f) offset = 0.0f;
    }
    // The road's bounds hold without snapping too: a free offset of 5.0 ends at 3.0.
    return {std::clamp(percent, 0.0, 1.0),
            std::clamp(offset, -PlacementGrid::kRoadHalfWidth, PlacementGrid::kRoadHalfWidth)};
}

// z 30 on a road of 120 gives 0.25. The result isn't clamped, so a drag can measure differences
// past the road's ends; a road of length 0 gives percent 0 instead of a division by zero.
RoadPlace PlaceOfWorldPoint(float x, float z, float roadLength) {
    return {roadLength > 0.0f ? double(z) / double(roadLength) : 0.0, x};
}

// library_ is set here and not replaced later, only assigned through, which is why the other
// methods dereference it without a null check.
EditorSession::EditorSession(LevelEditor& editor)
    : editor_(&editor), library_(editor.currentLibrary ? editor.currentLibrary : std::make_shared<Level::LevelLibrary>()) {
    ShareLibrary(editor, library_);
}

// Run calls this before its try block, so there the exception passes to the caller instead of
// becoming a status message.
LevelEditor& EditorSession::editor() const {
    if (!editor_) throw std::logic_error("[EditorSession] the editing scene is gone");
    return *editor_;
}

// Must run while the editor still exists; once it is gone nothing is captured and an earlier
// parked picture stays.
void EditorSession::Park() {
    if (editor_) parked_ = std::make_unique<EditState>(Capture(*editor_));
}

void EditorSession::Attach(LevelEditor& editor) {
    editor_ = &editor;
    ShareLibrary(editor, library_);
    if (parked_) {
        // A parked picture is used once. Without one, the new scene keeps the objects it was built
        // with.
        Restore(editor, *parked_);
        parked_.reset();
    }
}

// ---------------------------------------------------------------- files

bool EditorSession::Open(const fs::path& path, bool discardChanges) {
    if (unsaved() && !discardChanges) {
        Report("the library " + path_.string() + " has unsaved changes: save it first, or open again to discard them", true);
        return false;
    }
    try {
        // Reading into a local means a throw leaves path_, library_, saved_ and loaded_ untouched,
        // which the catch block relies on.
        Level::LevelLibrary read = Content::LoadLevelLibrary(path);
        path_ = path;
        *library_ = read;
        // The comparison copy is taken from the same read, so unsaved() is false right after
        // opening.
        saved_ = std::move(read);
        loaded_ = true;
        // The steps were captured while the previous library was in use, so none of them may be
        // restored over the new one.
        undo_.clear();
        redo_.clear();
        Report("opened " + path.string() + " (" + std::to_string(library_->Levels.size()) + " levels)", false);
        return true;
    } catch (const std::exception& e) {
        if (loaded_) {
            // The library that is open stays open.
            Report("the library " + path.string() + " did not load; " + path_.string() + " stays open: " + e.what(), true);
            return false;
        }
        // path_ names the failed file while loaded_ stays false, the pair that makes Save refuse
        // while that file exists. Library and saved_ are both emptied, so nothing counts as
        // unsaved.
        path_ = path;
        *library_ = {};
        saved_ = {};
        Report(std::string("the library did not load, nothing will be written over it: ") + e.what(), true);
        return false;
    }
}

bool EditorSession::Save() {
    if (path_.empty()) {
        Report("no library file to save into: use Save as", true);
        return false;
    }
    // If the file that failed to load has since disappeared, there is nothing to protect and the
    // save goes on.
    if (!loaded_ && fs::exists(path_)) {
        Report("the library " + path_.string() + " did not load, so it is not written over; open it again once it "
               "is fixed, or save as another file", true);
        return false;
    }
    if (ReadOnly(path_)) {
        Report("cannot save: " + path_.string() + " is read-only; the edit is kept", true);
        return false;
    }
    try {
        Content::SaveLevelLibrary(*library_, path_);
    } catch (const std::exception& e) {
        Report(std::string("cannot save, the edit is kept: ") + e.what(), true);
        return false;
    }
    // Moves only after the write succeeded; set earlier, a failed write would make the edit look
    // saved.
    saved_ = *library_;
    loaded_ = true;
    Report("saved " + path_.string() + " (" + std::to_string(library_->Levels.size()) + " levels)", false);
    return true;
}

// Save reads path_ and loaded_, so both are set before the call and put back if it fails. A later
// plain Save then still goes to the old file under the old protection.
bool EditorSession::SaveAs(const fs::path& path) {
    const fs::path old = path_;
    const bool oldLoaded = loaded_;
    path_ = path;
    loaded_ = true;  // a new file, chosen on purpose
    if (Save()) return true;
    path_ = old;
    loaded_ = oldLoaded;
    return false;
}

// Compared by value, so a change that is edited back to its old value no longer counts as unsaved.
bool EditorSession::unsaved() const { return *library_ != saved_; }

bool EditorSession::sceneChanged() const {
    if (!editor_) return false;
    const auto objects = Capture(*editor_).objects;
    // An empty scene is never reported as changed, even if stored_ holds objects.
    return !objects.empty() && objects != stored_;
}

// ---------------------------------------------------------------- history

void EditorSession::Report(const std::string& text, bool error) {
    // The warning flag is left out and so falls back to false, which ends an earlier warning.
    status_ = {text, error};
    if (error) engine::Log::Error("[LevelEditor] " + text);
    else engine::Log::Info("[LevelEditor] " + text);
}

void EditorSession::Warn(const std::string& text) {
    status_ = {text, false, true};
    engine::Log::Warning("[LevelEditor] " + text);
}

// Only an exact 0 warns: 0.01 passes, and so does an index outside the library. On true the status
// line has been replaced, so call it after the step it describes.
bool EditorSession::WarnIfWithoutDifficulty(int index, const std::string& what) {
    if (index < 0 || size_t(index) >= library_->Levels.size() || library_->Levels[size_t(index)].levelPercent != 0.0f)
        return false;
    Warn(what + ": level " + std::to_string(index) + " has a levelPercent of 0, so at a weak gun its blocks play with "
         "0 hit points; set it with the slider beside the level in the library list");
    return true;
}

void EditorSession::Record(const std::string& name, EditState before) {
    EditState after = Capture(editor());
    // A change that leaves an equal picture makes no step and keeps the redo list.
    if (after == before) return;
    undo_.push_back({name, std::move(before), std::move(after)});
    // Redo steps lead on from a state that the new edit has just left, so they can't be applied
    // any more.
    redo_.clear();
}

bool EditorSession::Run(const std::string& name, const std::function<void()>& change) {
    // Ends any slider merge, so the next Change starts a step of its own.
    mergeKey_ = 0;
    EditState before = Capture(editor());
    bool ok = true;
    try {
        change();
        // Replaces whatever status the change itself set; a caller with more to say reports after
        // Run returns.
        status_ = {name, false};
    } catch (const std::exception& e) {
        ok = false;
        Report(name + ": " + e.what(), true);
    }
    // A failed step may have changed the scene already (a load clears first): it can be undone too.
    Record(name, std::move(before));
    const int count = int(Objects().size());
    // The change may have removed objects: with 5 left, index 4 stays selected and 5 is dropped.
    // This runs after a failed change too.
    std::erase_if(selection_, [count](int i) { return i >= count; });
    return ok;
}

bool EditorSession::Press(int index) {
    const auto buttons = LevelEditor::Buttons();
    if (index < 0 || size_t(index) >= buttons.size()) {
        Report("no button " + std::to_string(index), true);
        return false;
    }
    const auto& button = buttons[size_t(index)];
    // A button may clear or rebuild the objects, after which the old indexes could point at
    // different ones.
    selection_.clear();
    // The member function identifies the button, so captions and their order can change freely.
    const bool saves = button.operation == &LevelEditor::SaveLevel;
    const bool stores = saves || button.operation == &LevelEditor::LoadLevel;
    const auto scene = stores ? Capture(editor()).objects : std::vector<PlacedObject>{};
    // A save into a stored level replaces its levelPercent with 0: the designer hears what it was.
    const LevelEditor& e = editor();
    const bool resave = saves && e.resaveLevel && e.saveIntoLevelId >= 0 && size_t(e.saveIntoLevelId) < library_->Levels.size();
    // Has to be read before Run, because the save overwrites it.
    const float replacedPercent = resave ? library_->Levels[size_t(e.saveIntoLevelId)].levelPercent : 0.0f;
    const bool ok = Run(std::string(button.caption), [&] { (editor().*button.operation)(); });
    // What was stored is the scene before a save (which may clear it); what was loaded is the scene after.
    if (ok && saves) {
        stored_ = scene;
        // Without a resave the stored level is taken to be the last one: index 3 in a library of
        // 4.
        const int stored = resave ? editor().saveIntoLevelId : int(library_->Levels.size()) - 1;
        char was[48] = "";
        if (replacedPercent != 0.0f) std::snprintf(was, sizeof was, " (it was %.2f)", double(replacedPercent));
        // Comes after Run, whose own status would otherwise replace the warning.
        WarnIfWithoutDifficulty(stored, std::string(button.caption) + was);
    }
    if (ok && button.operation == &LevelEditor::LoadLevel) stored_ = Capture(editor()).objects;
    return ok;
}

bool EditorSession::Change(const std::string& what, const std::function<void(LevelEditor&)>& change, unsigned mergeKey) {
    // Dragging a slider from 10 over 11 to 12 makes one step with 10 before and 12 after. The name
    // must match as well as the key, and Undo, Redo, Run and BeginDrag zero the key, so a merge
    // can't reach across them.
    if (mergeKey != 0 && mergeKey == mergeKey_ && !undo_.empty() && undo_.back().name == what) {
        try {
            change(editor());
        } catch (const std::exception& e) {
            Report(what + ": " + e.what(), true);
            return false;
        }
        // Only the later picture is replaced; the earlier one stays as it was before the first
        // change of the series.
        undo_.back().after = Capture(editor());
        return true;
    }
    const size_t steps = undo_.size();
    const bool ok = Run(what, [&] { change(editor()); });
    // The key is kept only if Run added a step. After a change without effect, the next one would
    // otherwise be merged into an older step. It is set here because Run zeroes it.
    mergeKey_ = undo_.size() > steps ? mergeKey : 0;
    return ok;
}

void EditorSession::PutBack(const EditState& state, const std::vector<int>& selection) {
    Restore(editor(), state);
    // Undo and Redo pass selection_ itself, a self-assignment that std::vector allows. The
    // restored scene may hold fewer objects, hence the pruning below.
    selection_ = selection;
    const int count = int(Objects().size());
    std::erase_if(selection_, [count](int i) { return i >= count; });
}

bool EditorSession::Undo() {
    mergeKey_ = 0;
    if (undo_.empty()) return false;
    // The step moves whole between the two stacks, so both pictures stay at hand for either
    // direction. Going through Run instead would record the undo as a new edit and clear redo_.
    Step step = std::move(undo_.back());
    undo_.pop_back();
    PutBack(step.before, selection_);
    Report("undone: " + step.name, false);
    redo_.push_back(std::move(step));
    return true;
}

bool EditorSession::Redo() {
    mergeKey_ = 0;
    if (redo_.empty()) return false;
    Step step = std::move(redo_.back());
    redo_.pop_back();
    // The mirror of Undo: the later picture is restored and the step goes back to undo_.
    PutBack(step.after, selection_);
    Report("redone: " + step.name, false);
    undo_.push_back(std::move(step));
    return true;
}

const std::string& EditorSession::undoName() const { return undo_.empty() ? kNothing : undo_.back().name; }
const std::string& EditorSession::redoName() const { return redo_.empty() ? kNothing : redo_.back().name; }

// ---------------------------------------------------------------- objects

std::vector<engine::GameObject*> EditorSession::Objects() const {
    // A fresh snapshot in child order. Callers can destroy or add objects while walking it, but
    // its indexes fit the scene only until the children change.
    std::vector<engine::GameObject*> out;
    if (!editor_) return out;
    const engine::Transform& self = editor_->transform();
    for (int i = 0; i < self.childCount(); ++i) out.push_back(&self.GetChild(i).gameObject());
    return out;
}

void EditorSession::Select(int index, bool add) {
    if (!add) selection_.clear();
    // A bad index such as -1 therefore clears the selection without add and leaves it alone with
    // add.
    if (index < 0 || index >= int(Objects().size())) return;
    auto it = std::find(selection_.begin(), selection_.end(), index);
    if (it != selection_.end()) {
        if (add) selection_.erase(it);  // Shift-click on a selected object drops it
        return;
    }
    selection_.push_back(index);
}

bool EditorSession::IsSelected(int index) const {
    return std::find(selection_.begin(), selection_.end(), index) != selection_.end();
}

bool EditorSession::Place(PlacedKind kind, RoadPlace place) {
    // Indexed by the enum's value, so the names must stay in the order of PlacedKind.
    static const char* kNames[] = {"place a block", "place a barrel", "place a road enemy", "place the boss",
                                   "place the crowd"};
    return Run(kNames[int(kind)], [&] {
        LevelEditor& e = editor();
        if (IsFinale(kind)) {
            // One finale per level: the new one takes the old one's place.
            for (engine::GameObject* go : Objects()) {
                PlacedObject o;
                if (CaptureObject(*go, o) && IsFinale(o.kind)) engine::Object::DestroyImmediate(go);
            }
        }
        Build(e, NewObject(kind, place));
        // The new object is taken to be the last child, so its index is the count less one.
        selection_ = {int(Objects().size()) - 1};
    });
}

void EditorSession::MoveLive(RoadPlace from, RoadPlace to, bool snap) {
    auto objects = Objects();
    for (size_t k = 0; k < selection_.size(); ++k) {
        const int index = selection_[k];
        if (index < 0 || index >= int(objects.size()) || k >= dragFrom_.size()) continue;
        // Each move starts from where the object stood when the drag began, not from where it is
        // now. From 0.50, a mouse path from 0.20 to 0.234 gives 0.534, snapped to 0.53; adding up
        // small snapped moves would round each of them away.
        const PlacedObject& start = dragFrom_[k];
        if (IsFinale(start.kind)) continue;  // the finale stands at the road's end
        RoadPlace target{start.percent + (to.percent - from.percent), start.offset.x + (to.offset - from.offset)};
        target = SnapPlace(target, snap);
        PlacedObject moved;
        // Captured again for the parts a drag doesn't touch, such as the offset's y.
        CaptureObject(*objects[size_t(index)], moved);
        moved.percent = target.percent;
        moved.offset.x = target.offset;
        // Move in place: the positioner or the follower carries the object along the road.
        engine::GameObject& go = *objects[size_t(index)];
        if (auto* p = go.GetComponent<engine::SplinePositioner>()) {
            p->SetPercent(moved.percent);
            p->SetOffset(moved.offset);
        }
        if (auto* f = go.GetComponent<engine::SplineFollower>()) {
            // The start moves along with the current position, so the follower doesn't keep its
            // old starting place.
            f->startPercent = moved.percent;
            f->SetPercent(moved.percent);
            f->SetOffset(moved.offset);
        }
    }
}

void EditorSession::BeginDrag() {
    if (dragging_ || !editor_) return;
    mergeKey_ = 0;
    dragging_ = true;
    // The whole state before the first live move, which EndDrag records as the step's earlier
    // picture.
    dragStart_ = Capture(*editor_);
    dragFrom_.clear();
    auto objects = Objects();
    for (int index : selection_) {
        PlacedObject o;
        if (index >= 0 && index < int(objects.size())) CaptureObject(*objects[size_t(index)], o);
        // Pushed even for a bad index, so that dragFrom_[k] keeps belonging to selection_[k].
        dragFrom_.push_back(o);
    }
}

void EditorSession::DragSelection(RoadPlace from, RoadPlace to, bool snap) {
    if (!dragging_) BeginDrag();
    MoveLive(from, to, snap);
}

void EditorSession::EndDrag() {
    if (!dragging_) return;
    dragging_ = false;
    // Record compares the pictures, so a drag that ends where it began leaves no step.
    Record(selection_.size() > 1 ? "move the selection" : "move", std::move(dragStart_));
}

bool EditorSession::MoveSelection(RoadPlace from, RoadPlace to, bool snap) {
    if (selection_.empty()) return false;
    // The same path as a mouse drag, with one move between start and end, so both give the same
    // result and one undo step.
    BeginDrag();
    MoveLive(from, to, snap);
    EndDrag();
    return true;
}

bool EditorSession::DeleteSelection() {
    if (selection_.empty()) return false;
    return Run("delete", [&] {
        // Pointers are collected before anything is destroyed. Looking up indexes 1 and 3 in the
        // live children would miss, since removing 1 shifts 3 down to 2.
        auto objects = Objects();
        for (int index : selection_)
            if (index >= 0 && index < int(objects.size())) engine::Object::DestroyImmediate(objects[size_t(index)]);
        selection_.clear();
    });
}

bool EditorSession::DuplicateSelection() {
    if (selection_.empty()) return false;
    return Run("duplicate", [&] {
        auto objects = Objects();
        std::vector<int> copies;
        for (int index : selection_) {
            PlacedObject o;
            if (index < 0 || index >= int(objects.size()) || !CaptureObject(*objects[size_t(index)], o)) continue;
            if (IsFinale(o.kind)) continue;  // one finale per level
            // One step further along the road, so the copy is seen beside the original.
            o.percent = std::min(1.0, o.percent + PlacementGrid::kPercentStep);
            // The captured copy is what moved, from 0.25 to 0.26 or from 0.995 to the limit 1.0;
            // the original stays where it was.
            Build(editor(), o);
            copies.push_back(int(Objects().size()) - 1);
        }
        // The copies become the selection, so the next move acts on them; if only finales were
        // selected it ends up empty.
        selection_ = copies;
    });
}

}
