#include "engine/platform/GlWindow.h"

#include "engine/platform/Drivers.h"

namespace engine {

struct GlWindow::Impl {};

GlWindow::GlWindow() : impl_(std::make_unique<Impl>()) {}
GlWindow::~GlWindow() = default;
std::unique_ptr<GlWindow> GlWindow::Open(int, int, bool, bool, const char*) {
    throw DisplayUnavailable("window: not built yet");
}
int GlWindow::drawableWidth() const { return 0; }
int GlWindow::drawableHeight() const { return 0; }
float GlWindow::dpi() const { return 160.0f; }
void GlWindow::Swap() {}
void* GlWindow::sdlWindow() const { return nullptr; }
void* GlWindow::glContext() const { return nullptr; }

}
