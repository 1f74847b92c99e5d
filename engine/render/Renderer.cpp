#include "engine/render/Renderer.h"

namespace engine {

struct Renderer::Impl {
    RenderStats stats;
    int width = 540, height = 960;
};

Renderer::Renderer() : impl_(std::make_unique<Impl>()) {}
Renderer::~Renderer() = default;
void Renderer::OnRender() {}
void Renderer::OnEndOfFrame() {}
void Renderer::OnSceneUnloading() {}
void Renderer::SetViewport(int width, int height) { impl_->width = width; impl_->height = height; }
int Renderer::viewportWidth() const { return impl_->width; }
int Renderer::viewportHeight() const { return impl_->height; }
const RenderStats& Renderer::stats() const { return impl_->stats; }
Image Renderer::ReadPixels() const { return {}; }
bool Renderer::SaveScreenshot(const std::string&) const { return false; }
void Renderer::SetInstancing(bool) {}
bool Renderer::ready() const { return false; }
Color Image::At(int x, int y) const {
    size_t i = (size_t(y) * size_t(width) + size_t(x)) * 4;
    return {pixels[i] / 255.0f, pixels[i + 1] / 255.0f, pixels[i + 2] / 255.0f, pixels[i + 3] / 255.0f};
}
bool WritePng(const std::string&, const Image&) { return false; }

}
