/*
 * Draws the level editor's panels in each GUI frame and turns keys, menu items and clicks into
 * calls on the editing session, the 3D view and the inspector. OnGUI drives it: it hands the
 * camera and session to the helpers, handles input, then draws the panels and last the dialogs.
 * Quitting with unsaved work and choosing a file take two steps: the request only raises a flag or
 * shows the dialog, and the matching Draw function acts on the answer later. The session holds the
 * edit itself; the panels keep little more than which windows are open.
 */
#include "authoring/EditorPanels.h"

#include "authoring/EditorCamera.h"
#include "authoring/EditorHost.h"
#include "authoring/EditorLayout.h"
#include "authoring/EditorSession.h"
#include "authoring/LevelEditor.h"
#include "authoring/PlayTest.h"
#include "content/CreateAssetMenu.h"
#include "engine/core/Application.h"
#include "engine/core/GameObject.h"
#include "engine/input/Input.h"
#include "engine/platform/ImmediateGui.h"

#include <imgui.h>

#include <cstdio>
#include <filesystem>

using engine::KeyCode;
using Quarrow::Authoring::FileDialog;
using Quarrow::Authoring::KindName;
using Quarrow::Authoring::PlacedKind;
using Quarrow::Authoring::PlacedObject;

namespace {

using Layout = Quarrow::Authoring::EditorLayout;
constexpr float kMenuHeight = Layout::kMenuHeight;
constexpr float kStatusHeight = Layout::kStatusHeight;
constexpr float kHierarchyWidth = Layout::kHierarchyWidth;
constexpr float kInspectorWidth = Layout::kInspectorWidth;

// Set by ConfirmQuit and cleared by DrawQuitDialog. Being outside the class, it survives a change
// of scene, so a question raised during a play-test is still waiting when the editor's panels draw
// again.
bool g_quitAsked = false;

// Either source is enough: ImGui's modifier flag or the engine's own state of the left Control
// key.
bool Ctrl() { return ImGui::GetIO().KeyCtrl || engine::Input::GetKey(KeyCode::LeftControl); }

}

// True means the caller may quit at once: there is no session, or neither the library nor the
// scene holds unsaved work. False means the dialog now decides, and its buttons call
// Application::Quit themselves.
bool EditorPanels::ConfirmQuit() {
    auto* session = Quarrow::Authoring::EditorHost::session();
    if (!session || (!session->unsaved() && !session->sceneChanged())) return true;
    // The question is asked in the editor: a play-test comes back first.
    if (Quarrow::Authoring::playTesting()) Quarrow::Authoring::EndPlayTest();
    g_quitAsked = true;
    return false;
}

// Wire comes first because the view gets its camera and session only from there.
void EditorPanels::ViewStart() {
    Wire();
    view_.ViewStart();
}

// Copies the current pointers into the helpers. OnGUI repeats this each frame, so a replaced
// camera or session reaches them before they are used.
void EditorPanels::Wire() {
    view_.camera = camera;
    view_.session = session;
    inspector_.session = session;
    inspector_.view = &view_;
}

// ---------------------------------------------------------------- the frame

void EditorPanels::OnGUI() {
    // The functions below use the session without testing it and rely on this return; ImGui
    // widgets also need an open frame.
    if (!engine::ImmediateGui::frameOpen() || !session || !session->attached()) return;
    Wire();
    // Keys and the view's input come before the panels, so the hierarchy fetches its objects after
    // this frame's edits have been made.
    HandleKeys();
    view_.Handle();
    view_.DrawLabels();
    DrawMenuBar();
    DrawHierarchy();
    // Measured from the top of the window: at 900 points high the inspector runs from 22 to 872.
    const float bottom = ImGui::GetIO().DisplaySize.y - kStatusHeight;
    inspector_.Draw(kMenuHeight, bottom, kInspectorWidth);
    DrawPalette();
    DrawStatusLine();
    DrawHelp();
    DrawBotRuns();
    DrawQuitDialog();
    DrawFileDialog();
}

void EditorPanels::HandleKeys() {
    // While a text field has the keyboard all shortcuts are off, so typing an F or pressing Delete
    // edits the text and not the level.
    if (ImGui::GetIO().WantTextInput) return;
    const bool ctrl = Ctrl();
    const bool shift = ImGui::GetIO().KeyShift || engine::Input::GetKey(KeyCode::LeftShift);
    // Ctrl+Shift+Z redoes, the same as Ctrl+Y.
    if (ctrl && engine::Input::GetKeyDown(KeyCode::Z)) shift ? session->Redo() : session->Undo();
    if (ctrl && engine::Input::GetKeyDown(KeyCode::Y)) session->Redo();
    if (ctrl && engine::Input::GetKeyDown(KeyCode::D)) session->DuplicateSelection();
    if (ctrl && engine::Input::GetKeyDown(KeyCode::S)) session->Save();
    if (ctrl && engine::Input::GetKeyDown(KeyCode::O)) files_.Show(FileDialog::Purpose::Open, session->libraryPath());
    // The false ignores key repeat, so holding the key down deletes once.
    if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Delete), false)) session->DeleteSelection();
    if (!ctrl && engine::Input::GetKeyDown(KeyCode::F)) view_.FrameSelection();
    if (!ctrl && engine::Input::GetKeyDown(KeyCode::T) && camera) camera->topDown = !camera->topDown;
    if (engine::Input::GetKeyDown(KeyCode::F1)) showHelp_ = !showHelp_;
    if (engine::Input::GetKeyDown(KeyCode::F5)) Quarrow::Authoring::StartPlayTest(*session);
    if (engine::Input::GetKeyDown(KeyCode::Escape)) view_.placing.reset();
}


// ---------------------------------------------------------------- panels

void EditorPanels::DrawMenuBar() {
    // ImGui wants EndMainMenuBar and EndMenu only after their Begin returned true, hence the early
    // return and the nested ifs. Ordinary windows differ: their End is called whatever Begin
    // returned.
    if (!ImGui::BeginMainMenuBar()) return;
    if (ImGui::BeginMenu("File")) {
        if (ImGui::MenuItem("Open library...", "Ctrl+O")) files_.Show(FileDialog::Purpose::Open, session->libraryPath());
        if (ImGui::MenuItem("Save library", "Ctrl+S")) session->Save();
        if (ImGui::MenuItem("Save library as...")) files_.Show(FileDialog::Purpose::SaveAs, session->libraryPath());
        ImGui::Separator();
        if (ImGui::MenuItem("Quit")) {
            // With unsaved work this does not quit; the flag is raised and DrawQuitDialog opens
            // the question later in this same OnGUI.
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
                // Caught here so that a failed creation becomes a status message. An exception
                // leaving this function would skip EndMenu and EndMainMenuBar and unbalance
                // ImGui's stacks.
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
        if (ImGui::MenuItem("Frame selection", "F")) view_.FrameSelection();
        if (ImGui::MenuItem("Frame road")) view_.FrameRoad();
        // MenuItem flips the bool through the pointer, so the menu and the T key share one switch.
        if (camera) ImGui::MenuItem("Top-down", "T", &camera->topDown);
        ImGui::MenuItem("Help", "F1", &showHelp_);
        ImGui::EndMenu();
    }
    if (ImGui::BeginMenu("Play")) {
        if (ImGui::MenuItem("Play-test", "F5")) Quarrow::Authoring::StartPlayTest(*session);
        if (ImGui::MenuItem("Bot play-test (default and full gun)")) {
            // The results window opens only if the request was accepted.
            if (Quarrow::Authoring::RequestBotTest(*session)) showBotRuns_ = true;
        }
        ImGui::EndMenu();
    }
    const std::string file = session->libraryPath().filename().string() + (session->unsaved() ? " *" : "");
    // Right-aligns the file name with a 16-point margin: in a bar 1400 wide, a name 120 wide
    // starts at 1264.
    ImGui::SameLine(ImGui::GetWindowWidth() - ImGui::CalcTextSize(file.c_str()).x - 16.0f);
    if (session->unsaved()) ImGui::TextColored(ImVec4(1.0f, 0.8f, 0.3f, 1.0f), "%s", file.c_str());
    else ImGui::TextUnformatted(file.c_str());
    ImGui::EndMainMenuBar();
}

void EditorPanels::DrawHierarchy() {
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    ImGui::SetNextWindowPos(ImVec2(0.0f, kMenuHeight), ImGuiCond_Always);
    // The hierarchy takes 62 % of the height between menu bar and status line, and DrawPalette
    // starts at the same fraction, so change both together. At 950 points high, 900 remain: the
    // hierarchy is 558 high and the palette starts at 580.
    ImGui::SetNextWindowSize(ImVec2(kHierarchyWidth, (display.y - kMenuHeight - kStatusHeight) * 0.62f), ImGuiCond_Always);
    ImGui::Begin("Hierarchy", nullptr, ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoCollapse);
    auto objects = session->Objects();
    // The first argument is a fixed id, so the tree keeps its open state when the count in the
    // label changes.
    const bool open = ImGui::TreeNodeEx("LevelEditor", ImGuiTreeNodeFlags_DefaultOpen, "LevelEditor (%zu)", objects.size());
    if (open) {
        for (size_t i = 0; i < objects.size(); ++i) {
            PlacedObject o;
            // A skipped object still uses up its index, so i stays the position in Objects() that
            // is handed to IsSelected and Select.
            if (!Quarrow::Authoring::CaptureObject(*objects[i], o)) continue;
            char label[96];
            // ImGui hides what follows ## but counts it in the id, so the index keeps rows with
            // equal text apart. A block with 40 hp at percent 0.25 and offset -1.5 reads "Block
            // hp 40  25% -1.5"; the boss and the crowd show no place.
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
        // Read once before the button can change placing, so the style colour is popped exactly
        // when it was pushed.
        const bool active = view_.placing && *view_.placing == kind;
        if (active) ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(0.9f, 0.6f, 0.1f, 1.0f));
        // Clicking the active kind again puts it down; clicking another switches to that one. The
        // width of -1 stretches the button across the panel.
        if (ImGui::Button(KindName(kind), ImVec2(-1.0f, 0.0f))) view_.placing = active ? std::nullopt : std::optional(kind);
        if (active) ImGui::PopStyleColor();
    }
    ImGui::TextWrapped(view_.placing ? "Click the road to place (Shift: keep placing, Esc: stop)"
                                : "Pick a kind, then click the road");
    ImGui::End();
}


void EditorPanels::DrawStatusLine() {
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    ImGui::SetNextWindowPos(ImVec2(0.0f, display.y - kStatusHeight), ImGuiCond_Always);
    ImGui::SetNextWindowSize(ImVec2(display.x, kStatusHeight), ImGuiCond_Always);
    ImGui::Begin("Status", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings);
    const auto& status = session->status();
    // An error outranks a warning. The text goes through %s so that a percent sign in a message is
    // not taken as a format.
    if (status.error) ImGui::TextColored(ImVec4(1.0f, 0.4f, 0.35f, 1.0f), "%s", status.text.c_str());
    else if (status.warning) ImGui::TextColored(ImVec4(1.0f, 0.8f, 0.3f, 1.0f), "%s", status.text.c_str());
    else ImGui::TextUnformatted(status.text.c_str());
    const char* hint = "F1 help";
    ImGui::SameLine(display.x - ImGui::CalcTextSize(hint).x - 16.0f);
    ImGui::TextDisabled("%s", hint);
    ImGui::End();
}

void EditorPanels::DrawHelp() {
    if (!showHelp_) return;
    // The position is applied only when the window appears, so it can be dragged elsewhere while
    // open. Its close box clears showHelp_, the flag F1 and the View menu also flip.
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
        {"Ctrl+S", "save the library"},           {"Ctrl+O", "open a library"},
        {"F5", "play-test (Esc comes back)"},
        {"F1", "this help"},
    };
    for (auto& row : kRows) {
        ImGui::TextColored(ImVec4(1.0f, 0.8f, 0.3f, 1.0f), "%s", row[0]);
        // A fixed column lines up the descriptions whatever the width of the key names.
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

void EditorPanels::DrawFileDialog() {
    const auto chosen = files_.Draw(session->unsaved());
    // Nothing happens until a path is chosen; then the purpose the dialog was shown with decides
    // between opening and saving.
    if (!chosen) return;
    // The dialog said so before an Open that discards unsaved changes.
    if (files_.purpose() == FileDialog::Purpose::Open) session->Open(*chosen, true);
    else session->SaveAs(*chosen);
}

void EditorPanels::DrawQuitDialog() {
    // The popup is opened here and not in the File menu because ImGui builds a popup's id from the
    // current id stack, so OpenPopup and BeginPopupModal must be called at the same level.
    // Clearing the flag keeps a cancelled question from coming straight back.
    if (g_quitAsked) {
        ImGui::OpenPopup("Unsaved library");
        g_quitAsked = false;
    }
    if (!ImGui::BeginPopupModal("Unsaved library", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;
    if (session->unsaved())
        ImGui::Text("The library %s has unsaved changes.", session->libraryPath().filename().string().c_str());
    if (session->sceneChanged())
        ImGui::TextUnformatted("The level in the scene is not stored in the library (\"Сохранить уровень\").");
    if (ImGui::Button("Save and quit")) {
        // Quits only if Save reports success. After a failure the popup closes but the editor
        // stays open, with the edit still in the session.
        if (session->Save()) engine::Application::Quit();
        ImGui::CloseCurrentPopup();
    }
    ImGui::SameLine();
    if (ImGui::Button("Quit without saving")) engine::Application::Quit();
    ImGui::SameLine();
    if (ImGui::Button("Cancel")) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
}
