/*
 * Draws the right-hand inspector anew each frame and turns edits into session changes. Value
 * fields on the level tab work on a local copy; when it differs, the write goes through
 * session->Change, where the widget's ID joins the small changes of one held drag until EndMerge.
 * Moving the selected object goes through DragSelection and EndDrag instead, with sliderFrom_ and
 * sliderMoved_ carrying the drag between frames. The merge-grid tab keeps its own copy in grid_
 * and exchanges it with the stored progress.
 */
#include "authoring/EditorProperties.h"

#include "authoring/BossEditable.h"
#include "authoring/CrowdEditable.h"
#include "authoring/EditableObject.h"
#include "authoring/EditorSession.h"
#include "authoring/EditorView.h"
#include "authoring/EnemyEditor.h"
#include "authoring/LevelEditor.h"
#include "engine/core/GameObject.h"
#include "persistence/MetaMuzzleCell.h"
#include "persistence/MetaMuzzleMainCell.h"
#include "persistence/UserData.h"
#include "upgrade/GridGenerator.h"
#include "upgrade/GridManager.h"

#include <imgui.h>

#include <algorithm>
#include <string>

using Quarrow::Authoring::KindName;
using Quarrow::Authoring::PlacedKind;
using Quarrow::Authoring::PlacedObject;

void EditorProperties::Draw(float top, float bottom, float width) {
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    // The place is set every frame, so the panel follows a resized window: a display 1280 wide and
    // a width of 320 put the left edge at 960.
    ImGui::SetNextWindowPos(ImVec2(display.x - width, top), ImGuiCond_Always);
    ImGui::SetNextWindowSize(ImVec2(width, bottom - top), ImGuiCond_Always);
    ImGui::Begin("Inspector", nullptr, ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoCollapse);
    if (ImGui::BeginTabBar("tabs")) {
        if (ImGui::BeginTabItem("Level editor")) {
            DrawLevelTab();
            ImGui::EndTabItem();
        }
        if (ImGui::BeginTabItem("Merge grid")) {
            DrawGridTab();
            ImGui::EndTabItem();
        }
        ImGui::EndTabBar();
    }
    ImGui::End();
}

void EditorProperties::DrawLevelTab() {
    LevelEditor& e = session->editor();
    // A field edited by hand is one step of the history once the edit is finished.
    auto intField = [&](const char* name, int& field, int lo, int hi) {
        int value = field;
        ImGui::SetNextItemWidth(160.0f);
        // The widget moves only the copy; the field is written inside Change, under the session's
        // control. The comparison keeps a drag that lands on the same value from becoming a step.
        if (ImGui::DragInt(name, &value, 1.0f, lo, hi) && value != field)
            session->Change(name, [&](LevelEditor&) { field = value; }, ImGui::GetID(name));
        // This must directly follow the DragInt, because IsItemDeactivated speaks of the widget
        // drawn last. Closing the merge on release makes a later drag of the same field a new
        // step.
        if (ImGui::IsItemDeactivated()) session->EndMerge();
    };
    auto flagField = [&](const char* name, bool& field) {
        bool value = field;
        if (ImGui::Checkbox(name, &value)) session->Change(name, [&](LevelEditor&) { field = value; });
    };
    flagField("clearLevelAfterSave", e.clearLevelAfterSave);
    intField("mapSize", e.mapSize, 0, 5000);
    // Without a library the count is 0, and std::max turns an upper index of -1 into 0. With 30
    // levels both index fields drag from 0 to 29.
    const int levels = e.currentLibrary ? int(e.currentLibrary->Levels.size()) : 0;
    intField("levelToLoad", e.levelToLoad, 0, std::max(levels - 1, 0));
    flagField("resaveLevel", e.resaveLevel);
    intField("saveIntoLevelId", e.saveIntoLevelId, 0, std::max(levels - 1, 0));
    intField("valueForIncrease", e.valueForIncrease, -1000, 1000);
    ImGui::Separator();
    const auto buttons = LevelEditor::Buttons();
    for (size_t i = 0; i < buttons.size(); ++i) {
        // A long caption wraps onto a second line at the space nearest its middle.
        std::string caption(buttons[i].caption);
        if (ImGui::CalcTextSize(caption.c_str()).x > ImGui::GetContentRegionAvail().x - 12.0f) {
            // The search runs backwards from eight characters past the middle: a caption of 40
            // characters is searched from index 28 to the left. If no space is found, it stays on
            // one line.
            const size_t middle = caption.rfind(' ', caption.size() / 2 + 8);
            if (middle != std::string::npos) caption[middle] = '\n';
        }
        // ImGui hides what follows ## but counts it in the widget's ID, so equal captions stay
        // distinct. Press receives the same index, which is the position in LevelEditor::Buttons.
        caption += "##button" + std::to_string(i);
        if (ImGui::Button(caption.c_str(), ImVec2(-1.0f, 0.0f))) session->Press(int(i));
    }
    ImGui::Separator();
    DrawSelected();
    ImGui::Separator();
    DrawLibraryLevels();
}

void EditorProperties::DrawSelected() {
    const auto& selection = session->selection();
    if (selection.empty()) {
        ImGui::TextDisabled("Nothing selected (click an object, Shift adds)");
        return;
    }
    if (selection.size() > 1) {
        ImGui::Text("%zu objects selected", selection.size());
        return;
    }
    auto objects = session->Objects();
    const int index = selection.front();
    // The selection holds indices, not pointers, so each is checked against the object list
    // fetched in this frame.
    if (index < 0 || index >= int(objects.size())) return;
    engine::GameObject& go = *objects[size_t(index)];
    PlacedObject o;
    if (!Quarrow::Authoring::CaptureObject(go, o)) return;
    ImGui::Text("%s", KindName(o.kind));

    if (auto* m = go.GetComponent<EditableObject>()) {
        int hp = m->hp;
        ImGui::SetNextItemWidth(160.0f);
        if (ImGui::DragInt("hp", &hp, 1.0f, 0, 100000) && hp != m->hp)
            session->Change("hp", [&](LevelEditor&) { m->hp = hp; }, ImGui::GetID("hp"));
        // The editor scene gives blocks and barrels the same EditableObject marker, so the kind
        // has to decide who shows coinAmount.
        if (o.kind == PlacedKind::Block) {
            int coins = m->coinAmount;
            ImGui::SetNextItemWidth(160.0f);
            if (ImGui::DragInt("coinAmount", &coins, 0.1f, 0, 1000) && coins != m->coinAmount)
                session->Change("coinAmount", [&](LevelEditor&) { m->coinAmount = coins; }, ImGui::GetID("coinAmount"));
        }
    }
    if (auto* m = go.GetComponent<EnemyEditor>()) {
        int speed = m->moveSpeed;
        ImGui::SetNextItemWidth(160.0f);
        if (ImGui::DragInt("moveSpeed", &speed, 0.1f, 0, 50) && speed != m->moveSpeed)
            session->Change("moveSpeed", [&](LevelEditor&) { m->moveSpeed = speed; }, ImGui::GetID("moveSpeed"));
    }
    if (auto* m = go.GetComponent<BossEditable>()) {
        float a = m->delayBetweenShoots, c = m->delayBetweenBulletSpawn;
        int b = m->bulletPerShotCount;
        ImGui::SetNextItemWidth(160.0f);
        if (ImGui::DragFloat("delayBetweenShoots", &a, 0.01f, 0.1f, 10.0f) && a != m->delayBetweenShoots)
            session->Change("delayBetweenShoots", [&](LevelEditor&) { m->delayBetweenShoots = a; }, ImGui::GetID("delayBetweenShoots"));
        ImGui::SetNextItemWidth(160.0f);
        if (ImGui::DragInt("bulletPerShotCount", &b, 0.1f, 1, 20) && b != m->bulletPerShotCount)
            session->Change("bulletPerShotCount", [&](LevelEditor&) { m->bulletPerShotCount = b; }, ImGui::GetID("bulletPerShotCount"));
        ImGui::SetNextItemWidth(160.0f);
        if (ImGui::DragFloat("delayBetweenBulletSpawn", &c, 0.01f, 0.0f, 5.0f) && c != m->delayBetweenBulletSpawn)
            session->Change("delayBetweenBulletSpawn", [&](LevelEditor&) { m->delayBetweenBulletSpawn = c; }, ImGui::GetID("delayBetweenBulletSpawn"));
    }
    if (auto* m = go.GetComponent<CrowdEditable>()) {
        float a = m->speed, b = m->spawnDelay;
        int c = m->count;
        ImGui::SetNextItemWidth(160.0f);
        if (ImGui::DragFloat("speed", &a, 0.01f, 0.1f, 20.0f) && a != m->speed)
            session->Change("speed", [&](LevelEditor&) { m->speed = a; }, ImGui::GetID("speed"));
        ImGui::SetNextItemWidth(160.0f);
        if (ImGui::DragFloat("spawnDelay", &b, 0.01f, 0.05f, 10.0f) && b != m->spawnDelay)
            session->Change("spawnDelay", [&](LevelEditor&) { m->spawnDelay = b; }, ImGui::GetID("spawnDelay"));
        ImGui::SetNextItemWidth(160.0f);
        if (ImGui::DragInt("count", &c, 0.2f, 10, 100) && c != m->count)
            session->Change("count", [&](LevelEditor&) { m->count = c; }, ImGui::GetID("count"));
    }
    // The marker fields above do not test for their own release, so their merge is closed here
    // once no widget is active. While one is held, its changes go on merging.
    if (!ImGui::IsAnyItemActive()) session->EndMerge();
    if (o.kind != PlacedKind::Boss && o.kind != PlacedKind::Crowd) {
        // A slider held and moved is one move in the history.
        float percent = float(o.percent * 100.0), offset = o.offset.x;
        ImGui::SetNextItemWidth(160.0f);
        // The place is stored as a fraction and shown times 100: 0.25 appears as 25.00 and is
        // divided again for DragSelection. Each release is read before the next widget is drawn.
        const bool a = ImGui::DragFloat("percent along the road", &percent, 0.1f, 0.0f, 100.0f, "%.2f %%");
        const bool aDone = ImGui::IsItemDeactivated();
        ImGui::SetNextItemWidth(160.0f);
        const bool b = ImGui::DragFloat("offset", &offset, 0.02f, -3.0f, 3.0f, "%.2f");
        const bool bDone = ImGui::IsItemDeactivated();
        if (a || b) {
            // The object's place is captured afresh each frame and moves with the drag, so the
            // start is kept at the first movement only. Going from 0.25 through 0.27 to 0.30, both
            // calls pass 0.25 as the start.
            if (!sliderMoved_) sliderFrom_ = {o.percent, o.offset.x};
            session->DragSelection(sliderFrom_, {double(percent) / 100.0, offset}, false);
            sliderMoved_ = true;
        }
        // A slider pressed and released without movement never called DragSelection, so it must
        // not reach EndDrag. Clearing the flag lets the next drag record its own start.
        if ((aDone || bDone) && sliderMoved_) {
            session->EndDrag();
            sliderMoved_ = false;
        }
    }
}

void EditorProperties::DrawLibraryLevels() {
    LevelEditor& e = session->editor();
    if (!e.currentLibrary) return;
    auto& levels = e.currentLibrary->Levels;
    if (!ImGui::CollapsingHeader("Library levels", ImGuiTreeNodeFlags_DefaultOpen)) return;
    ImGui::BeginChild("levels", ImVec2(0.0f, 0.0f));
    for (size_t i = 0; i < levels.size(); ++i) {
        const auto& level = levels[i];
        // The rows repeat the same labels, and the pushed index makes their IDs differ. GetID
        // below includes it too, so the sliders of two levels do not merge into one step.
        ImGui::PushID(int(i));
        ImGui::Text("%2zu  %4d u  %s  %zu blocks", i, level.levelSize,
                    level.endGameType == Quarrow::Data::LevelData::EndGameType::crowd ? "crowd" : "boss ",
                    level.blocks.size());
        ImGui::SameLine();
        float percent = level.levelPercent;
        ImGui::SetNextItemWidth(90.0f);
        if (ImGui::SliderFloat("##levelPercent", &percent, 0.0f, 1.0f, "%.2f") && percent != level.levelPercent)
            session->Change("levelPercent", [&, i](LevelEditor& ed) { ed.currentLibrary->Levels[i].levelPercent = percent; },
                            ImGui::GetID("##levelPercent"));
        if (ImGui::IsItemDeactivated()) session->EndMerge();
        if (level.levelPercent == 0.0f) {
            // Nothing keeps this level's blocks up at a weak gun: they would show "0".
            ImGui::SameLine();
            ImGui::TextColored(ImVec4(1.0f, 0.8f, 0.3f, 1.0f), "!");
            if (ImGui::IsItemHovered())
                ImGui::SetTooltip("levelPercent is 0: at a weak gun this level's blocks play with 0 hit points");
        }
        ImGui::SameLine();
        if (ImGui::SmallButton("load")) {
            // The order matters: levelToLoad is set first, then button 2 is pressed to act on it,
            // and the view is framed last. Pressing first would use the previous index.
            session->Change("levelToLoad", [&, i](LevelEditor& ed) { ed.levelToLoad = int(i); });
            session->Press(2);
            if (view) view->ViewStart();
        }
        ImGui::PopID();
    }
    ImGui::EndChild();
}

// The upgrade scene's grid as the progress in the data folder holds it: 3 rows of 5 block
// values (1 is an empty cell), the last row the gun's main row.
void EditorProperties::DrawGridTab() {
    using Quarrow::User::Data::UserData;
    namespace Grid = Quarrow::MetaUpgrade;
    constexpr int kCells = 15;
    // Fills the grid in layers: empty cells, the stored cells by ID, then the main row. IDs
    // outside 0 to 14 are skipped, a repeated ID keeps its last value, and values below 1 become
    // 1. An ID is row times 5 plus column, so 7 is row 1, column 2, counted from 0.
    auto loadAll = [&] {
        grid_.assign(kCells, 1);
        if (auto stored = UserData::MetaMuzzleCell().Value())
            for (const auto& d : stored->dataList)
                if (d.cellId >= 0 && d.cellId < kCells) grid_[size_t(d.cellId)] = std::max(d.modifier, 1);
        // The main row is laid over cells 10 to 14 and wins where both records hold a value; its
        // position 2 lands in cell 12.
        if (auto row = UserData::MetaMuzzles().Value())
            for (size_t p = 0; p < 5 && p < row->metaMuzzles.size(); ++p) grid_[10 + p] = std::max(row->metaMuzzles[p], 1);
    };
    // grid_ starts empty, so the first drawing of the tab loads it. Afterwards its size stays 15,
    // and unsaved values survive a change of tab.
    if (grid_.size() != size_t(kCells)) loadAll();
    ImGui::TextWrapped("The merge grid stored in the progress of the data folder; the last row arms the gun. "
                       "1 is an empty cell.");
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 5; ++col) {
            ImGui::PushID(row * 5 + col);
            if (col > 0) ImGui::SameLine();
            ImGui::SetNextItemWidth(62.0f);
            // This edits grid_ directly, without session->Change; the values reach the progress
            // only through the two save buttons.
            ImGui::DragInt("##cell", &grid_[size_t(row * 5 + col)], 0.2f, 1, 64);
            ImGui::PopID();
        }
    }
    if (ImGui::Button(Grid::GridManager::kLoadAllCaption)) {
        loadAll();
        session->Report("grid loaded from the progress", false);
    }
    ImGui::SameLine();
    if (ImGui::Button(Grid::GridManager::kSaveAllCaption)) {
        auto cells = std::make_shared<Quarrow::User::Data::MetaMuzzleCell>();
        // Empty cells are written too, the value first and the cell ID second: a 4 in row 1,
        // column 2 becomes {4, 7}.
        for (int i = 0; i < kCells; ++i) cells->dataList.push_back({grid_[size_t(i)], i});
        UserData::MetaMuzzleCell().SetValue(cells);
        session->Report("grid saved into the progress", false);
    }
    ImGui::SameLine();
    if (ImGui::Button(Grid::GridManager::kSaveMainCaption)) {
        auto row = std::make_shared<Quarrow::User::Data::MetaMuzzleMainCell>();
        // Only the last row, cells 10 to 14, goes into this record. Since 1 means empty, canShoot
        // is true from 2 upward.
        for (size_t p = 0; p < 5; ++p) {
            row->metaMuzzles[p] = grid_[10 + p];
            row->canShoot[p] = grid_[10 + p] >= 2;
        }
        UserData::MetaMuzzles().SetValue(row);
        session->Report("main muzzles saved into the progress", false);
    }
    if (ImGui::Button(Grid::GridGenerator::kCreateGridCaption)) {
        grid_.assign(kCells, 1);
        session->Report("a new, empty grid (Save all stores it)", false);
    }
}
