// A scripted session in the real window (run under xvfb-run): the engine's scripted input
// clicks the panels' buttons, drags a block on the road, undoes, saves and play-tests.
#include "EditorFixture.h"

#include "authoring/EditorPanels.h"
#include "engine/core/Camera.h"
#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/input/ScriptedInput.h"
#include "engine/platform/Drivers.h"
#include "runscene/GameManager.h"

#include <functional>

namespace authoring_test {
namespace {

using engine::KeyCode;
using engine::vec2;
using engine::vec3;
using Quarrow::Authoring::PlacedObject;

// The button positions below hold for this window size and the current panel layout; a change to
// either moves the buttons away from the clicks. From the bottom, load is at 800 - 311 = 489 and
// save at 800 - 284 = 516.
constexpr int kWidth = 1280, kHeight = 800;
// Screen pixels (origin bottom left) of two of the inspector's buttons at this window size.
const vec2 kLoadButton(1080.0f, float(kHeight) - 311.0f);
const vec2 kSaveButton(1080.0f, float(kHeight) - 284.0f);

// Gives the place of the first block found. Without one it gives -1, which lies off the road and
// so fails the checks on moved and undone.
double BlockPercent(EditorSession& session) {
    for (auto* go : session.Objects()) {
        PlacedObject o;
        if (Quarrow::Authoring::CaptureObject(*go, o) && o.kind == Quarrow::Authoring::PlacedKind::Block) return o.percent;
    }
    return -1.0;
}

vec2 OnScreen(const vec3& world) {
    const vec3 s = engine::Camera::main()->WorldToScreenPoint(world);
    return vec2(s.x, s.y);
}

TEST_F(EditorTest, ScriptedWindowSessionLoadsMovesUndoesSavesAndPlayTests) {
    Quarrow::Content::SaveLevelLibrary({{BossLevel(100, {BlockData({0.0f, 0.0f}, 0.3f, 12, 1)})}}, libraryPath);
    // Has to come before the driver loads the editing scene, which opens the library at this path.
    EditorHost::SetLibraryPath(libraryPath);

    engine::ScriptedInput script;
    engine::DriverOptions options;
    options.width = kWidth;
    options.height = kHeight;
    options.hidden = false;
    options.vsync = false;
    options.startScene = Quarrow::Scenes::kEditorSceneIndex;
    // The driver keeps reading this script while afterFrame goes on adding events to it, so it
    // must outlive the run.
    options.extraInput = &script;
    options.gui.enabled = true;
    options.gui.fontPath = std::string(QUARROW_ASSET_DIR) + "/fonts/DejaVuSans.ttf";
    options.maxFrames = 3000;

    // Events are set for frames after f, with the press held over two frames. The last one falls
    // on f + 4, so callers wait beyond that before they look at the result.
    auto click = [&](uint64_t f, vec2 p) {
        script.TouchMove(f + 1, p);
        script.TouchDown(f + 2, p);
        script.TouchUp(f + 4, p);
    };
    auto keys = [&](uint64_t f, KeyCode modifier, KeyCode key) {
        script.Key(f + 1, modifier, true);
        script.Key(f + 2, key, true);
        script.Key(f + 3, key, false);
        script.Key(f + 4, modifier, false);
    };

    // Each stage schedules input, sets waitUntil past its last event and leaves the result to the
    // next stage. Returning true keeps the window running and false ends it.
    int stage = 0;
    uint64_t waitUntil = 0;
    double moved = -1.0, undone = -1.0;
    bool played = false, back = false;
    size_t savedLevels = 0;
    options.afterFrame = [&]() -> bool {
        const uint64_t f = engine::Time::frameCount();
        if (f < waitUntil) return true;
        EditorSession* session = EditorHost::session();
        switch (stage) {
        case 0:  // the panels have laid out: press "Загрузить уровень"
            if (f < 5) return true;
            click(f, kLoadButton);
            waitUntil = f + 8;
            stage = 1;
            return true;
        case 1: {  // drag the block ten units along the road
            // The block and the boss make two objects. Until they appear the stage is retried, up
            // to frame 200; after that the run ends with stage still 1 and the check on it fails.
            if (session->Objects().size() != 2u) return f < 200;
            engine::GameObject* block = session->Objects()[0];
            const vec3 at = block->transform().position() + vec3(0.0f, 0.5f, 0.0f);
            // Ten units on a road of 100 take the block from 0.3 to about 0.4, well past the 0.35
            // checked at the end.
            const vec2 from = OnScreen(at), to = OnScreen(at + vec3(0.0f, 0.0f, 10.0f));
            script.TouchMove(f + 1, from);
            script.TouchDown(f + 2, from);
            script.Drag(f + 3, f + 12, from, to);
            script.TouchUp(f + 14, to);
            waitUntil = f + 18;
            stage = 2;
            return true;
        }
        case 2:  // undo it
            // Read before the undo keys are scheduled, while the block is still where the drag
            // left it.
            moved = BlockPercent(*session);
            keys(f, KeyCode::LeftControl, KeyCode::Z);
            waitUntil = f + 8;
            stage = 3;
            return true;
        case 3:  // store the level in the library, then save the file
            undone = BlockPercent(*session);
            click(f, kSaveButton);
            // The click ends at f + 4 and these keys start at f + 7, so the level is in the
            // library before the file is written.
            keys(f + 6, KeyCode::LeftControl, KeyCode::S);
            waitUntil = f + 16;
            stage = 4;
            return true;
        case 4:  // play-test
            savedLevels = Quarrow::Content::LoadLevelLibrary(libraryPath).Levels.size();
            script.Key(f + 1, KeyCode::F5, true);
            script.Key(f + 2, KeyCode::F5, false);
            waitUntil = f + 4;
            stage = 5;
            return true;
        case 5:  // the run scene plays the level; Esc comes back
            // A live GameManager shows that the run scene is up. The limits of 600 and here 900
            // count frames from the start of the run, not from the start of the stage.
            if (!Quarrow::Managers::GameManager::instance) return f < 600;
            played = true;
            script.Key(f + 30, KeyCode::Escape, true);
            script.Key(f + 31, KeyCode::Escape, false);
            waitUntil = f + 34;
            stage = 6;
            return true;
        case 6:
            if (engine::SceneManager::GetActiveScene().buildIndex() != Quarrow::Scenes::kEditorSceneIndex) return f < 900;
            // Being back takes more than the right scene: the session must be attached again and
            // hold both objects.
            back = session->attached() && session->Objects().size() == 2u;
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
        // Leaves the test at once, so a machine without a display reports a skip and not a row of
        // failed checks.
        GTEST_SKIP() << "no display for the editor's window (run under xvfb-run): " << e.what();
    }
    // A run that gives up early leaves the starting values in place, and they fail the checks
    // below, which shows how far the script came. Giving up in stage 6 itself still passes this
    // line and is caught by back.
    EXPECT_EQ(stage, 6);
    EXPECT_GT(moved, 0.35) << "the drag did not move the block";
    EXPECT_NEAR(undone, 0.3, 1e-6) << "undo did not put the block back";
    EXPECT_EQ(savedLevels, 2u) << "the saved file does not hold the stored level";
    EXPECT_TRUE(played);
    EXPECT_TRUE(back) << "Esc did not bring the edit back";
}

}
}
