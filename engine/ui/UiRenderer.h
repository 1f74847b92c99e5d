#pragma once
// Draws the user interface over the frame with OpenGL 3.3 (or GLSL ES 3.00): rounded rectangles
// and the procedural sprites in one shader, text from the shared glyph atlas. Runs in the
// render stage only when a GL context is current; headless runs never touch it.
#include "engine/core/Engine.h"
#include "engine/ui/UiDraw.h"

#include <memory>

namespace engine {

class UiRenderer final : public EngineService {
public:
    UiRenderer();
    ~UiRenderer() override;
    /// After the 3D renderer.
    int order() const override { return 1000; }
    void OnRender() override;

    /// Draws `items` into the current framebuffer of `width` × `height` pixels. Returns false
    /// when there is no GL context or the shader could not be built.
    bool Draw(const std::vector<UiDrawItem>& items, int width, int height);
    /// Draw calls issued by the last Draw.
    int lastDrawCalls() const { return drawCalls_; }

private:
    struct Gl;
    std::unique_ptr<Gl> gl_;
    int drawCalls_ = 0;
};

}
