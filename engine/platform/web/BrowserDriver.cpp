// The window driver in the browser. The page's canvas is the window (WebGL 2), and the page's
// own frame loop (requestAnimationFrame, through emscripten_set_main_loop) runs the engine's
// frame: a browser never lets a program keep the thread in a loop of its own.
//
// The canvas's drawing buffer follows its size on the page times the device pixel ratio, at
// most the page's cap (Module.maxPixelRatio), so the picture is sharp on a phone without
// filling three times three pixels for every point; the page's style decides that size (the
// whole screen in portrait, a portrait strip with bars on a landscape screen). Touches and the
// mouse are mapped through the same sizes the canvas is drawn at. A hidden tab runs no frames.
#include "engine/platform/Drivers.h"

#include "engine/audio/AudioService.h"
#include "engine/core/Application.h"
#include "engine/core/EngineDriver.h"
#include "engine/core/Log.h"
#include "engine/core/Screen.h"
#include "engine/input/Input.h"
#include "engine/platform/detail/GlWindow.h"
#include "engine/platform/detail/SdlInput.h"
#include "engine/render/detail/Renderer.h"
#include "engine/ui/detail/UiInput.h"

#include <SDL.h>

#include <emscripten.h>
#include <emscripten/html5.h>

// EM_ASM names its arguments $0, $1...
#pragma clang diagnostic ignored "-Wdollar-in-identifier-extension"

#include <algorithm>
#include <cmath>
#include <string>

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
    std::string shownButtons;   // what the page was last told about the buttons
};

bool PageHidden() {
    EmscriptenVisibilityChangeEvent status{};
    return emscripten_get_visibility_status(&status) == EMSCRIPTEN_RESULT_SUCCESS && status.hidden;
}

// Device pixels of the drawing buffer per CSS pixel: the device's own ratio, at most the
// page's cap when it sets one.
double BufferRatio() {
    const double device = std::max(1.0, emscripten_get_device_pixel_ratio());
    // clang-format off
    const double cap = EM_ASM_DOUBLE({ return Module.maxPixelRatio > 0 ? Module.maxPixelRatio : 0; });
    // clang-format on
    return cap > 0.0 ? std::min(device, std::max(1.0, cap)) : device;
}

// The page's safe-area inset on one side of the canvas (0 top, 1 right, 2 bottom, 3 left), CSS
// pixels.
double CanvasInset(int side) {
    // clang-format off
    return EM_ASM_DOUBLE({ return Module.canvasInset ? Module.canvasInset($0) : 0; }, side);
    // clang-format on
}

// Sizes the canvas's drawing buffer to its place on the page and tells the screen, the
// renderer and the input the sizes the frame is drawn at: a touch lands where it is drawn.
GameArea FitCanvas(BrowserLoop& loop) {
    double cssWidth = 0, cssHeight = 0;
    emscripten_get_element_css_size(kCanvas, &cssWidth, &cssHeight);
    const double ratio = BufferRatio();
    const int width = int(std::lround(cssWidth * ratio)), height = int(std::lround(cssHeight * ratio));
    if (width <= 0 || height <= 0) return GameArea{0, 0, Screen::width(), Screen::height()};
    int current[2] = {0, 0};
    emscripten_get_canvas_element_size(kCanvas, &current[0], &current[1]);
    if (current[0] != width || current[1] != height) emscripten_set_canvas_element_size(kCanvas, width, height);

    const GameArea area = FitGameArea(width, height);
    if (area.width != Screen::width() || area.height != Screen::height())
        Screen::SetSize(area.width, area.height, float(96.0 * ratio));
    Renderer& renderer = loop.engine->Service<Renderer>();
    renderer.SetViewport(width, height);
    if (area.width != width || area.height != height) renderer.SetGameArea(area.x, area.y, area.width, area.height);

    // SDL reports the mouse in its window's points (the size the window was opened at, scaled
    // from the canvas's CSS size) and fingers as fractions of the canvas: both are carried to
    // the drawing buffer's pixels.
    int windowWidth = 0, windowHeight = 0;
    SDL_GetWindowSize(static_cast<SDL_Window*>(loop.window->sdlWindow()), &windowWidth, &windowHeight);
    loop.windowInput->SetSizes(windowWidth, windowHeight, width, height);
    loop.windowInput->SetGameOrigin(vec2(float(area.x), float(area.y)));

    // The notch and the home bar, as the page's CSS knows them, inside the game's part.
    const float top = float(CanvasInset(0) * ratio), right = float(CanvasInset(1) * ratio);
    const float bottom = float(CanvasInset(2) * ratio), left = float(CanvasInset(3) * ratio);
    Screen::SetSafeInsets({std::max(0.0f, left - float(area.x)), std::max(0.0f, right - float(width - area.x - area.width)),
                           top, bottom});
    return area;
}

// Tells the page where the buttons a tap would press are drawn (window.quarrowButtons, CSS
// pixels of the page), whenever that changes.
void ShowButtons(BrowserLoop& loop, const GameArea& area) {
    auto* ui = loop.engine->FindService<UiInput>();
    if (!ui) return;
    int canvasHeight = 0, canvasWidth = 0;
    emscripten_get_canvas_element_size(kCanvas, &canvasWidth, &canvasHeight);
    std::string list = "[";
    for (const UiInput::ShownButton& b : ui->TappableButtons()) {
        std::string name;
        for (char c : b.name)
            if (c != '"' && c != '\\' && static_cast<unsigned char>(c) >= 0x20) name += c;
        // Buffer pixels from the canvas's top left.
        const long x = std::lround(area.x + b.rect.x), y = std::lround(canvasHeight - area.y - b.rect.y - b.rect.height);
        if (list.size() > 1) list += ',';
        list += "[\"" + name + "\"," + std::to_string(x) + ',' + std::to_string(y) + ',' +
                std::to_string(std::lround(b.rect.width)) + ',' + std::to_string(std::lround(b.rect.height)) + ']';
    }
    list += ']';
    if (list == loop.shownButtons) return;
    loop.shownButtons = list;
    // clang-format off
    EM_ASM({ if (Module.showButtons) Module.showButtons(JSON.parse(UTF8ToString($0))); }, list.c_str());
    // clang-format on
}

void Stop(BrowserLoop& loop) {
    emscripten_cancel_main_loop();
    loop.engine->NotifyQuit();
    loop.engine->Service<AudioService>().Close();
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

    const GameArea area = FitCanvas(loop);
    EngineDriver::RunFrame(engine, dt);
    ShowButtons(loop, area);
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
    try {
        impl_->window = GlWindow::Open(options.width, options.height, false, true, "", false);
    } catch (const DisplayUnavailable& e) {
        // The page says so in words; nothing of the game runs behind it.
        // clang-format off
        EM_ASM({ if (Module.showNoWebGL) Module.showNoWebGL(UTF8ToString($0)); }, e.what());
        // clang-format on
        throw;
    }
}

bool WindowDriver::fallsBackToHeadless() { return false; }
bool WindowDriver::loopOutlivesRun() { return true; }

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
    // Sizes come from the canvas (FitCanvas), not from SDL's idea of the window.
    loop->windowInput = std::make_unique<SdlInput>(nullptr);
    loop->windowInput->onEvent = options.onSdlEvent;
    loop->input.first = loop->windowInput.get();
    loop->input.second = options.extraInput;
    engine.SetInputSource(&loop->input);
    FitCanvas(*loop);
    // The browser lets the sound start only after a gesture: the page resumes the audio on the
    // first lifted finger or click (web/pre.js).
    engine.Service<AudioService>().Open(options.sound ? AudioService::Device::System : AudioService::Device::Dummy);

    Application::RunBeforeSceneLoadHooks();
    if (options.startScene >= 0) EngineDriver::LoadSceneNow(engine, options.startScene);
    // Frames at the display's own rate; this does not return (the caller's frame, and what
    // lives in it, stays as it is while the page runs).
    emscripten_set_main_loop_arg(RunOneFrame, loop, 0, 1);
    return 0;
}

}
