// The editor in its real window (run under xvfb-run), driven by the mouse events the window
// gets from the system: SDL events pushed into the window's queue go through the window driver,
// ImGui and the editing view exactly as a designer's clicks do. Loads, picks, drags, undoes,
// places from the palette, saves, resizes the window and play-tests.
#include "EditorFixture.h"

#include "authoring/EditorLayout.h"
#include "authoring/EditorPanels.h"
#include "authoring/FileDialog.h"
#include "engine/core/Camera.h"
#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/core/Screen.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/input/ScriptedInput.h"
#include "engine/platform/Drivers.h"
#include "runscene/GameManager.h"

#include <SDL.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <functional>
#include <map>
#include <optional>

namespace authoring_test {
namespace {

using engine::KeyCode;
using engine::vec2;
using engine::vec3;
using Quarrow::Authoring::EditorLayout;
using Quarrow::Authoring::PlacedKind;
using Quarrow::Authoring::PlacedObject;

constexpr int kWidth = 1280, kHeight = 800;
constexpr int kResizedWidth = 1500, kResizedHeight = 900;
constexpr float kRoad = 100.0f;

// Window points (origin top left) of the inspector's "load" and "store" buttons.
vec2 LoadButton(int width) { return {float(width) - 200.0f, 311.0f}; }
vec2 SaveButton(int width) { return {float(width) - 200.0f, 284.0f}; }

// Where the block first placed stands along the road (-1 when there is none).
double FirstPercent(EditorSession& session);

std::vector<PlacedObject> Pictures(EditorSession& session) {
    std::vector<PlacedObject> out;
    for (auto* go : session.Objects()) {
        PlacedObject o;
        if (Quarrow::Authoring::CaptureObject(*go, o)) out.push_back(o);
    }
    return out;
}

double FirstPercent(EditorSession& session) {
    const auto objects = Pictures(session);
    return objects.empty() ? -1.0 : objects.front().percent;
}

// Where a world point is drawn, in window points: the camera's pixel in the view between the panels.
vec2 InWindow(const vec3& world) {
    int w = 0, h = 0;
    SDL_GetWindowSize(SDL_GL_GetCurrentWindow(), &w, &h);
    const vec3 s = engine::Camera::main()->WorldToScreenPoint(world);
    return EditorLayout::ToWindow(EditorLayout::View(float(w), float(h)), 1.0f, vec2(s.x, s.y));
}

// Mouse events for the window, pushed into SDL's queue at the frame they belong to. The
// display's own pointer is moved along with them: other tests' windows come and go on the same
// display, and the events the pointer then makes must say the same place as ours.
class Mouse {
public:
    void Move(uint64_t frame, vec2 p) { Add(frame, Motion(p, held_)); }
    void Down(uint64_t frame, vec2 p) { Add(frame, Button(SDL_MOUSEBUTTONDOWN, p)); }
    void Up(uint64_t frame, vec2 p) { Add(frame, Button(SDL_MOUSEBUTTONUP, p)); }
    void Click(uint64_t frame, vec2 p) {
        Move(frame + 1, p);
        Down(frame + 2, p);
        Up(frame + 4, p);
    }
    void Drag(uint64_t frame, vec2 from, vec2 to, int steps) {
        Move(frame + 1, from);
        Down(frame + 2, from);
        for (int i = 1; i <= steps; ++i) Add(frame + 2 + uint64_t(i), Motion(from + (to - from) * (float(i) / float(steps)), true));
        Up(frame + uint64_t(steps) + 4, to);
    }
    /// Pushes what is due by `frame` (the driver polls it at the start of the next frame).
    void Push(uint64_t frame) {
        while (!due_.empty() && due_.begin()->first <= frame) {
            SDL_Event e = due_.begin()->second;
            e.common.timestamp = SDL_GetTicks();
            if (e.type == SDL_MOUSEMOTION) SDL_WarpMouseInWindow(SDL_GL_GetCurrentWindow(), e.motion.x, e.motion.y);
            SDL_PushEvent(&e);
            due_.erase(due_.begin());
        }
    }

private:
    void Add(uint64_t frame, const SDL_Event& e) { due_.emplace(frame, e); }
    SDL_Event Motion(vec2 p, bool held) {
        SDL_Event e{};
        e.type = SDL_MOUSEMOTION;
        e.motion.windowID = SDL_GetWindowID(SDL_GL_GetCurrentWindow());
        e.motion.which = 0;
        e.motion.state = held ? SDL_BUTTON_LMASK : 0;
        e.motion.x = int(p.x);
        e.motion.y = int(p.y);
        e.motion.xrel = int(p.x - last_.x);
        e.motion.yrel = int(p.y - last_.y);
        last_ = p;
        return e;
    }
    SDL_Event Button(uint32_t type, vec2 p) {
        held_ = type == SDL_MOUSEBUTTONDOWN;
        SDL_Event e{};
        e.type = type;
        e.button.windowID = SDL_GetWindowID(SDL_GL_GetCurrentWindow());
        e.button.which = 0;
        e.button.button = SDL_BUTTON_LEFT;
        e.button.state = held_ ? SDL_PRESSED : SDL_RELEASED;
        e.button.clicks = 1;
        e.button.x = int(p.x);
        e.button.y = int(p.y);
        last_ = p;
        return e;
    }
    std::multimap<uint64_t, SDL_Event> due_;
    vec2 last_{0.0f};
    bool held_ = false;
};

// The first button of an ImGui window, in window points.
vec2 FirstButtonOf(const char* window) {
    const ImGuiWindow* w = ImGui::FindWindowByName(window);
    if (!w) return vec2(-1.0f);
    return vec2(w->DC.CursorStartPos.x + 30.0f, w->DC.CursorStartPos.y + ImGui::GetFrameHeight() * 0.5f);
}

// Row `row` of the file dialog's list, in window points (none while the dialog is not shown).
vec2 FileDialogRow(int row) {
    const ImGuiWindow* dialog = ImGui::FindWindowByName("###FileDialog");
    if (!dialog || !dialog->WasActive || dialog->DC.ChildWindows.empty()) return vec2(-1.0f);
    const ImGuiWindow* list = dialog->DC.ChildWindows[0];
    const float pitch = ImGui::GetTextLineHeight() + ImGui::GetStyle().ItemSpacing.y;
    return vec2(list->DC.CursorStartPos.x + 40.0f, list->DC.CursorStartPos.y + pitch * float(row) + ImGui::GetTextLineHeight() * 0.5f);
}

TEST_F(EditorTest, RealMouseEventsLoadPickDragPlaceAndResizeInTheEditorWindow) {
    Quarrow::Content::SaveLevelLibrary({{BossLevel(int(kRoad), {BlockData({0.0f, 0.0f}, 0.3f, 12, 1)})}}, libraryPath);
    // Beside the library another one, for the file dialog: its list is "data/", "levels.json", "other.json".
    const fs::path other = dir / "other.json";
    Quarrow::Content::SaveLevelLibrary({{BossLevel(50), BossLevel(60), BossLevel(70)}}, other);
    EditorHost::SetLibraryPath(libraryPath);

    engine::ScriptedInput keys;
    Mouse mouse;
    engine::DriverOptions options;
    options.width = kWidth;
    options.height = kHeight;
    options.hidden = false;
    options.vsync = false;
    options.startScene = Quarrow::Scenes::kEditorSceneIndex;
    options.extraInput = &keys;
    options.gui.enabled = true;
    options.gui.fontPath = std::string(QUARROW_ASSET_DIR) + "/fonts/DejaVuSans.ttf";
    options.gameArea = &EditorHost::WindowArea;
    options.maxFrames = 3000;

    auto press = [&](uint64_t f, KeyCode modifier, KeyCode key) {
        keys.Key(f + 1, modifier, true);
        keys.Key(f + 2, key, true);
        keys.Key(f + 3, key, false);
        keys.Key(f + 4, modifier, false);
    };

    int stage = 0;
    uint64_t waitUntil = 0;
    std::vector<int> picked, pickedAfterResize;
    double moved = -1.0, undone = -1.0;
    int viewWidth = 0, viewHeight = 0, resizedViewWidth = 0;
    std::optional<PlacedObject> placed;
    size_t savedLevels = 0;
    bool played = false, back = false;
    vec3 blockAt;
    fs::path opened;
    size_t openedLevels = 0;
    vec2 lastRow(-1.0f);
    options.afterFrame = [&]() -> bool {
        const uint64_t f = engine::Time::frameCount();
        mouse.Push(f);
        if (f < waitUntil) return true;
        EditorSession* session = EditorHost::session();
        switch (stage) {
        case 0:  // the panels have laid out: press "Загрузить уровень"
            if (f < 5) return true;
            viewWidth = engine::Screen::width();
            viewHeight = engine::Screen::height();
            mouse.Click(f, LoadButton(kWidth));
            waitUntil = f + 8;
            stage = 1;
            return true;
        case 1:  // click the block: it is picked
            if (session->Objects().size() != 2u) return f < 200;
            blockAt = session->Objects()[0]->transform().position() + vec3(0.0f, 0.5f, 0.0f);
            mouse.Click(f, InWindow(blockAt));
            waitUntil = f + 8;
            stage = 2;
            return true;
        case 2: {  // drag it ten units along the road
            picked = session->selection();
            mouse.Drag(f, InWindow(blockAt), InWindow(blockAt + vec3(0.0f, 0.0f, 10.0f)), 10);
            waitUntil = f + 18;
            stage = 3;
            return true;
        }
        case 3:  // undo it
            moved = FirstPercent(*session);
            press(f, KeyCode::LeftControl, KeyCode::Z);
            waitUntil = f + 8;
            stage = 4;
            return true;
        case 4:  // the palette's block, then a click on the road at 45 %, one lane right of the middle
            undone = FirstPercent(*session);
            mouse.Click(f, FirstButtonOf("Palette"));
            mouse.Click(f + 6, InWindow(vec3(1.2f, 0.0f, 0.45f * kRoad)));
            waitUntil = f + 14;
            stage = 5;
            return true;
        case 5: {  // store the level in the library, then save the file
            const auto objects = Pictures(*session);
            for (const auto& o : objects)
                if (o.kind == PlacedKind::Block && std::abs(o.percent - 0.3) > 1e-6) placed = o;
            mouse.Click(f, SaveButton(kWidth));
            press(f + 6, KeyCode::LeftControl, KeyCode::S);
            waitUntil = f + 16;
            stage = 6;
            return true;
        }
        case 6:  // a larger window: the view follows, and a click still picks what is under it
            savedLevels = Quarrow::Content::LoadLevelLibrary(libraryPath).Levels.size();
            SDL_SetWindowSize(SDL_GL_GetCurrentWindow(), kResizedWidth, kResizedHeight);
            waitUntil = f + 10;
            stage = 7;
            return true;
        case 7:
            resizedViewWidth = engine::Screen::width();
            session->SelectNone();
            mouse.Click(f, InWindow(blockAt));
            waitUntil = f + 8;
            stage = 8;
            return true;
        case 8:  // Ctrl+O, then a double click on the other library in the file dialog
            pickedAfterResize = session->selection();
            press(f, KeyCode::LeftControl, KeyCode::O);
            waitUntil = f + 8;
            stage = 9;
            return true;
        case 9: {
            // The dialog lists the folder as a dialog of the test's own does; its row is clicked
            // once the dialog stands still (a popup settles over its first frames).
            Quarrow::Authoring::FileDialog probe;
            probe.GoTo(dir);
            const auto& entries = probe.entries();
            const auto at = std::find(entries.begin(), entries.end(), Quarrow::Authoring::FileDialog::Entry{"other.json", false});
            const vec2 row = FileDialogRow(int(at - entries.begin()));
            const bool settled = row == lastRow;
            lastRow = row;
            if (row.x < 0.0f || !settled) return f < 1000;
            // Two clicks a few frames apart are a double click however slowly the frames come.
            ImGui::GetIO().MouseDoubleClickTime = 5.0f;
            mouse.Click(f, row);
            mouse.Click(f + 5, row);
            waitUntil = f + 14;
            stage = 10;
            return true;
        }
        case 10:  // play-test
            opened = session->libraryPath();
            openedLevels = session->library()->Levels.size();
            keys.Key(f + 1, KeyCode::F5, true);
            keys.Key(f + 2, KeyCode::F5, false);
            waitUntil = f + 4;
            stage = 11;
            return true;
        case 11:  // the run scene plays the level; Esc comes back
            if (!Quarrow::Managers::GameManager::instance) return f < 900;
            played = true;
            keys.Key(f + 30, KeyCode::Escape, true);
            keys.Key(f + 31, KeyCode::Escape, false);
            waitUntil = f + 34;
            stage = 12;
            return true;
        case 12:
            if (engine::SceneManager::GetActiveScene().buildIndex() != Quarrow::Scenes::kEditorSceneIndex) return f < 1200;
            back = session->attached() && session->Objects().size() == 3u;
            return false;
        }
        return false;
    };

    try {
        engine::Engine engine;
        engine::WindowDriver window;
        window.Open(options);
        window.Run(engine, options);
    } catch (const engine::DisplayUnavailable& e) {
        GTEST_SKIP() << "no display for the editor's window (run under xvfb-run): " << e.what();
    }
    EXPECT_EQ(stage, 12);
    // The 3D view is the whole area between the panels, at both sizes.
    EXPECT_EQ(viewWidth, kWidth - int(EditorLayout::kHierarchyWidth + EditorLayout::kInspectorWidth));
    EXPECT_EQ(viewHeight, kHeight - int(EditorLayout::kMenuHeight + EditorLayout::kStatusHeight));
    EXPECT_EQ(resizedViewWidth, kResizedWidth - int(EditorLayout::kHierarchyWidth + EditorLayout::kInspectorWidth));
    EXPECT_EQ(picked, std::vector<int>{0}) << "a click on the block did not pick it";
    EXPECT_GT(moved, 0.35) << "the drag did not move the block";
    EXPECT_NEAR(undone, 0.3, 1e-6) << "undo did not put the block back";
    ASSERT_TRUE(placed.has_value()) << "a click on the road placed nothing";
    EXPECT_NEAR(placed->percent, 0.45, 0.006) << "placed away from the point clicked";
    EXPECT_NEAR(placed->offset.x, 1.2f, 1e-4f) << "placed away from the lane clicked";
    EXPECT_EQ(savedLevels, 2u) << "the saved file does not hold the stored level";
    EXPECT_EQ(pickedAfterResize, std::vector<int>{0}) << "after the resize a click on the block did not pick it";
    EXPECT_EQ(opened, other) << "the file dialog did not open the library double-clicked";
    EXPECT_EQ(openedLevels, 3u);
    EXPECT_TRUE(played);
    EXPECT_TRUE(back) << "Esc did not bring the edit back";
}

}
}
