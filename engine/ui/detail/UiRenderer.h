#pragma once
// Puts the user interface on screen: every frame, after the scene is drawn, the canvases' draw
// list (and the immediate-mode labels) go into the engine's 2D drawing list, which the renderer
// draws on top of the frame. Headless runs (no renderer) skip it and touch no GL.
#include "engine/core/ServiceOrder.h"
#include "engine/core/Engine.h"
#include "engine/ui/detail/UiDraw.h"

#include <string>

namespace engine {

class Draw2D;

class UiRenderer final : public EngineService {
public:
    int order() const override { return OrderOf(ServiceOrder::UiRenderer); }
    void OnRender() override;

    /// Records `items` as 2D commands: rounded rectangles, the procedural sprites as shapes,
    /// texts aligned in their rectangles with outline and shadow.
    static void Record(const std::vector<UiDrawItem>& items, Draw2D& draw);
    /// `text` with line breaks put in at spaces so that no line is wider than `width` pixels.
    static std::string Wrap(const std::string& text, float width, float fontSize, bool bold);
    /// Record even without a renderer (tests that look at the 2D list).
    void SetAlwaysRecord(bool on) { alwaysRecord_ = on; }

private:
    bool alwaysRecord_ = false;
};

}
