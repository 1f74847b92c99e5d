/*
 * Runs the merge grid: it fills the cells from the stored record, moves, merges or swaps blocks by
 * drag, and stores the grid again when disabled or on quit. A pressed cell calls TakeCell, which
 * notes the held block; Update then glides it to the cell under the finger and on release calls
 * Drop or ReturnBack. The drag state is the held block, its home cell and the cell under the
 * finger, and ClearDrag empties all three together. Cells must be collected before loading,
 * because stored entries are matched to them by index.
 */
#include "upgrade/GridManager.h"

#include "audio/GameSounds.h"
#include "upgrade/CellHolder.h"
#include "upgrade/CellObjectHolder.h"
#include "upgrade/MainCellHolder.h"
#include "upgrade/MetaTutorial.h"

#include "util/LinQExtentsion.h"
#include "persistence/UserData.h"

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/core/Transform.h"
#include "engine/fx/ParticleEffect.h"
#include "engine/input/Input.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"

#include <algorithm>
#include <memory>
#include <string>

namespace Quarrow::MetaUpgrade {

using User::Data::UserData;

namespace {

constexpr engine::quat kNoRotation(1, 0, 0, 0);

}

void GridManager::Awake() { mainCamera = engine::Camera::main(); }

void GridManager::Start() {
    CollectCells();
    LoadAll();
}

void GridManager::CollectCells() {
    allCells.clear();
    mainCells.clear();
    for (CellHolder* cell : GetComponentsInChildren<CellHolder>()) {
        allCells.emplace_back(cell);
        if (cell->GetComponent<MainCellHolder>()) mainCells.emplace_back(cell);
    }
    collected_ = true;
}

// Collects the cells on demand, so a caller that runs before Start still gets the main row; Start
// collects again and refills both lists from scratch.
std::vector<engine::Ref<CellHolder>> GridManager::GetMainCells() {
    if (!collected_) CollectCells();
    return mainCells;
}

// ---------------------------------------------------------------- storage

void GridManager::LoadAll() {
    auto record = UserData::MetaMuzzleCell().Value();
    // Set before the early return, so that a player with no stored grid can still save one.
    loaded_ = true;
    if (!record || record->dataList.empty()) return;
    // Only the part that both the record and the grid have is read: 10 entries for 15 cells leave
    // the last 5 cells empty.
    const size_t count = std::min(allCells.size(), record->dataList.size());
    for (size_t k = 0; k < count; ++k) {
        const auto& entry = record->dataList[k];
        if (entry.modifier < 2) continue;  // 0 and 1 both stand for an empty cell
        CellHolder* cell = allCells[k].get();
        if (!cell) continue;
        CellHolder* seat = cell;
        if (entry.cellId >= 0 && size_t(entry.cellId) < allCells.size() && allCells[size_t(entry.cellId)]) {
            seat = allCells[size_t(entry.cellId)].get();
        } else {
            engine::Log::Error("[GridManager] LoadAll(): entry " + std::to_string(k) + " names cell " +
                               std::to_string(entry.cellId) + ", which the grid does not have; the block is seated in cell " +
                               std::to_string(k));
        }
        CellObjectHolder& block = engine::Instantiate(cellObjectTemplate, &cell->transform(), seat->SpawnPoint(), kNoRotation);
        block.SetValue(entry.modifier);
        block.transform().SetLocalRotation(kNoRotation);
        cell->myObj = block;
    }
}

void GridManager::SaveAll() {
    // Before the grid has loaded, or once its cells are gone, there is nothing true to store, and
    // storing would wipe the player's grid.
    if (!loaded_ || !GridIsWhole()) return;
    auto record = std::make_shared<User::Data::MetaMuzzleCell>();
    for (size_t k = 0; k < allCells.size(); ++k) {
        CellObjectHolder* block = allCells[k]->MyObject();
        // An empty cell is stored as 1, which LoadAll skips: a 4 in cell 11 becomes {4, 11} and an
        // empty cell 3 becomes {1, 3}.
        record->dataList.push_back({block ? block->Value() : 1, int32_t(k)});
    }
    UserData::MetaMuzzleCell().SetValue(record);
    SaveMain();
}

void GridManager::SaveMain() {
    if (!loaded_ || !GridIsWhole()) return;
    auto record = std::make_shared<User::Data::MetaMuzzleMainCell>();
    if (record->metaMuzzles.size() < mainCells.size()) {
        record->metaMuzzles.resize(mainCells.size(), 1);
        record->canShoot.resize(mainCells.size(), false);
    }
    for (size_t p = 0; p < mainCells.size(); ++p) {
        if (CellObjectHolder* block = mainCells[p]->MyObject()) {
            record->metaMuzzles[p] = block->Value();
            record->canShoot[p] = true;
        } else {
            record->metaMuzzles[p] = 1;  // the flag keeps the new record's default
        }
    }
    UserData::MetaMuzzles().SetValue(record);
}

// An empty list counts as whole, so the savers test `loaded_` as well.
bool GridManager::GridIsWhole() const {
    return std::all_of(allCells.begin(), allCells.end(), [](const engine::Ref<CellHolder>& c) { return bool(c); });
}

// The one save path on the way out: a scene going away disables every component before it
// destroys any, so the cells are all still here.
void GridManager::OnDisable() { SaveAll(); }

void GridManager::OnApplicationQuit() { SaveAll(); }

// ---------------------------------------------------------------- buying

std::vector<engine::Ref<CellHolder>> GridManager::GetEmptyList() const {
    std::vector<engine::Ref<CellHolder>> out;
    for (const auto& cell : allCells)
        if (cell && !cell->myObj) out.push_back(cell);
    return out;
}

std::vector<engine::Ref<CellHolder>> GridManager::Get2XModifierList() const {
    std::vector<engine::Ref<CellHolder>> out;
    for (const auto& cell : allCells)
        if (cell && cell->myObj && cell->myObj->Value() == 2) out.push_back(cell);
    return out;
}

// Fills a random empty cell if there is one. On a full grid only a 2 can still be taken in: it
// merges at once with a random 2 on the grid, which becomes a 4. False means that nothing changed,
// as when the grid is full and holds no 2.
bool GridManager::SpawnNew(int32_t value) {
    auto empty = GetEmptyList();
    if (!empty.empty()) {
        CellHolder& cell = *LinQExtentsion::GetRandomElement(empty);
        if (auto* muzzle = cell.GetComponent<MainCellHolder>()) muzzle->canShoot = true;
        cell.Spawn(cellObjectTemplate, value);
        return true;
    }
    if (value != 2) return false;
    auto twos = Get2XModifierList();
    if (twos.empty()) return false;
    LinQExtentsion::GetRandomElement(twos)->UpgradeCurrentObj();
    return true;
}

// ---------------------------------------------------------------- dragging

void GridManager::TakeCell(CellHolder& cell) {
    // The block held before is put back on its own cell first, or it would stay where its drag
    // left it with nothing tracking it.
    if (currentObject && selectedCell && selectedCell != &cell) ReturnBack();  // one block at a time
    currentObject = cell.myObj;
    selectedCell = cell;
    secondCellUnderFinger = nullptr;
    if (_metaTutorial) _metaTutorial->StopTutorial();
}

void GridManager::Update() {
    // Development shortcuts: a free block in every frame while the key is down.
    if (engine::Input::GetKey(engine::KeyCode::S)) {
        SpawnNew(2);
        return;
    }
    if (engine::Input::GetKey(engine::KeyCode::H)) {
        SpawnNew(kMergeLimit);
        return;
    }

    if (!currentObject || !selectedCell) {
        ClearDrag();
        return;
    }

    if (engine::Input::GetMouseButton(0)) {
        engine::RaycastHit hit;
        if (!mainCamera) mainCamera = engine::Camera::main();
        // A miss leaves `secondCellUnderFinger` as it was, so a release right after still drops on
        // that cell; a hit on something that is no cell clears it and sends the block home.
        if (!mainCamera || !engine::Physics::RaycastFromScreen(*mainCamera, engine::Input::mousePosition(), hit, kRayLength))
            return;  // over nothing: the block goes on with its last move
        CellHolder* under = hit.collider ? hit.collider->gameObject().GetComponent<CellHolder>() : nullptr;
        engine::vec3 target;
        if (under && selectedCell != under) {
            secondCellUnderFinger = under;
            target = under->SpawnPoint();
        } else {
            secondCellUnderFinger = nullptr;
            target = selectedCell->SpawnPoint();
        }
        KillMove();
        moveTween = engine::DOMove(currentObject->transform(), target, kMoveDuration).SetEase(engine::Ease::Linear);
    } else if (secondCellUnderFinger && engine::Input::GetMouseButtonUp(0)) {
        Drop();
    } else {
        ReturnBack();
    }
}

// True for the one main cell whose `canShoot` flag Drop leaves alone when its block is dragged
// away; a row too short to have that position has no such cell.
bool GridManager::IsStillMainCell(const CellHolder& cell) const {
    return mainCells.size() > kStillMainPosition && mainCells[kStillMainPosition] == &cell;
}

// Needs a held block and a target other than its home cell, which Update sees to. An empty target
// takes the block, an equal block below the limit merges with it (4 on 4 leaves one 8), and any
// other pair changes places.
void GridManager::Drop() {
    CellHolder& s = *selectedCell;
    CellHolder& t = *secondCellUnderFinger;
    CellObjectHolder& b = *currentObject;
    KillMove();

    if (auto* muzzle = s.GetComponent<MainCellHolder>(); muzzle && !IsStillMainCell(s)) muzzle->canShoot = false;

    CellObjectHolder* other = t.MyObject();
    if (!other) {
        if (auto* muzzle = t.GetComponent<MainCellHolder>()) muzzle->canShoot = true;
        b.transform().SetPosition(t.SpawnPoint());
        // The block stops being a child of the old cell here; if only `myObj` were cleared, the
        // old cell's MyObject() would find it again.
        b.transform().SetParent(&t.transform(), true);
        t.myObj = b;
        s.myObj = nullptr;
        ClearDrag();
        return;
    }

    // Two equal blocks at the limit swap as well, since doubling would go past it.
    if (other->Value() != b.Value() || b.Value() >= kMergeLimit) {
        SwapCellsObj();
        return;
    }

    t.UpgradeCurrentObj();
    PlayMergeFx(t.transform().position());
    Destroy(b.gameObject());
    s.myObj = nullptr;  // the cell is empty from now on, not only once the block is gone
    ClearDrag();
}

void GridManager::SwapCellsObj() {
    if (!selectedCell || !secondCellUnderFinger || !currentObject) return;
    CellHolder& s = *selectedCell;
    CellHolder& t = *secondCellUnderFinger;
    KillMove();
    // The target's block is read before `t.myObj` is overwritten, and both records are set before
    // the reseating, which works from them.
    s.myObj = t.MyObject();
    t.myObj = currentObject;
    s.UpdateMyObjPosition();
    t.UpdateMyObjPosition();
    ClearDrag();
}

void GridManager::ReturnBack() {
    KillMove();
    if (currentObject && selectedCell) currentObject->transform().SetPosition(selectedCell->SpawnPoint());
    ClearDrag();
}

void GridManager::PlayMergeFx(const engine::vec3& position) {
    Quarrow::Audio::Sounds::Play(Quarrow::Audio::Sfx::Merge);
    if (!mergeFx) return;
    engine::ParticleEffect& fx = engine::Instantiate(mergeFx, nullptr, position + engine::vec3(0.0f, kMergeFxHeight, 0.0f), kNoRotation);
    // The scene's effect template does not play on awake, so it is started here; its stop action
    // then destroys the instance.
    fx.Play();
}

void GridManager::ClearDrag() {
    currentObject = nullptr;
    selectedCell = nullptr;
    secondCellUnderFinger = nullptr;
}

void GridManager::KillMove() {
    if (moveTween.IsActive()) moveTween.Kill(false);
    moveTween = {};
}

}
