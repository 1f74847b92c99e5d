#include "engine/ui/UiRenderer.h"

#include "engine/core/Screen.h"

#include <SDL.h>

namespace engine {

struct UiRenderer::Gl {};

UiRenderer::UiRenderer() = default;
UiRenderer::~UiRenderer() = default;

void UiRenderer::OnRender() {
    if (!SDL_GL_GetCurrentContext()) return;   // headless: nothing to draw on
    Draw(BuildUiDrawList(), Screen::width(), Screen::height());
}

bool UiRenderer::Draw(const std::vector<UiDrawItem>&, int, int) {
    drawCalls_ = 0;
    return false;
}

}
