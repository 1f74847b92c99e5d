#pragma once
// The window's input: SDL events turned into the engine's input events. The mouse is touch 0;
// fingers take the lowest free touch id (the first finger is 0 when the mouse is up), with
// positions in drawable pixels, origin bottom left. Focus changes and quit pass through.
#include "engine/input/Input.h"

#include <cstdint>
#include <functional>
#include <map>
#include <set>

union SDL_Event;

namespace engine {

class SdlInput : public InputSource {
public:
    /// `sdlWindow` is the SDL_Window* the events belong to (for the drawable size).
    explicit SdlInput(void* sdlWindow) : window_(sdlWindow) {}
    void Poll(uint64_t frame, std::vector<InputEvent>& out) override;

    /// Turns one SDL event into engine events (public for tests that feed events by hand).
    void Translate(const SDL_Event& event, std::vector<InputEvent>& out);
    /// Every SDL event is shown to this first (the editor's ImGui backend).
    std::function<void(const void* sdlEvent)> onEvent;

    static KeyCode MapKey(int32_t sdlKeycode);
    /// Sizes used when there is no window (tests): window points and drawable pixels.
    void SetSizes(int windowWidth, int windowHeight, int drawableWidth, int drawableHeight);
    /// The game's part of the drawable (letterboxing): positions are reported from its bottom
    /// left corner, so a touch on a bar lies outside the screen.
    void SetGameOrigin(vec2 origin) { origin_ = origin; }

private:
    vec2 MouseToPixels(int x, int y) const;
    vec2 FingerToPixels(float x, float y) const;
    int FreeId() const;

    void Sizes(int& ww, int& wh, int& dw, int& dh) const;

    void* window_;
    vec2 origin_{0.0f};
    int fixed_[4] = {540, 960, 540, 960};
    bool mouseDown_ = false;
    vec2 mousePos_{0.0f};
    std::map<int64_t, int> fingers_;   // SDL finger id -> touch id
    std::map<int, vec2> lastPos_;      // touch id -> last position (for cancels)
};

}
