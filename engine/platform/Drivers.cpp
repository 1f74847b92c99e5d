#include "engine/platform/Drivers.h"

#include "engine/core/Application.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"

namespace engine {

struct WindowDriver::Impl {};

WindowDriver::WindowDriver() : impl_(std::make_unique<Impl>()) {}
WindowDriver::~WindowDriver() = default;
void WindowDriver::Open(const DriverOptions&) { throw DisplayUnavailable("window: the window driver is not built yet"); }
bool WindowDriver::isOpen() const { return false; }
int WindowDriver::Run(Engine&, const DriverOptions& options) {
    Open(options);
    return 0;
}

int HeadlessDriver::Run(Engine& engine, const DriverOptions& options) {
    Application::RunBeforeSceneLoadHooks();
    if (options.startScene >= 0) engine.LoadSceneNow(options.startScene);
    uint64_t frames = 0;
    while (!Application::quitRequested()) {
        engine.RunFrame(kFrameTime);
        ++frames;
        if (options.afterFrame && !options.afterFrame()) break;
        if (options.maxFrames && frames >= options.maxFrames) break;
    }
    engine.NotifyQuit();
    return 0;
}

}
