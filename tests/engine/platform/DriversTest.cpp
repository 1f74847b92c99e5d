/*
 * Runs the headless and window drivers on a small registered scene, then feeds hand-made SDL
 * events to the input translator. The scene's counter component reports frames and quit notices
 * through static fields, because the driver builds the scene and the tests never hold the
 * component. Each driver run needs a fresh engine, and those statics have to be zeroed before
 * their values are compared. Window tests skip themselves where no display can be had, while the
 * input tests need neither window nor engine.
 */
#include "engine/audio/AudioService.h"
#include "engine/core/Application.h"
#include "engine/core/Camera.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/input/Input.h"
#include "engine/platform/Drivers.h"
#include "engine/platform/detail/SdlInput.h"
#include "engine/render/MeshFilter.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/Primitives.h"
#include "engine/render/detail/Renderer.h"
#include "support/ScratchDir.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace engine {
namespace {

// Counts the frames it saw and whether the application told it that it quits.
class FrameCounter : public Behaviour {
public:
    // Static, so the counts outlive the scene and the engine that made the component. They add up
    // over successive runs within one test unless that test zeroes them.
    static inline int frames = 0;
    static inline int quits = 0;
    // Compared after the increment, so 4 asks to quit during the fourth update. The default of -1
    // never matches, as the count rises from 0.
    static inline int quitAfter = -1;   // asks to quit in this frame
    void Update() override {
        if (++frames == quitAfter) Application::Quit();
    }
    void OnApplicationQuit() override { ++quits; }
};

constexpr int kScene = 870;

// Only stores the builder under the id; the objects come into being when a driver loads that
// scene. SetUp repeats the call for each test with the same id. The box is the one object with a
// renderer, and the draw call count checked in the window test depends on that.
void RegisterScene() {
    SceneManager::Register(kScene, "DriverTest", [] {
        GameObject::Create("Counter").AddComponent<FrameCounter>();
        auto& cam = GameObject::Create("Camera");
        cam.transform().SetLocalPosition({0, 0, -5});
        cam.AddComponent<Camera>();
        auto& box = GameObject::Create("Box");
        box.AddComponent<MeshFilter>(Primitives::Box(vec3(3.0f)));
        box.AddComponent<MeshRenderer>(std::make_shared<Material>("Red", Color::Red())).material().unlit = true;
    });
}

// The counters and the quit request are both static state that one test could leak into the next.
// The request is therefore cleared before and after each test, and quitAfter goes back to never.
class DriverTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterScene();
        FrameCounter::frames = FrameCounter::quits = 0;
        FrameCounter::quitAfter = -1;
        Application::ClearQuit();
    }
    void TearDown() override { Application::ClearQuit(); }
};

TEST_F(DriverTest, HeadlessRunsFixedFramesUntilQuitWithoutAnyGl) {
    Engine engine;
    DriverOptions options;
    options.startScene = kScene;
    FrameCounter::quitAfter = 30;
    EXPECT_EQ(HeadlessDriver::Run(engine, options), 0);
    EXPECT_EQ(FrameCounter::frames, 30);
    EXPECT_EQ(FrameCounter::quits, 1);
    // Headless time advances by a fixed sixtieth of a second a frame whatever the real clock says,
    // so 30 frames make 0.5 s.
    EXPECT_NEAR(Time::time(), 30.0f / 60.0f, 1e-4f);
    EXPECT_EQ(engine.FindService<Renderer>(), nullptr);
}

// A headless run opens no sound device (closing one waits for its thread, once a session).
TEST_F(DriverTest, HeadlessOpensNoSoundDevice) {
    Engine engine;
    DriverOptions options;
    options.startScene = kScene;
    options.maxFrames = 3;
    bool opened = false;
    options.afterFrame = [&] {
        auto* audio = engine.FindService<AudioService>();
        // Latched over the frames: a device opened in one frame and closed in a later one would
        // still be caught. The service may also be absent, which counts as not open.
        opened = opened || (audio && audio->isOpen());
        return true;
    };
    HeadlessDriver::Run(engine, options);
    EXPECT_FALSE(opened);
}

TEST_F(DriverTest, HeadlessStopsAtTheFrameBudgetOrWhenTold) {
    struct Case { uint64_t maxFrames; int stopAt; int expected; };
    // The budget alone stops the first run at 12. In the second a budget of 0 means no limit, so
    // the callback decides at 7. In the third the budget of 5 comes before the callback's 9.
    for (auto c : {Case{12, -1, 12}, Case{0, 7, 7}, Case{5, 9, 5}}) {
        Engine engine;
        // SetUp runs once for the whole test, not for each case, so the counts are zeroed here.
        FrameCounter::frames = FrameCounter::quits = 0;
        DriverOptions options;
        options.startScene = kScene;
        options.maxFrames = c.maxFrames;
        int seen = 0;
        // Returning false ends the run after the frame just done. With stopAt 7 the callback
        // answers true for frames 1 to 6 and false on the seventh, which is still counted.
        if (c.stopAt > 0) options.afterFrame = [&] { return ++seen < c.stopAt; };
        HeadlessDriver::Run(engine, options);
        EXPECT_EQ(FrameCounter::frames, c.expected) << c.maxFrames << " / " << c.stopAt;
        // Nobody called Quit here: the scene is told once that the application quits, whichever
        // way the run ends.
        EXPECT_EQ(FrameCounter::quits, 1);
    }
}

// Sets environment variables for one scope and puts the old values back.
class ScopedEnv {
public:
    // A null value unsets the variable. The old value is copied into a string before the change,
    // since the pointer from getenv may not survive setenv, and nullopt keeps "was not set" apart
    // from "was empty".
    void Set(const char* name, const char* value) {
        const char* old = std::getenv(name);
        saved_.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
        value ? setenv(name, value, 1) : unsetenv(name);
    }
    ~ScopedEnv() {
        // Undone last to first: if a name was set twice, its earliest saved value is written last
        // and so wins.
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it)
            it->second ? setenv(it->first.c_str(), it->second->c_str(), 1) : unsetenv(it->first.c_str());
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST_F(DriverTest, WindowWithoutADisplayFailsWithOneLine) {
    struct Case { const char* display; const char* driver; };
    // No display at all; an X display that does not exist.
    for (auto c : {Case{nullptr, nullptr}, Case{":987", "x11"}}) {
        // Declared before the engine and the driver, so it is destroyed after them and the
        // variables stay changed for their whole lives.
        ScopedEnv env;
        env.Set("DISPLAY", c.display);
        env.Set("WAYLAND_DISPLAY", nullptr);
        env.Set("SDL_VIDEODRIVER", c.driver);
        Engine engine;
        WindowDriver driver;
        std::string message;
        try {
            driver.Run(engine, DriverOptions{});
        } catch (const DisplayUnavailable& e) {
            // Stays empty if Run returns normally, which is how the assertion below tells that a
            // window did open.
            message = e.what();
        }
        ASSERT_FALSE(message.empty()) << "a visible window opened without a display";
        EXPECT_EQ(message.find('\n'), std::string::npos) << message;
        EXPECT_LT(message.size(), 160u) << message;
        EXPECT_FALSE(driver.isOpen());
        EXPECT_EQ(FrameCounter::frames, 0);
    }
}

TEST_F(DriverTest, WindowScreenshotAfterSomeGameTimeThenExits) {
    Engine engine;
    const test_support::ScratchDir scratch("quarrow-driver");
    const auto path = scratch / "shot.png";
    DriverOptions options;
    options.width = 120;
    options.height = 200;
    options.hidden = true;
    options.vsync = false;
    options.startScene = kScene;
    options.screenshotPath = path.string();
    options.screenshotAfter = 0.25f;
    int code = 0;
    try {
        code = WindowDriver().Run(engine, options);
    } catch (const DisplayUnavailable& e) {
        GTEST_SKIP() << "no display for the window driver (run under xvfb-run): " << e.what();
    }
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(std::filesystem::exists(path));
    EXPECT_GE(Time::time(), 0.25f);
    // Window frames vary in length, so the last one may overshoot the target; the bound allows it
    // at most 0.1 s, plus a little for rounding.
    EXPECT_LT(Time::time(), 0.25f + 0.1f + 1e-4f);   // the frame that reached the time
    EXPECT_EQ(FrameCounter::quits, 1);
    EXPECT_GT(std::filesystem::file_size(path), 100u);
    // Removed so that the existence check after the next run proves that run wrote its own
    // picture.
    std::filesystem::remove(path);

    // Without a display a screenshot run still draws, off screen.
    {
        ScopedEnv env;
        env.Set("DISPLAY", nullptr);
        env.Set("WAYLAND_DISPLAY", nullptr);
        env.Set("SDL_VIDEODRIVER", nullptr);
        Engine offscreen;
        DriverOptions shown = options;
        // Asks for a visible window, which without a display would throw in a plain run; it is the
        // screenshot path that lets the driver fall back to drawing off screen.
        shown.hidden = false;
        try {
            EXPECT_EQ(WindowDriver().Run(offscreen, shown), 0);
            EXPECT_TRUE(std::filesystem::exists(path));
            std::filesystem::remove(path);
        } catch (const DisplayUnavailable& e) {
            GTEST_SKIP() << "SDL cannot draw off screen here (no EGL?): " << e.what();
        }
    }

    // A screenshot that cannot be written is a failed run.
    Engine again;
    options.screenshotPath = "no/such/folder/shot.png";
    // Due at once, so the run gets to the failing write without waiting for game time to pass.
    options.screenshotAfter = 0.0f;
    EXPECT_EQ(WindowDriver().Run(again, options), 1);
}

TEST_F(DriverTest, WindowRunsUntilTheGameQuits) {
    Engine engine;
    DriverOptions options;
    options.width = 120;
    options.height = 200;
    options.hidden = true;
    options.vsync = false;
    options.startScene = kScene;
    FrameCounter::quitAfter = 4;
    int drawn = 0;
    // Called once for each frame drawn, the one that asked to quit included, hence 4 draws for 4
    // updates.
    options.beforeSwap = [&] { ++drawn; };
    try {
        EXPECT_EQ(WindowDriver().Run(engine, options), 0);
    } catch (const DisplayUnavailable& e) {
        GTEST_SKIP() << "no display for the window driver (run under xvfb-run): " << e.what();
    }
    EXPECT_EQ(FrameCounter::frames, 4);
    EXPECT_EQ(drawn, 4);
    EXPECT_EQ(FrameCounter::quits, 1);
    // The driver was a temporary and is already gone; the renderer is a service of the engine, so
    // its last statistics can still be read.
    ASSERT_NE(engine.FindService<Renderer>(), nullptr);
    EXPECT_EQ(engine.FindService<Renderer>()->stats().drawCalls, 1);
}

// ---------------------------------------------------------------- SDL input

SDL_Event Mouse(Uint32 type, int x, int y) {
    SDL_Event e{};
    e.type = type;
    // SDL_Event is a union: motion and button events keep their positions in different members, so
    // the one matching the type has to be filled.
    if (type == SDL_MOUSEMOTION) {
        e.motion.x = x;
        e.motion.y = y;
    } else {
        e.button.button = SDL_BUTTON_LEFT;
        e.button.x = x;
        e.button.y = y;
    }
    return e;
}

SDL_Event Finger(Uint32 type, SDL_FingerID id, float x, float y) {
    SDL_Event e{};
    e.type = type;
    e.tfinger.fingerId = id;
    // SDL gives finger positions as fractions of the window from its top left, not as pixels like
    // the mouse.
    e.tfinger.x = x;
    e.tfinger.y = y;
    return e;
}

SDL_Event Window(Uint8 event) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = event;
    return e;
}

TEST(SdlInput, MouseIsTouchZeroInDrawablePixelsFromTheBottomLeft) {
    SdlInput input(nullptr);
    // Window size in points first, then drawable size in pixels. The press at (100, 160) doubles
    // to (200, 320), and turning y upwards gives 1920 - 320 = 1600.
    input.SetSizes(540, 960, 1080, 1920);   // a high-DPI screen: two pixels per point
    std::vector<InputEvent> out;
    input.Translate(Mouse(SDL_MOUSEMOTION, 10, 10), out);   // hovering is not a touch
    input.Translate(Mouse(SDL_MOUSEBUTTONDOWN, 100, 160), out);
    input.Translate(Mouse(SDL_MOUSEMOTION, 110, 150), out);
    input.Translate(Mouse(SDL_MOUSEBUTTONUP, 110, 150), out);
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0].kind, InputEvent::Kind::TouchDown);
    EXPECT_EQ(out[0].id, 0);
    EXPECT_EQ(out[0].position, vec2(200, 1920 - 320));
    EXPECT_EQ(out[1].kind, InputEvent::Kind::TouchMove);
    EXPECT_EQ(out[1].position, vec2(220, 1920 - 300));
    EXPECT_EQ(out[2].kind, InputEvent::Kind::TouchUp);
}

TEST(SdlInput, FingersTakeTheLowestFreeIdAndNormalizedPositionsBecomePixels) {
    SdlInput input(nullptr);
    input.SetSizes(540, 960, 540, 960);
    std::vector<InputEvent> out;
    input.Translate(Finger(SDL_FINGERDOWN, 77, 0.5f, 0.25f), out);    // first finger: touch 0
    input.Translate(Finger(SDL_FINGERDOWN, 12, 0.1f, 0.9f), out);     // second: touch 1
    input.Translate(Finger(SDL_FINGERMOTION, 12, 0.2f, 0.8f), out);
    input.Translate(Finger(SDL_FINGERUP, 77, 0.5f, 0.25f), out);
    // Mouse and fingers draw on the same ids: the mouse holds 0 from here on, which is why the
    // next finger gets 2.
    input.Translate(Mouse(SDL_MOUSEBUTTONDOWN, 5, 5), out);           // touch 0 is free again
    input.Translate(Finger(SDL_FINGERDOWN, 99, 1.0f, 0.0f), out);     // 0 and 1 taken: touch 2
    input.Translate(Finger(SDL_FINGERMOTION, 5, 0.3f, 0.3f), out);    // a finger never seen: ignored
    ASSERT_EQ(out.size(), 6u);
    EXPECT_EQ(out[0].id, 0);
    // x is 0.5 * 540 = 270, and y is flipped: (1 - 0.25) * 960 = 720.
    EXPECT_EQ(out[0].position, vec2(270, 720));
    EXPECT_EQ(out[1].id, 1);
    EXPECT_EQ(out[2].id, 1);
    EXPECT_NEAR(out[2].position.x, 108.0f, 1e-3f);
    EXPECT_NEAR(out[2].position.y, 192.0f, 1e-3f);
    EXPECT_EQ(out[3].kind, InputEvent::Kind::TouchUp);
    EXPECT_EQ(out[3].id, 0);
    EXPECT_EQ(out[4].id, 0);
    EXPECT_EQ(out[5].id, 2);
    // The top right corner of the window, (1, 0) in SDL's terms, becomes the full width and
    // height.
    EXPECT_EQ(out[5].position, vec2(540, 960));
}

TEST(SdlInput, LosingFocusCancelsHeldTouchesAndKeysAndQuitPassThrough) {
    SdlInput input(nullptr);
    std::vector<InputEvent> out;
    input.Translate(Mouse(SDL_MOUSEBUTTONDOWN, 5, 5), out);
    input.Translate(Finger(SDL_FINGERDOWN, 3, 0.5f, 0.5f), out);
    // Drops the two touch-down events, so the indices below count only what the loss of focus
    // produced.
    out.clear();
    input.Translate(Window(SDL_WINDOWEVENT_FOCUS_LOST), out);
    ASSERT_EQ(out.size(), 3u);
    // Both cancels come before the focus event, so a listener sees its touches end before it
    // learns that focus is gone.
    EXPECT_EQ(out[0].kind, InputEvent::Kind::TouchCancel);
    EXPECT_EQ(out[1].kind, InputEvent::Kind::TouchCancel);
    EXPECT_EQ(out[2].kind, InputEvent::Kind::Focus);
    EXPECT_FALSE(out[2].focused);
    out.clear();
    input.Translate(Mouse(SDL_MOUSEBUTTONUP, 5, 5), out);   // its touch was already cancelled
    input.Translate(Window(SDL_WINDOWEVENT_FOCUS_GAINED), out);
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    input.Translate(quit, out);
    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    key.key.keysym.sym = SDLK_SPACE;
    input.Translate(key, out);
    key.key.repeat = 1;   // held keys repeat: not new presses
    input.Translate(key, out);
    // Five events went in and three came out: the late mouse release and the repeated key press
    // yield nothing.
    ASSERT_EQ(out.size(), 3u);
    EXPECT_TRUE(out[0].focused);
    EXPECT_EQ(out[1].kind, InputEvent::Kind::Quit);
    EXPECT_EQ(out[2].kind, InputEvent::Kind::KeyDown);
    EXPECT_EQ(out[2].key, KeyCode::Space);
}

TEST(SdlInput, KeysMapToTheEnginesCodes) {
    struct Case { SDL_Keycode sdl; KeyCode key; };
    // Letters and digits are tried at both ends of their ranges; Caps Lock stands for a key the
    // engine does not map, which yields None.
    for (auto c : {Case{SDLK_a, KeyCode::A}, Case{SDLK_z, KeyCode::Z}, Case{SDLK_0, KeyCode::Alpha0},
                   Case{SDLK_9, KeyCode::Alpha9}, Case{SDLK_F12, KeyCode::F12}, Case{SDLK_ESCAPE, KeyCode::Escape},
                   Case{SDLK_LEFT, KeyCode::LeftArrow}, Case{SDLK_CAPSLOCK, KeyCode::None}})
        EXPECT_EQ(SdlInput::MapKey(c.sdl), c.key) << c.sdl;
}

}
}
