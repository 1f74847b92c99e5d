#pragma once
// The GL 3.3 renderer: draws the active scene from Camera::main() every frame (flat-shaded
// low-poly, one directional light, sky-gradient ambient, blob shadows, fog), then particles,
// world labels, and finally the frame's Draw2D list on top. Created by the window driver (or a
// test that has a GL context current); headless runs never create it.
#include "engine/core/ServiceOrder.h"
#include "engine/core/Engine.h"
#include "engine/core/Math.h"
#include "engine/core/Color.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace engine {

struct RenderStats {
    int drawCalls = 0;         // GL draw commands issued this frame
    int instances = 0;         // mesh instances drawn
    int triangles = 0;
    int labels = 0;            // world text labels
    int particles = 0;
    int shadows = 0;           // blob shadows
    int uploads = 0;           // mesh uploads this frame
};

/// A read-back frame: RGBA8, rows from the top.
struct FrameImage {
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;   // width * height * 4
    Color At(int x, int y) const;  // x right, y down from the top row
};

class Renderer : public EngineService {
public:
    Renderer();
    ~Renderer() override;

    int order() const override { return OrderOf(ServiceOrder::Renderer); }
    void OnRender() override;        // draws the scene: Prepare, then Submit
    void OnEndOfFrame() override;    // draws the Draw2D list on top
    void OnSceneUnloading() override;

    /// Size of the frame to draw into (drawable pixels); the driver sets it on resize.
    void SetViewport(int width, int height);
    /// The part of the frame the game draws into, pixels from the bottom left (a letterboxed
    /// landscape window: a portrait column with black bars). Screen::width/height are its size.
    /// SetViewport resets it to the whole frame.
    void SetGameArea(int x, int y, int width, int height);
    int viewportWidth() const;
    int viewportHeight() const;

    const RenderStats& stats() const;
    /// Reads the current frame buffer (rows from the top).
    FrameImage ReadPixels() const;
    /// Writes the current frame buffer as a PNG; false (with a log line) when it cannot.
    bool SaveScreenshot(const std::string& path) const;

    /// The two halves of drawing the scene. Prepare walks the scene and builds the frame's
    /// batches, labels and particles on the CPU (no GL); Submit uploads what changed and issues
    /// the GL commands (it prepares first when Prepare was not called for this frame).
    void Prepare();
    void Submit();

    /// Instancing on or off (benchmarks compare them).
    void SetInstancing(bool on);

    /// True when a GL context is current and the renderer's programs compiled.
    bool ready() const;
    /// Frees the GL objects while the context is still current (the driver, before it closes
    /// the window). The next frame would build them again.
    void ReleaseGpuResources();

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

/// Writes an RGBA image as a PNG. False when the file cannot be written.
bool WritePng(const std::string& path, const FrameImage& image);

}
