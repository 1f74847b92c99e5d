#pragma once
// A hidden GL 3.3 window with the engine's renderer on it, for tests that read the drawn frame
// back. Kept apart from the UI headers: the renderer's header has names of its own.
#include "engine/core/Color.h"

#include <memory>
#include <string>

namespace uitest {

class GlProbe {
public:
    /// None, with `why` set, when there is no display or no GL 3.3 core context.
    static std::unique_ptr<GlProbe> Open(int width, int height, std::string& why);
    ~GlProbe();

    /// Puts the renderer into the current engine (it sets itself up in its first frame).
    void StartRenderer();
    /// After a frame: did the renderer manage to draw?
    bool RendererReady() const;
    /// Reads the frame just drawn. `y` counts from the bottom, like touches.
    void ReadBack();
    engine::Color At(int x, int y) const;

private:
    GlProbe() = default;
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}
