#pragma once
// An SDL window with an OpenGL 3.3 core context, current on this thread. The window driver
// uses one; rendering tests open a hidden one to draw into and read pixels back.
#include <memory>

namespace engine {

class GlWindow {
public:
    /// Opens a window of `width` x `height` points. Throws DisplayUnavailable (Drivers.h) with
    /// one line when there is no display or no GL 3.3 core context. A hidden window may live
    /// off screen (SDL's offscreen driver over EGL) when there is no display; a visible one
    /// may not, unless SDL_VIDEODRIVER asks for it. (On a real display a hidden window's pixels
    /// are not guaranteed to be kept: read frames back from shown windows there.)
    static std::unique_ptr<GlWindow> Open(int width, int height, bool hidden = false, bool vsync = true,
                                          const char* title = "Quarrow");
    /// As above; `offscreenWithoutDisplay` lets a shown window fall back to drawing off screen
    /// when there is no display (a screenshot run needs no one to look).
    static std::unique_ptr<GlWindow> Open(int width, int height, bool hidden, bool vsync, const char* title,
                                          bool offscreenWithoutDisplay);
    /// Name of SDL's video driver in use ("x11", "wayland", "offscreen").
    const char* videoDriver() const;
    ~GlWindow();
    GlWindow(const GlWindow&) = delete;
    GlWindow& operator=(const GlWindow&) = delete;

    /// Drawable size in pixels (larger than the window size on high-DPI screens).
    int drawableWidth() const;
    int drawableHeight() const;
    float dpi() const;
    void Swap();
    /// The SDL_Window* (for the editor's ImGui backend); void* keeps SDL out of this header.
    void* sdlWindow() const;
    void* glContext() const;

private:
    GlWindow();
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}
