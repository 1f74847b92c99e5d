// Kept apart from the UI's own headers: the renderer's header has names of its own.
#include "engine/render/detail/Renderer.h"

namespace engine::detail_ui {

bool RendererReady() {
    if (!Engine::HasCurrent()) return false;
    const Renderer* r = Engine::Current().FindService<Renderer>();
    return r && r->ready();
}

}
