// Both scenes on the phone shapes players have, drawn in a real window through the engine's
// window driver (run under xvfb-run): every button and every cell of the merge grid must lie
// inside the screen, buttons inside its safe area, and the pixels must show them there.
// Set QUARROW_SHAPES_DIR to a folder to keep a PNG of every shape.
#include "app/Game.h"
#include "content/ShippedLibraries.h"
#include "engine/core/Application.h"
#include "engine/core/Camera.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/core/Screen.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/platform/Drivers.h"
#include "engine/render/detail/Renderer.h"
#include "engine/ui/Button.h"
#include "engine/ui/Graphic.h"
#include "runscene/PauseMenu.h"
#include "scenes/RunScene.h"
#include "scenes/UpgradeScene.h"
#include "support/ScratchDir.h"
#include "upgrade/CellHolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

#include <optional>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using engine::Screen;
using engine::vec2;
using engine::vec3;

struct Shape {
    int width, height;
    Screen::Insets safe;   // a typical notch and home bar for the shape
};

const Shape kShapes[] = {
    {540, 960, {}},                                  // 9:16, the default window
    {1080, 2340, {0, 0, 100, 60}},                   // 9:19.5 Android, punch hole and gesture bar
    {1170, 2532, {0, 0, 141, 102}},                  // 9:19.5 iPhone, notch and home bar
    {1536, 2048, {0, 0, 40, 0}},                     // 3:4 tablet, status bar
    {2340, 1080, {}},                                // landscape phone: a letterboxed portrait column
};

std::string Name(const Shape& s) { return std::to_string(s.width) + "x" + std::to_string(s.height); }

bool Inside(const engine::Rect& r, float left, float bottom, float right, float top) {
    constexpr float kSlack = 0.5f;   // pixel rounding
    return r.x >= left - kSlack && r.y >= bottom - kSlack && r.x + r.width <= right + kSlack &&
           r.y + r.height <= top + kSlack;
}

bool Greenish(engine::Color c) { return c.g > c.r + 0.15f && c.g > c.b + 0.15f; }

// A point on a button's face clear of its caption: a tenth of the way in from its left edge.
vec2 Face(const engine::Button& button) {
    engine::Rect r = button.graphic()->screenRect();
    return {r.x + r.width * 0.1f, r.y + r.height * 0.5f};
}

class PhoneShapes : public ::testing::Test {
protected:
    fs::path dataDir;
    std::optional<test_support::ScratchDir> scratch_;

    void SetUp() override {
        scratch_.emplace("quarrow-shapes");
        dataDir = scratch_->path();
        engine::Log::SetEchoToStderr(false);
        engine::Application::SetDataPathForTests(dataDir.string());
        engine::Application::ResetHooksForTests();
        Quarrow::Content::ForgetShippedLibraries();
        Quarrow::App::InstallGame();
    }
    void TearDown() override {
        Screen::SetSafeInsets({});
        engine::Log::SetEchoToStderr(true);
        fs::remove_all(dataDir);
    }

    // Runs `scene` in a window of the shape's size; `check` runs on a frame where the scene has
    // settled (after the run's opening fade, with the pause panel up) with the frame read back.
    template <class Check> void Play(const Shape& shape, int scene, Check check) {
        Screen::SetSafeInsets(shape.safe);
        engine::Engine engine;
        engine::DriverOptions options;
        options.width = shape.width;
        options.height = shape.height;
        options.startScene = scene;
        options.sound = false;
        options.vsync = false;
        bool checked = false;
        uint64_t pausedAt = 0;
        // Game time, not frames: a loaded machine draws fewer frames a second.
        options.afterFrame = [&] {
            // The run pauses itself when another window takes the focus; time stands still then.
            auto* menu = engine.activeScene().FindObjectOfType<PauseMenu>(true);
            if (!pausedAt && (engine::Time::time() >= 1.2f || (menu && menu->IsPaused()))) {
                // The run's pause panel shows over the in-run panel; the upgrade scene is looked at
                // as it plays (its panel would dim the buttons the check looks for).
                if (menu && scene == Quarrow::Scenes::kRunSceneIndex) menu->Pause();
                else if (menu) menu->Resume();
                pausedAt = engine::Time::frameCount();
            }
            return !checked;
        };
        // The frame is read back before it is shown (after the swap its pixels are undefined).
        options.beforeSwap = [&] {
            if (!pausedAt || engine::Time::frameCount() < pausedAt + 3 || checked) return;
            engine::FrameImage frame = engine.Service<engine::Renderer>().ReadPixels();
            if (const char* dir = std::getenv("QUARROW_SHAPES_DIR"))
                engine::WritePng((fs::path(dir) / ((scene == 0 ? "run-" : "upgrade-") + Name(shape) + ".png")).string(), frame);
            check(engine.activeScene(), frame, engine::FitGameArea(frame.width, frame.height));
            checked = true;
        };
        try {
            EXPECT_EQ(engine::WindowDriver().Run(engine, options), 0);
        } catch (const engine::DisplayUnavailable& e) {
            GTEST_SKIP() << "no display for the window driver (run under xvfb-run): " << e.what();
        }
        EXPECT_TRUE(checked) << Name(shape);
    }
};

// The colour of the game's pixel (x, y), screen pixels from the bottom left of the game area.
engine::Color Pixel(const engine::FrameImage& frame, const engine::GameArea& area, vec2 p) {
    int x = area.x + int(p.x), y = frame.height - 1 - (area.y + int(p.y));
    return frame.At(std::clamp(x, 0, frame.width - 1), std::clamp(y, 0, frame.height - 1));
}

void ExpectButtonsInside(engine::Scene& scene, const Shape& shape, const engine::GameArea& area) {
    ASSERT_EQ(Screen::width(), area.width) << Name(shape);
    ASSERT_EQ(Screen::height(), area.height) << Name(shape);
    const auto safe = Screen::safeInsets();
    const float w = float(Screen::width()), h = float(Screen::height());
    auto buttons = scene.FindObjectsOfType<engine::Button>(true);
    ASSERT_FALSE(buttons.empty());
    for (engine::Button* button : buttons) {
        const engine::Rect r = button->graphic()->screenRect();
        std::ostringstream where;
        where << Name(shape) << " " << button->gameObject().name << " at " << r.x << "," << r.y << " size " << r.width
              << "x" << r.height;
        EXPECT_TRUE(Inside(r, 0, 0, w, h)) << where.str();
        if (button->gameObject().name != "Backdrop") {   // the pause panel's dim covers the whole screen
            EXPECT_TRUE(Inside(r, safe.left, safe.bottom, w - safe.right, h - safe.top)) << where.str() << " (safe area)";
        }
    }
}

engine::Button& Named(engine::Scene& scene, const std::string& name) {
    for (engine::Button* b : scene.FindObjectsOfType<engine::Button>(true))
        if (b->gameObject().name == name) return *b;
    throw std::logic_error("no button " + name);
}

TEST_F(PhoneShapes, UpgradeSceneShowsEveryCellAndButton) {
    for (const Shape& shape : kShapes) {
        Play(shape, Quarrow::Scenes::kUpgradeSceneIndex, [&](engine::Scene& scene, const engine::FrameImage& frame,
                                                             const engine::GameArea& area) {
            ExpectButtonsInside(scene, shape, area);
            auto cells = scene.FindObjectsOfType<Quarrow::MetaUpgrade::CellHolder>(true);
            ASSERT_EQ(cells.size(), 15u);
            engine::Camera* camera = engine::Camera::main();
            ASSERT_NE(camera, nullptr);
            const float w = float(Screen::width()), h = float(Screen::height());
            for (auto* cell : cells) {
                // The tile's four corners, in the cell's own frame.
                for (float sx : {-0.56f, 0.56f})
                    for (float sz : {-0.56f, 0.56f}) {
                        vec3 p = camera->WorldToScreenPoint(cell->transform().TransformPoint(vec3(sx, 0.0f, sz)));
                        EXPECT_TRUE(p.z > 0 && p.x >= 0 && p.x <= w && p.y >= 0 && p.y <= h)
                            << Name(shape) << " cell " << cell->gameObject().name << " corner at " << p.x << "," << p.y;
                    }
                // Drawn: a tile or a block, not the sky behind.
                vec3 centre = camera->WorldToScreenPoint(cell->transform().position());
                engine::Color c = Pixel(frame, area, vec2(centre));
                EXPECT_FALSE(std::abs(c.r - 0x7C / 255.0f) < 0.05f && std::abs(c.b - 0xF0 / 255.0f) < 0.05f)
                    << Name(shape) << " cell " << cell->gameObject().name << " shows the sky";
            }
            EXPECT_TRUE(Greenish(Pixel(frame, area, Face(Named(scene, "Play")))))
                << Name(shape) << ": the PLAY button is not drawn where it stands";
            if (area.x > 0) {
                engine::Color bar = frame.At(2, frame.height / 2);
                EXPECT_LT(bar.r + bar.g + bar.b, 0.05f) << Name(shape) << ": the bars beside the game are not black";
            }
        });
    }
}

TEST_F(PhoneShapes, RunSceneAndItsPausePanelFitEveryShape) {
    for (const Shape& shape : kShapes) {
        Play(shape, Quarrow::Scenes::kRunSceneIndex, [&](engine::Scene& scene, const engine::FrameImage& frame,
                                                         const engine::GameArea& area) {
            ExpectButtonsInside(scene, shape, area);
            auto* menu = scene.FindObjectOfType<PauseMenu>(true);
            ASSERT_NE(menu, nullptr);
            EXPECT_TRUE(menu->IsPaused());
            EXPECT_TRUE(Greenish(Pixel(frame, area, Face(Named(scene, Quarrow::Scenes::kResumeButtonName)))))
                << Name(shape) << ": RESUME is not drawn where it stands";
            // Every switch and RESUME stand clear of each other: a tap on one never lands on another.
            using namespace Quarrow::Scenes;
            const char* kPanelButtons[] = {kSoundSwitchName, kMusicSwitchName, kVibrationSwitchName,
                                           kShakeSwitchName, kAnalyticsSwitchName, kResumeButtonName};
            for (size_t i = 0; i < std::size(kPanelButtons); ++i)
                for (size_t j = i + 1; j < std::size(kPanelButtons); ++j) {
                    const engine::Rect a = Named(scene, kPanelButtons[i]).graphic()->screenRect();
                    const engine::Rect b = Named(scene, kPanelButtons[j]).graphic()->screenRect();
                    const bool apart = a.x + a.width <= b.x || b.x + b.width <= a.x || a.y + a.height <= b.y ||
                                       b.y + b.height <= a.y;
                    EXPECT_TRUE(apart) << Name(shape) << ": " << kPanelButtons[i] << " overlaps " << kPanelButtons[j];
                }
        });
    }
}

}
