// The window driver in the browser. The page's canvas is the window (WebGL 2), and the page's
// own frame loop (requestAnimationFrame, through emscripten_set_main_loop) runs the engine's
// frame: a browser never lets a program keep the thread in a loop of its own.
//
// The canvas's drawing buffer follows its size on the page times the device pixel ratio, so
// the picture is sharp on a phone; the page's style decides that size (the whole screen in
// portrait, a portrait strip with bars on a landscape screen). A hidden tab runs no frames.
#include "engine/platform/Drivers.h"

#include "engine/core/Application.h"
#include "engine/core/EngineDriver.h"
#include "engine/core/Log.h"
#include "engine/core/Screen.h"
#include "engine/input/Input.h"
#include "engine/platform/detail/GlWindow.h"
#include "engine/platform/detail/SdlInput.h"
#include "engine/render/Renderer.h"

#include <emscripten.h>
#include <emscripten/html5.h>

// EM_ASM names its arguments $0, $1...
#pragma clang diagnostic ignored "-Wdollar-in-identifier-extension"

#include <algorithm>
#include <cmath>

namespace engine {
namespace {

constexpr const char* kCanvas = "#canvas";

// The window's events first, then whatever else plays along (the bot).
struct MergedInput : InputSource {
    InputSource* first = nullptr;
    InputSource* second = nullptr;
    void Poll(uint64_t frame, std::vector<InputEvent>& out) override {
        first->Poll(frame, out);
        if (second) second->Poll(frame, out);
    }
};

// What the frame loop needs between frames. It lives as long as the page: the browser calls
// the loop from its event loop, long after Run has handed control back.
struct BrowserLoop {
    Engine* engine = nullptr;
    DriverOptions options;
    GlWindow* window = nullptr;
    std::unique_ptr<SdlInput> windowInput;
    MergedInput input;
    double previousMs = 0.0;   // time of the last frame run; 0: none yet
    bool hidden = false;
    uint64_t frames = 0;
};

bool PageHidden() {
    EmscriptenVisibilityChangeEvent status{};
    return emscripten_get_visibility_status(&status) == EMSCRIPTEN_RESULT_SUCCESS && status.hidden;
}

// Sizes the canvas's drawing buffer to its place on the page, in device pixels.
void FitCanvas(Renderer& renderer) {
    double cssWidth = 0, cssHeight = 0;
    emscripten_get_element_css_size(kCanvas, &cssWidth, &cssHeight);
    const double ratio = std::max(1.0, emscripten_get_device_pixel_ratio());
    const int width = int(std::lround(cssWidth * ratio)), height = int(std::lround(cssHeight * ratio));
    if (width <= 0 || height <= 0) return;
    int current[2] = {0, 0};
    emscripten_get_canvas_element_size(kCanvas, &current[0], &current[1]);
    if (current[0] != width || current[1] != height) emscripten_set_canvas_element_size(kCanvas, width, height);
    if (width != Screen::width() || height != Screen::height()) Screen::SetSize(width, height, float(96.0 * ratio));
    renderer.SetViewport(width, height);
}

void Stop(BrowserLoop& loop) {
    emscripten_cancel_main_loop();
    loop.engine->NotifyQuit();
    loop.engine->Service<Renderer>().ReleaseGpuResources();
    loop.engine->SetInputSource(nullptr);
    Log::Info("[WindowDriver] the frame loop has stopped");
}

void RunOneFrame(void* state) {
    auto& loop = *static_cast<BrowserLoop*>(state);
    Engine& engine = *loop.engine;
    if (Application::quitRequested()) return Stop(loop);

    // A hidden tab is paused: no frames, and the clock starts again when it comes back.
    const bool hidden = PageHidden();
    if (hidden != loop.hidden) {
        loop.hidden = hidden;
        engine.NotifyFocus(!hidden);
        loop.previousMs = 0.0;
    }
    if (hidden) return;

    const double now = emscripten_get_now();
    float dt = loop.previousMs == 0.0 ? 1.0f / 60.0f : float((now - loop.previousMs) / 1000.0);
    dt = std::clamp(dt, 1e-4f, 0.1f);   // a stalled tab must not throw the game a huge step
    loop.previousMs = now;

    Renderer& renderer = engine.Service<Renderer>();
    FitCanvas(renderer);
    EngineDriver::RunFrame(engine, dt);
    if (loop.options.beforeSwap) loop.options.beforeSwap();
    loop.window->Swap();
    ++loop.frames;
    // clang-format off
    EM_ASM({ Module.framesDrawn = $0; }, double(loop.frames));   // the page's first-frame check reads it
    // clang-format on
    if ((loop.options.afterFrame && !loop.options.afterFrame()) ||
        (loop.options.maxFrames && loop.frames >= loop.options.maxFrames))
        Application::Quit();
}

// Files in the data folder live in IndexedDB; the page copies them there (web/pre.js).
void KeepDataFile(const std::string& path) {
    // clang-format off
    EM_ASM({ if (Module.keepDataFile) Module.keepDataFile(UTF8ToString($0)); }, path.c_str());
    // clang-format on
}

}

struct WindowDriver::Impl {
    std::unique_ptr<GlWindow> window;
};

WindowDriver::WindowDriver() : impl_(std::make_unique<Impl>()) {
    Application::SetDataFileWrittenHandler(KeepDataFile);
}
WindowDriver::~WindowDriver() = default;

void WindowDriver::Open(const DriverOptions& options) {
    if (impl_->window) return;
    impl_->window = GlWindow::Open(options.width, options.height, false, true, "", false);
}

bool WindowDriver::isOpen() const { return impl_->window != nullptr; }

int WindowDriver::Run(Engine& engine, const DriverOptions& options) {
    Open(options);
    if (!options.screenshotPath.empty())
        Log::Warning("[WindowDriver] the page writes no screenshot file; " + options.screenshotPath + " is not written");
    // Never freed: the loop outlives this call (see BrowserLoop).
    auto* loop = new BrowserLoop;
    loop->engine = &engine;
    loop->options = options;
    loop->window = impl_->window.get();
    loop->windowInput = std::make_unique<SdlInput>(impl_->window->sdlWindow());
    loop->windowInput->onEvent = options.onSdlEvent;
    loop->input.first = loop->windowInput.get();
    loop->input.second = options.extraInput;
    engine.SetInputSource(&loop->input);
    FitCanvas(engine.Service<Renderer>());

    Application::RunBeforeSceneLoadHooks();
    if (options.startScene >= 0) EngineDriver::LoadSceneNow(engine, options.startScene);
    // Frames at the display's own rate; this does not return (the caller's frame, and what
    // lives in it, stays as it is while the page runs).
    emscripten_set_main_loop_arg(RunOneFrame, loop, 0, 1);
    return 0;
}

}
