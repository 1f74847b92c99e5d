/*
 * Draws through the engine's renderer into a hidden OpenGL 3.3 core window and lets a test look up
 * single pixels of the result. Opening comes first: it stores the drawable size that the
 * renderer's viewport is later set from. Once a frame has been drawn, reading back copies it into
 * the shared state, and pixel lookups use that copy until the next read.
 */
#include "GlProbe.h"

#include "engine/core/Engine.h"
#include "engine/render/detail/Renderer.h"

#include <SDL2/SDL.h>

namespace uitest {

struct GlProbe::Impl {
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    int width = 0, height = 0;
    engine::FrameImage frame;
    // Undoes the steps of Open in reverse. A failed Open drops its half-built probe and also ends
    // here, hence the null checks.
    ~Impl() {
        if (context) SDL_GL_DeleteContext(context);
        if (window) SDL_DestroyWindow(window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
};

std::unique_ptr<GlProbe> GlProbe::Open(int width, int height, std::string& why) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        why = std::string("no display: ") + SDL_GetError();
        return nullptr;
    }
    std::unique_ptr<GlProbe> probe(new GlProbe());
    probe->impl_ = std::make_unique<Impl>();
    Impl& p = *probe->impl_;
    // SDL applies these when it creates the window and context, so they must be set before both.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    p.window = SDL_CreateWindow("ui test", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width, height,
                                SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!p.window) {
        why = std::string("no window: ") + SDL_GetError();
        return nullptr;
    }
    p.context = SDL_GL_CreateContext(p.window);
    if (!p.context) {
        why = std::string("no GL 3.3 core context: ") + SDL_GetError();
        return nullptr;
    }
    SDL_GL_MakeCurrent(p.window, p.context);
    SDL_GL_GetDrawableSize(p.window, &p.width, &p.height);
    return probe;
}

GlProbe::~GlProbe() = default;

void GlProbe::StartRenderer() {
    engine::Engine::Current().Service<engine::Renderer>().SetViewport(impl_->width, impl_->height);
}

bool GlProbe::RendererReady() const {
    const auto* renderer = engine::Engine::Current().FindService<engine::Renderer>();
    return renderer && renderer->ready();
}

void GlProbe::ReadBack() { impl_->frame = engine::Engine::Current().Service<engine::Renderer>().ReadPixels(); }

engine::Color GlProbe::At(int x, int y) const {
    const engine::FrameImage& f = impl_->frame;
    if (x < 0 || y < 0 || x >= f.width || y >= f.height) return engine::Color::Clear();
    // The stored rows run from the top down, so y is flipped: in a frame 100 high, y 0 reads row
    // 99.
    return f.At(x, f.height - 1 - y);
}

}
