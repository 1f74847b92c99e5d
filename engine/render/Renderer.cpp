/*
 * Passes the engine's frame callbacks on to the implementation and reads finished frames back as
 * images. A frame is prepared, which gathers the scene, and then submitted; the queued 2D commands
 * follow at the end of the frame. Drawing goes ahead only once Init has succeeded, while Prepare
 * can also be called without it.
 */
#include "engine/render/detail/Renderer.h"

#include "engine/render/detail/RendererImpl.h"

namespace engine {

Renderer::Renderer() : impl_(std::make_unique<Impl>()) {}
Renderer::~Renderer() = default;

void Renderer::OnRender() {
    if (!impl_->Init()) return;
    impl_->Prepare();
    impl_->Submit();
}

void Renderer::Prepare() { impl_->Prepare(); }

void Renderer::Submit() {
    if (!impl_->Init()) return;
    impl_->Submit();
}

void Renderer::OnEndOfFrame() {
    if (!impl_->ok) return;
    if (auto* d = Engine::Current().FindService<Draw2D>()) {
        std::vector<Draw2D::Command> cmds = d->Take();
        impl_->Render2D(cmds);
    }
}

void Renderer::OnSceneUnloading() {}

void Renderer::ReleaseGpuResources() { impl_->Release(); }

void Renderer::SetViewport(int width, int height) {
    impl_->width = width;
    impl_->height = height;
    // Resets the game area, so SetGameArea has to be called after this, not before.
    impl_->areaX = impl_->areaY = impl_->areaWidth = impl_->areaHeight = 0;
}

void Renderer::SetGameArea(int x, int y, int width, int height) {
    impl_->areaX = x;
    impl_->areaY = y;
    impl_->areaWidth = width;
    impl_->areaHeight = height;
}

// Until a positive size is set, the screen's own size is used.
int Renderer::viewportWidth() const { return impl_->width > 0 ? impl_->width : Screen::width(); }
int Renderer::viewportHeight() const { return impl_->height > 0 ? impl_->height : Screen::height(); }
const RenderStats& Renderer::stats() const { return impl_->stats; }
void Renderer::SetInstancing(bool on) { impl_->instancing = on; }
bool Renderer::ready() const { return impl_->ok; }

// Gives an empty image while the renderer is not ready, which SaveScreenshot reports as having no
// frame.
FrameImage Renderer::ReadPixels() const {
    FrameImage img;
    if (!impl_->ok) return img;
    img.width = viewportWidth();
    img.height = viewportHeight();
    img.pixels.resize(size_t(img.width) * size_t(img.height) * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, img.width, img.height, GL_RGBA, GL_UNSIGNED_BYTE, img.pixels.data());
    // GL rows start at the bottom; images start at the top. The frame is opaque.
    const size_t row = size_t(img.width) * 4;
    // Swaps each row in the upper half with its mirror; with 5 rows, 0 and 4 then 1 and 3 trade
    // places and row 2 stays.
    for (int y = 0; y < img.height / 2; ++y)
        std::swap_ranges(img.pixels.begin() + ptrdiff_t(size_t(y) * row), img.pixels.begin() + ptrdiff_t(size_t(y + 1) * row),
                         img.pixels.begin() + ptrdiff_t(size_t(img.height - 1 - y) * row));
    for (size_t i = 3; i < img.pixels.size(); i += 4) img.pixels[i] = 255;
    return img;
}

bool Renderer::SaveScreenshot(const std::string& path) const {
    FrameImage img = ReadPixels();
    if (img.pixels.empty()) {
        Log::Error("[Renderer] no frame to save to " + path);
        return false;
    }
    if (!WritePng(path, img)) {
        Log::Error("[Renderer] cannot write the screenshot " + path);
        return false;
    }
    return true;
}

}
