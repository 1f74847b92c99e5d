/*
 * Opens an SDL window with a current OpenGL context, 3.3 core or ES 3.0 in the browser, and
 * answers questions about its size and density. Opening runs in a fixed order: hints, video
 * system, GL attributes, window, context, version check. A stage that fails throws
 * DisplayUnavailable with a short reason, and the half-built object releases what the earlier
 * stages made.
 */
#include "engine/platform/detail/GlWindow.h"

#include "engine/platform/Drivers.h"

#include <SDL.h>
#include "engine/platform/detail/GlApi.h"

#include <cstdlib>
#include <string>

namespace engine {

// Each member is filled as its stage of Open succeeds, so the destructor can tell from them what
// there is to release.
struct GlWindow::Impl {
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    // Set once the video subsystem has started. SDL counts these starts, so quitting gives back
    // just this window's share.
    bool ownsVideo = false;
};

GlWindow::GlWindow() : impl_(std::make_unique<Impl>()) {}

// Released in reverse order of creation: the context belongs to the window, and the window to the
// video system.
GlWindow::~GlWindow() {
    if (impl_->context) SDL_GL_DeleteContext(impl_->context);
    if (impl_->window) SDL_DestroyWindow(impl_->window);
    if (impl_->ownsVideo) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

std::unique_ptr<GlWindow> GlWindow::Open(int width, int height, bool hidden, bool vsync, const char* title) {
    return Open(width, height, hidden, vsync, title, hidden);
}

std::unique_ptr<GlWindow> GlWindow::Open(int width, int height, bool hidden, bool vsync, const char* title,
                                         bool offscreenWithoutDisplay) {
    // Owned from the start, so that a throw further down runs the destructor.
    std::unique_ptr<GlWindow> w(new GlWindow());
    const bool mayGoOffscreen = hidden || offscreenWithoutDisplay;
    // A finger must not also arrive as the mouse (touch 0 would move twice), nor the mouse as
    // a finger.
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    // "0" leaves high-DPI drawing on; together with the ALLOW_HIGHDPI flag, the drawable may have
    // more pixels than the window has points.
    SDL_SetHint(SDL_HINT_VIDEO_HIGHDPI_DISABLED, "0");
    // A driver named in the environment is taken as a choice and skips both checks for a missing
    // display; an empty value counts as unset.
    const char* asked = std::getenv("SDL_VIDEODRIVER");
    bool explicitDriver = asked && *asked;
#ifdef __linux__
    // Without a display SDL would end up off screen; a player would see nothing at all.
    bool haveDisplay = (std::getenv("DISPLAY") && *std::getenv("DISPLAY")) ||
                       (std::getenv("WAYLAND_DISPLAY") && *std::getenv("WAYLAND_DISPLAY"));
    if (!haveDisplay && !explicitDriver) {
        if (!mayGoOffscreen) throw DisplayUnavailable("neither DISPLAY nor WAYLAND_DISPLAY is set");
        // Has to come before SDL_InitSubSystem, which picks the driver.
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
    }
#endif
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
        throw DisplayUnavailable(std::string("the video system does not start (") + SDL_GetError() + ")");
    w->impl_->ownsVideo = true;
    std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
    // Catches SDL settling by itself on a driver that shows nothing, even where a display variable
    // was set.
    if (!mayGoOffscreen && !explicitDriver && (driver == "offscreen" || driver == "dummy"))
        throw DisplayUnavailable("only SDL's " + driver + " video driver is available");
    // SDL reads these attributes when it creates the window and the context, so they must all be
    // set before either.
    if constexpr (gl::kEs3) {   // WebGL 2
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    } else {
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, SDL_GL_CONTEXT_FORWARD_COMPATIBLE_FLAG);
    }
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    // In the browser the window is the page's canvas, which the driver sizes itself.
    Uint32 resizable = gl::kEs3 ? 0 : SDL_WINDOW_RESIZABLE;
    Uint32 flags = SDL_WINDOW_OPENGL | resizable | SDL_WINDOW_ALLOW_HIGHDPI | (hidden ? SDL_WINDOW_HIDDEN : SDL_WINDOW_SHOWN);
    w->impl_->window = SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height, flags);
    if (!w->impl_->window) throw DisplayUnavailable(std::string("cannot open a window (") + SDL_GetError() + ")");
    w->impl_->context = SDL_GL_CreateContext(w->impl_->window);
    if (!w->impl_->context)
        throw DisplayUnavailable(std::string("no OpenGL 3.3 core context (") + SDL_GetError() + ")");
    // The check below queries the context, so it has to be current first.
    SDL_GL_MakeCurrent(w->impl_->window, w->impl_->context);
    // Getting a context does not prove that it has what was asked for; the message then names the
    // version the driver did give, or "none".
    if (!gl::ContextIsUsable()) {
        const char* offered = reinterpret_cast<const char*>(glGetString(GL_VERSION));
        throw DisplayUnavailable(std::string("no OpenGL 3.3 core context (the driver offers ") +
                                 (offered ? offered : "none") + ")");
    }
    SDL_GL_SetSwapInterval(vsync ? 1 : 0);   // no vsync on some displays: then we run free
    return w;
}

// Counted in pixels, not window points: a window 540 points wide on a 2x screen gives 1080.
int GlWindow::drawableWidth() const {
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(impl_->window, &w, &h);
    return w;
}

int GlWindow::drawableHeight() const {
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(impl_->window, &w, &h);
    return h;
}

// The diagonal density of the display the window is on, or 96 when the display is unknown, the
// query fails or it reports zero.
float GlWindow::dpi() const {
    float ddpi = 0, hdpi = 0, vdpi = 0;
    int index = SDL_GetWindowDisplayIndex(impl_->window);
    if (index >= 0 && SDL_GetDisplayDPI(index, &ddpi, &hdpi, &vdpi) == 0 && ddpi > 0) return ddpi;
    return 96.0f;
}

const char* GlWindow::videoDriver() const { return SDL_GetCurrentVideoDriver(); }

void GlWindow::Swap() { SDL_GL_SwapWindow(impl_->window); }
// The raw handles stay owned by this object and are valid no longer than it is.
void* GlWindow::sdlWindow() const { return impl_->window; }
void* GlWindow::glContext() const { return impl_->context; }

}
