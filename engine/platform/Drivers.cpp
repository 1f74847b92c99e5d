/*
 * Runs the engine's frame over and over until something asks it to stop, in a window or without
 * one. The windowed run opens the window, joins the input sources, sizes the game area and opens
 * sound before the first scene loads; each turn then syncs the size, runs a frame, takes a due
 * screenshot and swaps. It closes what it opened while the GL context still exists, since the
 * driver object owns the window. The headless run keeps only the hooks, the scene, the frames and
 * the stop checks, and steps time by a fixed amount.
 */
#include "engine/platform/Drivers.h"

#include "engine/audio/AudioService.h"

#include "engine/core/Application.h"
#include "engine/core/EngineDriver.h"
#include "engine/core/Log.h"
#include "engine/core/Screen.h"
#include "engine/core/Time.h"
#include "engine/input/Input.h"
#include "engine/platform/detail/GlWindow.h"
#include "engine/platform/Haptics.h"
#include "engine/platform/detail/SdlInput.h"
#include "engine/render/detail/Renderer.h"

#include <SDL.h>

#include <algorithm>

namespace engine {

// A 1600x960 window at 0.75 allows 720 pixels of width, so the area is 720 wide and starts at x =
// (1600 - 720) / 2 = 440; a 540x960 window is narrower than 720 and is used whole. Sizes below 1
// are raised to 1, and a `widestAspect` of 0 or less turns the limit off.
GameArea FitGameArea(int width, int height, float widestAspect) {
    GameArea area{0, 0, std::max(1, width), std::max(1, height)};
    if (widestAspect > 0.0f && float(area.width) > float(area.height) * widestAspect) {
        area.width = std::max(1, int(std::lround(float(area.height) * widestAspect)));
        area.x = (width - area.width) / 2;
    }
    return area;
}

// ---------------------------------------------------------------- window driver
// (In the browser the window driver is web/BrowserDriver.cpp: the page's own frame loop.)
#ifndef __EMSCRIPTEN__

struct WindowDriver::Impl {
    // Null until Open succeeds; isOpen tests just this.
    std::unique_ptr<GlWindow> window;
};

WindowDriver::WindowDriver() : impl_(std::make_unique<Impl>()) {}
// Defined here because unique_ptr needs the complete Impl to delete it, and the header only
// declares it.
WindowDriver::~WindowDriver() = default;

void WindowDriver::Open(const DriverOptions& options) {
    // Run calls Open too, so a caller may open the window beforehand; the options of a later call
    // do not change it.
    if (impl_->window) return;
    // A screenshot run needs no one to look at the window: without a display it may draw off
    // screen. With one, the window is shown, so that its pixels are kept for the read-back.
    bool screenshot = !options.screenshotPath.empty();
    impl_->window = GlWindow::Open(options.width, options.height, options.hidden, options.vsync, "Quarrow",
                                   options.hidden || screenshot);
}

bool WindowDriver::isOpen() const { return impl_->window != nullptr; }

bool WindowDriver::fallsBackToHeadless() { return true; }
bool WindowDriver::loopOutlivesRun() { return false; }

int WindowDriver::Run(Engine& engine, const DriverOptions& options) {
    Open(options);
    GlWindow& window = *impl_->window;
    SdlInput windowInput(window.sdlWindow());
    ImmediateGui* gui = nullptr;
    if (options.gui.enabled) {
        // Stays null when the GUI is off, so each later use tests it.
        gui = &engine.Service<ImmediateGui>();
        gui->Open(window.sdlWindow(), window.glContext(), options.gui);
    }
    windowInput.onEvent = [gui, &options](const void* event) {
        if (gui) gui->ProcessEvent(event);
        if (options.onSdlEvent) options.onSdlEvent(event);
    };
    // The window's events first, then whatever else plays along.
    struct Merged : InputSource {
        InputSource* first;
        InputSource* second;
        ImmediateGui* gui;
        const std::function<bool()>* confirmQuit;
        bool keepFocus = false;
        // The order matters: the window's events come first, the extra source's are appended after
        // them, and the quit question comes last so that it covers both.
        void Poll(uint64_t frame, std::vector<InputEvent>& out) override {
            first->Poll(frame, out);
            // Done before the extra source is polled, so focus events from that source still pass.
            if (keepFocus)
                std::erase_if(out, [](const InputEvent& e) { return e.kind == InputEvent::Kind::Focus; });
            // Marks where the extra source's events begin. The window's own events reach the GUI
            // through onEvent, so only the rest is fed to it: with 3 window events and 2 extra
            // ones, entries 3 and 4 go to FeedScripted.
            const size_t own = out.size();
            if (second) second->Poll(frame, out);
            if (gui && out.size() > own) gui->FeedScripted(std::vector<InputEvent>(out.begin() + long(own), out.end()));
            // Several quit events in one poll ask the question once. On a refusal they are all
            // removed, so the engine does not see them.
            if (*confirmQuit) {
                const bool asked = std::any_of(out.begin(), out.end(), [](const InputEvent& e) { return e.kind == InputEvent::Kind::Quit; });
                if (asked && !(*confirmQuit)())
                    std::erase_if(out, [](const InputEvent& e) { return e.kind == InputEvent::Kind::Quit; });
            }
        }
    } input;
    input.first = &windowInput;
    input.second = options.extraInput;
    input.gui = gui;
    input.confirmQuit = &options.confirmQuit;
    // A screenshot run is for a file, not a player: another window taking the focus must not
    // pause the game and stop the clock the screenshot waits for.
    input.keepFocus = !options.screenshotPath.empty();
    // The engine is given a pointer to a local object, which is why it is set back to null before
    // Run returns.
    engine.SetInputSource(&input);

    auto syncSize = [&](Renderer& r) {
        int w = window.drawableWidth(), h = window.drawableHeight();
        // A window with nothing to draw on keeps the last sizes.
        if (w <= 0 || h <= 0) return;
        GameArea area = FitGameArea(w, h);
        if (options.gameArea) {
            int points = 0, unused = 0;
            SDL_GetWindowSize(static_cast<SDL_Window*>(window.sdlWindow()), &points, &unused);
            // 1080 drawable pixels across 540 window points give 2 pixels per point; a window
            // reporting no width counts as 1.
            area = options.gameArea(w, h, points > 0 ? float(w) / float(points) : 1.0f);
            // The size is clamped before the offset, because the offset's upper bound w -
            // area.width must not be negative. In an 800 pixel window, an area 1000 wide at x = 50
            // becomes 800 wide at x = 0.
            area.width = std::clamp(area.width, 1, w);
            area.height = std::clamp(area.height, 1, h);
            area.x = std::clamp(area.x, 0, w - area.width);
            area.y = std::clamp(area.y, 0, h - area.height);
        }
        if (area.width != Screen::width() || area.height != Screen::height()) Screen::SetSize(area.width, area.height, window.dpi());
        r.SetViewport(w, h);
        if (area.x != 0 || area.y != 0 || area.width != w || area.height != h)
            r.SetGameArea(area.x, area.y, area.width, area.height);
        // Input and GUI get the same offset, so both agree on where the game's corner lies in the
        // window.
        windowInput.SetGameOrigin(vec2(float(area.x), float(area.y)));
        if (gui) gui->SetGameOrigin(vec2(float(area.x), float(area.y)));
    };
    Renderer& renderer = engine.Service<Renderer>();
    // Sized once before the hooks and the first scene, so that their code already finds the real
    // Screen size.
    syncSize(renderer);
    const bool systemSound = options.sound && !options.hidden && options.screenshotPath.empty();
    engine.Service<AudioService>().Open(systemSound ? AudioService::Device::System : AudioService::Device::Dummy);
    if (!options.hidden && options.screenshotPath.empty()) engine.Service<Haptics>().Open();

    Application::RunBeforeSceneLoadHooks();
    if (options.startScene >= 0) EngineDriver::LoadSceneNow(engine, options.startScene);

    int exitCode = 0;
    uint64_t frames = 0;
    const double frequency = double(SDL_GetPerformanceFrequency());
    Uint64 previous = SDL_GetPerformanceCounter();
    bool first = true;
    while (!Application::quitRequested()) {
        Uint64 now = SDL_GetPerformanceCounter();
        // Real frame time, clamped so that a stall (a dragged window, a breakpoint) does not
        // throw the game a huge step.
        float dt = first ? 1.0f / 60.0f : float(double(now - previous) / frequency);
        // A stall of 2 s counts as 0.1 s, and two equal clock readings still give a step above
        // zero.
        dt = std::clamp(dt, 1e-4f, 0.1f);
        previous = now;
        first = false;

        syncSize(renderer);
        EngineDriver::RunFrame(engine, dt);
        if (options.beforeSwap) options.beforeSwap();
        ++frames;

        // Read before the swap, because the back buffer's contents are undefined after it. The
        // wait is in game time, and this last frame is neither shown nor passed to afterFrame.
        if (!options.screenshotPath.empty() && Time::time() >= options.screenshotAfter) {
            if (renderer.SaveScreenshot(options.screenshotPath)) {
                Log::Info("[WindowDriver] screenshot written to " + options.screenshotPath);
            } else {
                exitCode = 1;
            }
            break;
        }
        window.Swap();
        // Asked before the frame budget is checked, so the callback also runs for the last
        // budgeted frame.
        if (options.afterFrame && !options.afterFrame()) break;
        if (options.maxFrames && frames >= options.maxFrames) break;
    }
    // The engine hears of the quit while sound, GUI and renderer are still up. GUI and renderer
    // then let go of their GL objects before the window's context can go.
    engine.NotifyQuit();
    engine.Service<AudioService>().Close();
    if (auto* haptics = engine.FindService<Haptics>()) haptics->Close();
    if (gui) gui->Close();
    renderer.ReleaseGpuResources();
    engine.SetInputSource(nullptr);
    return exitCode;
}

#endif

// ---------------------------------------------------------------- headless driver

int HeadlessDriver::Run(Engine& engine, const DriverOptions& options) {
    if (!options.screenshotPath.empty())
        Log::Warning("[HeadlessDriver] no window, so no screenshot is written to " + options.screenshotPath);
    // No sound device: frames run faster than any device would take samples, nobody listens,
    // and closing one waits for its thread. Sounds asked for are accepted and not heard.
    Application::RunBeforeSceneLoadHooks();
    if (options.startScene >= 0) EngineDriver::LoadSceneNow(engine, options.startScene);
    uint64_t frames = 0;
    while (!Application::quitRequested()) {
        // Game time advances by kFrameTime whatever the real clock says: 60 frames make about one
        // second of game time, however fast they run.
        EngineDriver::RunFrame(engine, kFrameTime);
        ++frames;
        if (options.afterFrame && !options.afterFrame()) break;
        if (options.maxFrames && frames >= options.maxFrames) break;
    }
    engine.NotifyQuit();
    return 0;
}

}
