#include "authoring/EditorPanels.h"

#include "authoring/BossEditable.h"
#include "authoring/CrowdEditable.h"
#include "authoring/EditableObject.h"
#include "authoring/EditorCamera.h"
#include "authoring/EditorHost.h"
#include "authoring/EditorSession.h"
#include "authoring/EnemyEditor.h"
#include "authoring/LevelEditor.h"
#include "authoring/PlayTest.h"
#include "content/CreateAssetMenu.h"
#include "engine/core/Application.h"
#include "engine/core/Camera.h"
#include "engine/core/GameObject.h"
#include "engine/core/Screen.h"
#include "engine/core/Transform.h"
#include "engine/path/SplineComputer.h"
#include "engine/input/Input.h"
#include "engine/platform/ImmediateGui.h"
#include "persistence/MetaMuzzleCell.h"
#include "persistence/MetaMuzzleMainCell.h"
#include "persistence/UserData.h"
#include "upgrade/GridGenerator.h"
#include "upgrade/GridManager.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

using engine::KeyCode;
using engine::vec2;
using engine::vec3;
using Quarrow::Authoring::EditorSession;
using Quarrow::Authoring::PlacedKind;
using Quarrow::Authoring::PlacedObject;
using Quarrow::Authoring::RoadPlace;

namespace {

constexpr float kMenuHeight = 22.0f;
constexpr float kStatusHeight = 28.0f;
constexpr float kHierarchyWidth = 250.0f;
constexpr float kInspectorWidth = 400.0f;
constexpr float kPickRadius = 26.0f;   // pixels around an object's centre that pick it

bool g_quitAsked = false;

const char* KindName(PlacedKind kind) {
    switch (kind) {
    case PlacedKind::Block: return "Block";
    case PlacedKind::Barrel: return "Barrel";
    case PlacedKind::Enemy: return "Road enemy";
    case PlacedKind::Boss: return "Boss";
    case PlacedKind::Crowd: return "Crowd";
    }
    return "?";
}

ImU32 KindColour(PlacedKind kind) {
    switch (kind) {
    case PlacedKind::Block: return IM_COL32(255, 255, 255, 255);
    case PlacedKind::Barrel: return IM_COL32(255, 140, 60, 255);
    case PlacedKind::Enemy: return IM_COL32(255, 90, 90, 255);
    case PlacedKind::Boss: return IM_COL32(200, 120, 255, 255);
    case PlacedKind::Crowd: return IM_COL32(120, 200, 255, 255);
    }
    return IM_COL32_WHITE;
}

// ImGui points (origin top left) and engine pixels (origin bottom left).
vec2 ToEngine(vec2 p) { return vec2(p.x, float(engine::Screen::height()) - p.y); }
vec2 ToImGui(vec2 p) { return vec2(p.x, float(engine::Screen::height()) - p.y); }

bool Ctrl() { return ImGui::GetIO().KeyCtrl || engine::Input::GetKey(KeyCode::LeftControl); }

}

bool EditorPanels::ConfirmQuit() {
    auto* session = Quarrow::Authoring::EditorHost::session();
    if (!session || !session->unsaved()) return true;
    // The question is asked in the editor: a play-test comes back first.
    if (Quarrow::Authoring::playTesting()) Quarrow::Authoring::EndPlayTest();
    g_quitAsked = true;
    return false;
}

float EditorPanels::RoadLength() const {
    if (!session || !session->attached()) return 0.0f;
    const LevelEditor& e = session->editor();
    if (!e.mainSpline || e.mainSpline->GetPoints().empty()) return 0.0f;
    return e.mainSpline->GetPoints().back().position.z;
}

void EditorPanels::FrameRoad() {
    if (!camera) return;
    const float length = std::max(RoadLength(), 10.0f);
    camera->Frame(vec3(0.0f, 0.0f, length * 0.5f), length * 0.5f);
}

void EditorPanels::ViewStart() {
    if (!camera) return;
    camera->target = vec3(0.0f, 0.0f, std::min(std::max(RoadLength(), 10.0f) * 0.5f, 32.0f));
    camera->yaw = 28.0f;
    camera->pitch = 38.0f;
    camera->distance = 38.0f;
    camera->Apply();
}

void EditorPanels::FrameSelection() {
    if (!camera || !session) return;
    auto objects = session->Objects();
    vec3 lo(1e9f), hi(-1e9f);
    int n = 0;
    for (int index : session->selection()) {
        if (index < 0 || index >= int(objects.size())) continue;
        const vec3 p = objects[size_t(index)]->transform().position();
        lo = glm::min(lo, p);
        hi = glm::max(hi, p);
        ++n;
    }
    if (n == 0) return FrameRoad();
    camera->Frame((lo + hi) * 0.5f, std::max(glm::length(hi - lo) * 0.5f, 4.0f));
}

// ---------------------------------------------------------------- the frame

void EditorPanels::OnGUI() {
    if (!engine::ImmediateGui::frameOpen() || !session || !session->attached()) return;
    HandleKeys();
    HandleView();
    DrawLabels();
    DrawMenuBar();
    DrawHierarchy();
    DrawInspector();
    DrawPalette();
    DrawStatusLine();
    DrawHelp();
    DrawBotRuns();
    DrawQuitDialog();
}

void EditorPanels::HandleKeys() {
    if (ImGui::GetIO().WantTextInput) return;
    const bool ctrl = Ctrl();
    const bool shift = ImGui::GetIO().KeyShift || engine::Input::GetKey(KeyCode::LeftShift);
    if (ctrl && engine::Input::GetKeyDown(KeyCode::Z)) shift ? session->Redo() : session->Undo();
    if (ctrl && engine::Input::GetKeyDown(KeyCode::Y)) session->Redo();
    if (ctrl && engine::Input::GetKeyDown(KeyCode::D)) session->DuplicateSelection();
    if (ctrl && engine::Input::GetKeyDown(KeyCode::S)) session->Save();
    if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Delete), false)) session->DeleteSelection();
    if (!ctrl && engine::Input::GetKeyDown(KeyCode::F)) FrameSelection();
    if (!ctrl && engine::Input::GetKeyDown(KeyCode::T) && camera) camera->topDown = !camera->topDown;
    if (engine::Input::GetKeyDown(KeyCode::F1)) showHelp_ = !showHelp_;
    if (engine::Input::GetKeyDown(KeyCode::F5)) Quarrow::Authoring::StartPlayTest(*session);
    if (engine::Input::GetKeyDown(KeyCode::Escape)) placing_.reset();
}

bool EditorPanels::RoadPointUnderMouse(vec2 mouse, RoadPlace& place) const {
    const engine::Camera* cam = camera ? camera->GetComponent<engine::Camera>() : nullptr;
    if (!cam) return false;
    const engine::Ray ray = cam->ScreenPointToRay(ToEngine(mouse));
    if (std::fabs(ray.direction.y) < 1e-5f) return false;
    const float t = -ray.origin.y / ray.direction.y;
    if (t <= 0.0f) return false;
    const vec3 hit = ray.GetPoint(t);
    place = Quarrow::Authoring::PlaceOfWorldPoint(hit.x, hit.z, RoadLength());
    return true;
}

int EditorPanels::PickObject(vec2 mouse) const {
    const engine::Camera* cam = camera ? camera->GetComponent<engine::Camera>() : nullptr;
    if (!cam) return -1;
    auto objects = session->Objects();
    int best = -1;
    float bestDistance = kPickRadius;
    for (size_t i = 0; i < objects.size(); ++i) {
        const vec3 s = cam->WorldToScreenPoint(objects[i]->transform().position() + vec3(0.0f, 0.5f, 0.0f));
        if (s.z <= 0.0f) continue;
        const float d = glm::length(ToImGui(vec2(s.x, s.y)) - mouse);
        if (d < bestDistance) {
            bestDistance = d;
            best = int(i);
        }
    }
    return best;
}

void EditorPanels::HandleView() {
    ImGuiIO& io = ImGui::GetIO();
    const vec2 mouse(io.MousePos.x, io.MousePos.y);
    const bool overPanels = io.WantCaptureMouse;
    const bool snap = !io.KeyAlt;

    if (camera && !overPanels) {
        if (io.MouseWheel != 0.0f) camera->Zoom(io.MouseWheel);
        if (ImGui::IsMouseDragging(ImGuiMouseButton_Right, 0.0f))
            camera->Orbit(io.MouseDelta.x * 0.3f, io.MouseDelta.y * 0.3f);
        if (ImGui::IsMouseDragging(ImGuiMouseButton_Middle, 0.0f))
            camera->Pan(io.MouseDelta.x, -io.MouseDelta.y, io.DisplaySize.y);
    }

    if (ImGui::IsMouseClicked(ImGuiMouseButton_Left) && !overPanels) {
        RoadPlace place;
        const bool onRoad = RoadPointUnderMouse(mouse, place);
        if (placing_) {
            if (onRoad) session->Place(*placing_, Quarrow::Authoring::SnapPlace(place, snap));
            if (!io.KeyShift) placing_.reset();  // Shift keeps placing
            return;
        }
        const int picked = PickObject(mouse);
        if (picked < 0) {
            if (!io.KeyShift) session->SelectNone();
            return;
        }
        if (!session->IsSelected(picked) || io.KeyShift) session->Select(picked, io.KeyShift);
        leftDown_ = onRoad && session->IsSelected(picked);
        dragMoved_ = false;
        pressAt_ = mouse;
        dragAnchor_ = place;
    }
    if (leftDown_ && ImGui::IsMouseDown(ImGuiMouseButton_Left)) {
        RoadPlace place;
        if ((dragMoved_ || glm::length(mouse - pressAt_) > 3.0f) && RoadPointUnderMouse(mouse, place)) {
            dragMoved_ = true;
            session->DragSelection(dragAnchor_, place, snap);
        }
    }
    if (leftDown_ && !ImGui::IsMouseDown(ImGuiMouseButton_Left)) {
        leftDown_ = false;
        if (dragMoved_) session->EndDrag();
    }
}

// Every object's number over it in the view, the selection ringed.
void EditorPanels::DrawLabels() {
    const engine::Camera* cam = camera ? camera->GetComponent<engine::Camera>() : nullptr;
    if (!cam) return;
    ImDrawList* draw = ImGui::GetBackgroundDrawList();
    auto objects = session->Objects();
    for (size_t i = 0; i < objects.size(); ++i) {
        PlacedObject o;
        if (!Quarrow::Authoring::CaptureObject(*objects[i], o)) continue;
        const vec3 s = cam->WorldToScreenPoint(objects[i]->transform().position() + vec3(0.0f, 1.6f, 0.0f));
        if (s.z <= 0.0f) continue;
        const vec2 p = ToImGui(vec2(s.x, s.y));
        char text[32];
        std::snprintf(text, sizeof text, "%d", o.marker.hp);
        const ImVec2 size = ImGui::CalcTextSize(text);
        const ImVec2 at(p.x - size.x * 0.5f, p.y - size.y);
        const bool selected = session->IsSelected(int(i));
        draw->AddRectFilled(ImVec2(at.x - 4, at.y - 2), ImVec2(at.x + size.x + 4, at.y + size.y + 2),
                            selected ? IM_COL32(255, 200, 40, 230) : IM_COL32(30, 34, 60, 190), 4.0f);
        draw->AddText(at, selected ? IM_COL32(20, 20, 20, 255) : KindColour(o.kind), text);
        if (selected) {
            const vec3 c = cam->WorldToScreenPoint(objects[i]->transform().position() + vec3(0.0f, 0.5f, 0.0f));
            const vec2 q = ToImGui(vec2(c.x, c.y));
            draw->AddCircle(ImVec2(q.x, q.y), kPickRadius, IM_COL32(255, 200, 40, 255), 24, 2.5f);
        }
    }
}

// ---------------------------------------------------------------- panels

void EditorPanels::DrawMenuBar() {
    if (!ImGui::BeginMainMenuBar()) return;
    if (ImGui::BeginMenu("File")) {
        if (ImGui::MenuItem("Save library", "Ctrl+S")) session->Save();
        ImGui::Separator();
        ImGui::TextUnformatted("Open library:");
        if (openPath_.empty()) openPath_ = session->libraryPath().string();
        char buffer[512];
        std::snprintf(buffer, sizeof buffer, "%s", openPath_.c_str());
        if (ImGui::InputText("##open", buffer, sizeof buffer)) openPath_ = buffer;
        ImGui::SameLine();
        if (ImGui::Button("Open")) session->Open(openPath_);
        if (ImGui::Button("Save as")) session->SaveAs(openPath_);
        ImGui::Separator();
        if (ImGui::MenuItem("Quit")) {
            if (ConfirmQuit()) engine::Application::Quit();
        }
        ImGui::EndMenu();
    }
    if (ImGui::BeginMenu("Edit")) {
        const std::string undo = "Undo " + session->undoName(), redo = "Redo " + session->redoName();
        if (ImGui::MenuItem(undo.c_str(), "Ctrl+Z", false, session->canUndo())) session->Undo();
        if (ImGui::MenuItem(redo.c_str(), "Ctrl+Y", false, session->canRedo())) session->Redo();
        ImGui::Separator();
        if (ImGui::MenuItem("Duplicate", "Ctrl+D", false, !session->selection().empty())) session->DuplicateSelection();
        if (ImGui::MenuItem("Delete", "Delete", false, !session->selection().empty())) session->DeleteSelection();
        ImGui::EndMenu();
    }
    if (ImGui::BeginMenu("Create")) {
        // The content libraries' create-menu entries: a new, empty library file beside the open one.
        const auto folder = session->libraryPath().has_parent_path() ? session->libraryPath().parent_path()
                                                                     : std::filesystem::path(".");
        for (const auto& item : Quarrow::Content::CreateAssetMenuItems()) {
            if (ImGui::MenuItem(std::string(item.menuName).c_str())) {
                try {
                    const auto made = Quarrow::Content::CreateAsset(item, folder);
                    session->Report("created " + made.string(), false);
                } catch (const std::exception& e) {
                    session->Report(e.what(), true);
                }
            }
        }
        ImGui::EndMenu();
    }
    if (ImGui::BeginMenu("View")) {
        if (ImGui::MenuItem("Frame selection", "F")) FrameSelection();
        if (ImGui::MenuItem("Frame road")) FrameRoad();
        if (camera) ImGui::MenuItem("Top-down", "T", &camera->topDown);
        ImGui::MenuItem("Help", "F1", &showHelp_);
        ImGui::EndMenu();
    }
    if (ImGui::BeginMenu("Play")) {
        if (ImGui::MenuItem("Play-test", "F5")) Quarrow::Authoring::StartPlayTest(*session);
        if (ImGui::MenuItem("Bot play-test (default and full gun)")) {
            if (Quarrow::Authoring::RequestBotTest(*session)) showBotRuns_ = true;
        }
        ImGui::EndMenu();
    }
    const std::string file = session->libraryPath().filename().string() + (session->unsaved() ? " *" : "");
    ImGui::SameLine(ImGui::GetWindowWidth() - ImGui::CalcTextSize(file.c_str()).x - 16.0f);
    if (session->unsaved()) ImGui::TextColored(ImVec4(1.0f, 0.8f, 0.3f, 1.0f), "%s", file.c_str());
    else ImGui::TextUnformatted(file.c_str());
    ImGui::EndMainMenuBar();
}

void EditorPanels::DrawHierarchy() {
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    ImGui::SetNextWindowPos(ImVec2(0.0f, kMenuHeight), ImGuiCond_Always);
    ImGui::SetNextWindowSize(ImVec2(kHierarchyWidth, (display.y - kMenuHeight - kStatusHeight) * 0.62f), ImGuiCond_Always);
    ImGui::Begin("Hierarchy", nullptr, ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoCollapse);
    auto objects = session->Objects();
    const bool open = ImGui::TreeNodeEx("LevelEditor", ImGuiTreeNodeFlags_DefaultOpen, "LevelEditor (%zu)", objects.size());
    if (open) {
        for (size_t i = 0; i < objects.size(); ++i) {
            PlacedObject o;
            if (!Quarrow::Authoring::CaptureObject(*objects[i], o)) continue;
            char label[96];
            if (o.kind == PlacedKind::Boss || o.kind == PlacedKind::Crowd)
                std::snprintf(label, sizeof label, "%s  hp %d##%zu", KindName(o.kind), o.marker.hp, i);
            else
                std::snprintf(label, sizeof label, "%s  hp %d  %.0f%% %+.1f##%zu", KindName(o.kind), o.marker.hp,
                              o.percent * 100.0, o.offset.x, i);
            if (ImGui::Selectable(label, session->IsSelected(int(i)))) session->Select(int(i), ImGui::GetIO().KeyShift);
        }
        ImGui::TreePop();
    }
    ImGui::End();
}

void EditorPanels::DrawPalette() {
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    const float top = kMenuHeight + (display.y - kMenuHeight - kStatusHeight) * 0.62f;
    ImGui::SetNextWindowPos(ImVec2(0.0f, top), ImGuiCond_Always);
    ImGui::SetNextWindowSize(ImVec2(kHierarchyWidth, display.y - kStatusHeight - top), ImGuiCond_Always);
    ImGui::Begin("Palette", nullptr, ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoCollapse);
    for (PlacedKind kind : {PlacedKind::Block, PlacedKind::Barrel, PlacedKind::Enemy, PlacedKind::Boss, PlacedKind::Crowd}) {
        const bool active = placing_ && *placing_ == kind;
        if (active) ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(0.9f, 0.6f, 0.1f, 1.0f));
        if (ImGui::Button(KindName(kind), ImVec2(-1.0f, 0.0f))) placing_ = active ? std::nullopt : std::optional(kind);
        if (active) ImGui::PopStyleColor();
    }
    ImGui::TextWrapped(placing_ ? "Click the road to place (Shift: keep placing, Esc: stop)"
                                : "Pick a kind, then click the road");
    ImGui::End();
}

void EditorPanels::DrawInspector() {
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    ImGui::SetNextWindowPos(ImVec2(display.x - kInspectorWidth, kMenuHeight), ImGuiCond_Always);
    ImGui::SetNextWindowSize(ImVec2(kInspectorWidth, display.y - kMenuHeight - kStatusHeight), ImGuiCond_Always);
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

void EditorPanels::DrawLevelTab() {
    LevelEditor& e = session->editor();
    // A field edited by hand is one step of the history once the edit is finished.
    auto intField = [&](const char* name, int& field, int lo, int hi) {
        int value = field;
        ImGui::SetNextItemWidth(160.0f);
        if (ImGui::DragInt(name, &value, 1.0f, lo, hi) && value != field)
            session->Change(name, [&](LevelEditor&) { field = value; }, ImGui::GetID(name));
        if (ImGui::IsItemDeactivated()) session->EndMerge();
    };
    auto flagField = [&](const char* name, bool& field) {
        bool value = field;
        if (ImGui::Checkbox(name, &value)) session->Change(name, [&](LevelEditor&) { field = value; });
    };
    flagField("clearLevelAfterSave", e.clearLevelAfterSave);
    intField("mapSize", e.mapSize, 0, 5000);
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
            const size_t middle = caption.rfind(' ', caption.size() / 2 + 8);
            if (middle != std::string::npos) caption[middle] = '\n';
        }
        caption += "##button" + std::to_string(i);
        if (ImGui::Button(caption.c_str(), ImVec2(-1.0f, 0.0f))) session->Press(int(i));
    }
    ImGui::Separator();
    DrawSelected();
    ImGui::Separator();
    DrawLibraryLevels();
}

void EditorPanels::DrawSelected() {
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
    if (!ImGui::IsAnyItemActive()) session->EndMerge();
    if (o.kind != PlacedKind::Boss && o.kind != PlacedKind::Crowd) {
        // A slider held and moved is one move in the history.
        float percent = float(o.percent * 100.0), offset = o.offset.x;
        ImGui::SetNextItemWidth(160.0f);
        const bool a = ImGui::DragFloat("percent along the road", &percent, 0.1f, 0.0f, 100.0f, "%.2f %%");
        const bool aDone = ImGui::IsItemDeactivated();
        ImGui::SetNextItemWidth(160.0f);
        const bool b = ImGui::DragFloat("offset", &offset, 0.02f, -3.0f, 3.0f, "%.2f");
        const bool bDone = ImGui::IsItemDeactivated();
        if (a || b) {
            if (!sliderMoved_) sliderFrom_ = {o.percent, o.offset.x};
            session->DragSelection(sliderFrom_, {double(percent) / 100.0, offset}, false);
            sliderMoved_ = true;
        }
        if ((aDone || bDone) && sliderMoved_) {
            session->EndDrag();
            sliderMoved_ = false;
        }
    }
}

void EditorPanels::DrawLibraryLevels() {
    LevelEditor& e = session->editor();
    if (!e.currentLibrary) return;
    auto& levels = e.currentLibrary->Levels;
    if (!ImGui::CollapsingHeader("Library levels", ImGuiTreeNodeFlags_DefaultOpen)) return;
    ImGui::BeginChild("levels", ImVec2(0.0f, 0.0f));
    for (size_t i = 0; i < levels.size(); ++i) {
        const auto& level = levels[i];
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
        ImGui::SameLine();
        if (ImGui::SmallButton("load")) {
            session->Change("levelToLoad", [&, i](LevelEditor& ed) { ed.levelToLoad = int(i); });
            session->Press(2);
            ViewStart();
        }
        ImGui::PopID();
    }
    ImGui::EndChild();
}

// The upgrade scene's grid as the progress in the data folder holds it: 3 rows of 5 block
// values (1 is an empty cell), the last row the gun's main row.
void EditorPanels::DrawGridTab() {
    using Quarrow::User::Data::UserData;
    namespace Grid = Quarrow::MetaUpgrade;
    constexpr int kCells = 15;
    auto loadAll = [&] {
        grid_.assign(kCells, 1);
        if (auto stored = UserData::MetaMuzzleCell().Value())
            for (const auto& d : stored->dataList)
                if (d.cellId >= 0 && d.cellId < kCells) grid_[size_t(d.cellId)] = std::max(d.modifier, 1);
        if (auto row = UserData::MetaMuzzles().Value())
            for (size_t p = 0; p < 5 && p < row->metaMuzzles.size(); ++p) grid_[10 + p] = std::max(row->metaMuzzles[p], 1);
    };
    if (grid_.size() != size_t(kCells)) loadAll();
    ImGui::TextWrapped("The merge grid stored in the progress of the data folder; the last row arms the gun. "
                       "1 is an empty cell.");
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 5; ++col) {
            ImGui::PushID(row * 5 + col);
            if (col > 0) ImGui::SameLine();
            ImGui::SetNextItemWidth(62.0f);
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
        for (int i = 0; i < kCells; ++i) cells->dataList.push_back({grid_[size_t(i)], i});
        UserData::MetaMuzzleCell().SetValue(cells);
        session->Report("grid saved into the progress", false);
    }
    ImGui::SameLine();
    if (ImGui::Button(Grid::GridManager::kSaveMainCaption)) {
        auto row = std::make_shared<Quarrow::User::Data::MetaMuzzleMainCell>();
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

void EditorPanels::DrawStatusLine() {
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    ImGui::SetNextWindowPos(ImVec2(0.0f, display.y - kStatusHeight), ImGuiCond_Always);
    ImGui::SetNextWindowSize(ImVec2(display.x, kStatusHeight), ImGuiCond_Always);
    ImGui::Begin("Status", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings);
    const auto& status = session->status();
    if (status.error) ImGui::TextColored(ImVec4(1.0f, 0.4f, 0.35f, 1.0f), "%s", status.text.c_str());
    else ImGui::TextUnformatted(status.text.c_str());
    const char* hint = "F1 help";
    ImGui::SameLine(display.x - ImGui::CalcTextSize(hint).x - 16.0f);
    ImGui::TextDisabled("%s", hint);
    ImGui::End();
}

void EditorPanels::DrawHelp() {
    if (!showHelp_) return;
    ImGui::SetNextWindowPos(ImVec2(kHierarchyWidth + 20.0f, kMenuHeight + 20.0f), ImGuiCond_Appearing);
    ImGui::Begin("Help", &showHelp_, ImGuiWindowFlags_AlwaysAutoResize);
    static const char* kRows[][2] = {
        {"Right drag", "orbit the camera"},       {"Middle drag", "pan"},
        {"Wheel", "zoom"},                        {"F", "frame the selection"},
        {"T", "top-down view on / off"},          {"Palette, then click", "place on the road"},
        {"Click / Shift+click", "select / add to the selection"},
        {"Drag", "move along and across the road (lanes, 1 % steps)"},
        {"Alt while dragging", "move freely"},    {"Delete", "remove the selection"},
        {"Ctrl+D", "duplicate"},                  {"Ctrl+Z / Ctrl+Y", "undo / redo"},
        {"Ctrl+S", "save the library"},           {"F5", "play-test (Esc comes back)"},
        {"F1", "this help"},
    };
    for (auto& row : kRows) {
        ImGui::TextColored(ImVec4(1.0f, 0.8f, 0.3f, 1.0f), "%s", row[0]);
        ImGui::SameLine(190.0f);
        ImGui::TextUnformatted(row[1]);
    }
    ImGui::End();
}

void EditorPanels::DrawBotRuns() {
    if (!showBotRuns_) return;
    ImGui::SetNextWindowPos(ImVec2(kHierarchyWidth + 20.0f, kMenuHeight + 260.0f), ImGuiCond_Appearing);
    ImGui::Begin("Bot play-test", &showBotRuns_, ImGuiWindowFlags_AlwaysAutoResize);
    if (Quarrow::Authoring::botTestPending()) ImGui::TextUnformatted("playing...");
    for (const auto& run : Quarrow::Authoring::lastBotRuns())
        ImGui::Text("%-8s gun: %-5s in %.1f s", run.gun.c_str(), run.result.c_str(), run.seconds);
    ImGui::End();
}

void EditorPanels::DrawQuitDialog() {
    if (g_quitAsked) {
        ImGui::OpenPopup("Unsaved library");
        g_quitAsked = false;
    }
    if (!ImGui::BeginPopupModal("Unsaved library", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;
    ImGui::Text("The library %s has unsaved changes.", session->libraryPath().filename().string().c_str());
    if (ImGui::Button("Save and quit")) {
        if (session->Save()) engine::Application::Quit();
        ImGui::CloseCurrentPopup();
    }
    ImGui::SameLine();
    if (ImGui::Button("Quit without saving")) engine::Application::Quit();
    ImGui::SameLine();
    if (ImGui::Button("Cancel")) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
}
