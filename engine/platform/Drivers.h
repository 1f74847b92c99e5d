#pragma once
// The main loops. Both run the engine's one frame (Engine::RunFrame) over and over; the window
// driver feeds it SDL input and draws, the headless driver steps a fixed 1/60 s with no GL.
//
//   engine::Engine engine;
//   engine::DriverOptions options;           // 540x960, scene 0
//   try { return engine::WindowDriver().Run(engine, options); }
//   catch (const engine::DisplayUnavailable& e) { /* one line, then a headless run */ }
#include "engine/core/Engine.h"
#include "engine/platform/ImmediateGui.h"

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

namespace engine {

/// No window can be opened (no display, no GL 3.3). what() is one short line saying why, e.g.
/// "neither DISPLAY nor WAYLAND_DISPLAY is set".
class DisplayUnavailable : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// Where the game draws inside a window of `width` x `height` pixels: the whole window, or for
/// a window wider than `widestAspect` (width / height; a 3:4 tablet is the widest portrait
/// shape the game is laid out for) a centred column of that aspect with black bars beside it.
struct GameArea {
    int x = 0, y = 0, width = 0, height = 0;
};
GameArea FitGameArea(int width, int height, float widestAspect = 0.75f);

struct DriverOptions {
    int width = 540;                 // window size in screen points (portrait)
    int height = 960;
    std::string screenshotPath;      // when set: a PNG of the frame at screenshotAfter, then exit (focus
                                     // changes are not passed on: nothing pauses a screenshot run)
    float screenshotAfter = 0.0f;    // seconds of game time
    int startScene = 0;              // build index loaded first; -1 keeps the engine's scene
    uint64_t maxFrames = 0;          // stop after this many frames; 0: no limit
    bool vsync = true;
    bool hidden = false;             // window not shown (tests)
    /// Sound through the system's device. Off, or for hidden and screenshot windows, the mixer
    /// runs on SDL's dummy driver. Headless runs open no sound device at all.
    bool sound = true;
    /// Polled after the window's own events every frame: a second finger from code (the bot
    /// playing in a window). Not owned.
    InputSource* extraInput = nullptr;
    /// Called after every frame; return false to stop the loop (the bot, tools).
    std::function<bool()> afterFrame;
    /// Window only: every SDL event (an SDL_Event*) before the engine sees it, and a hook after
    /// the frame is drawn and before it is shown (the editor's ImGui panels).
    std::function<void(const void* sdlEvent)> onSdlEvent;
    std::function<void()> beforeSwap;
    /// Window only: Dear ImGui over the frame (ImmediateGui), fed the window's events and the
    /// extra input's. Off unless asked for: the game itself never sees ImGui.
    ImmediateGuiSettings gui;
    /// Window only: where the game draws in a window of `width` x `height` drawable pixels, with
    /// `pixelsPerPoint` drawable pixels to a window point (2 on a high-DPI screen). Screen is
    /// that area's size and touches are reported from its bottom left corner. Unset: FitGameArea
    /// (a tool with panels gives its view the area between them).
    std::function<GameArea(int width, int height, float pixelsPerPoint)> gameArea;
    /// Window only: asked when the window is to close; false keeps it open (a tool that first
    /// asks about unsaved work, then calls Application::Quit itself).
    std::function<bool()> confirmQuit;
};

class WindowDriver {
public:
    WindowDriver();
    ~WindowDriver();
    WindowDriver(const WindowDriver&) = delete;
    WindowDriver& operator=(const WindowDriver&) = delete;

    /// Opens the window and its GL 3.3 core context. Throws DisplayUnavailable. A screenshot
    /// run falls back to drawing off screen when there is no display.
    void Open(const DriverOptions& options);
    bool isOpen() const;
    /// Opens the window if needed, runs the before-scene-load hooks, loads the start scene and
    /// runs frames until quit, the frame budget or the screenshot. Returns the exit code (0;
    /// 1 when the screenshot could not be written). Throws DisplayUnavailable from Open.
    int Run(Engine& engine, const DriverOptions& options);
    /// May a game that cannot open its window play a headless run instead? On a desktop yes;
    /// in a web page no: the page says what is missing, and a bot must not play the player's
    /// progress.
    static bool fallsBackToHeadless();
    /// Does the frame loop run on after Run has been left? In a web page it does: Run hands the
    /// loop to the page and leaves by unwinding its caller's stack (destructors run), so the
    /// engine, this driver and whatever the options point at must outlive that stack.
    static bool loopOutlivesRun();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

class HeadlessDriver {
public:
    static constexpr float kFrameTime = 1.0f / 60.0f;
    /// Runs the before-scene-load hooks, loads the start scene and steps frames of 1/60 s
    /// until Application::quitRequested(), `maxFrames` or `afterFrame` says stop. Returns 0.
    /// A screenshot request is ignored (there is nothing to draw) with a log line.
    static int Run(Engine& engine, const DriverOptions& options);
};

}
