#pragma once
// Dear ImGui in the engine's frame, over the window (SDL2 and OpenGL 3 backends). The window
// driver opens it when asked (DriverOptions::gui) and feeds it the window's events; a frame of
// panels opens after LateUpdate, components draw their panels in OnGUI, and the panels are
// drawn over the scene and its canvases. Headless there is none: frameOpen() stays false.
//
//   void MyPanel::OnGUI() {
//       if (!engine::ImmediateGui::frameOpen()) return;
//       ImGui::Begin("Panel"); ... ImGui::End();
//   }
#include "engine/core/Engine.h"
#include "engine/core/ServiceOrder.h"
#include "engine/input/Input.h"

#include <string>
#include <vector>

namespace engine {

struct ImmediateGuiSettings {
    bool enabled = false;
    std::string fontPath;       // a TrueType font; empty: ImGui's own (Latin only)
    float fontSize = 17.0f;     // pixels
    bool cyrillic = true;       // load the Cyrillic glyphs too
};

class ImmediateGui : public EngineService {
public:
    ~ImmediateGui() override;
    int order() const override { return OrderOf(ServiceOrder::ImmediateGui); }

    /// Opens ImGui on the window (`sdlWindow` an SDL_Window*, `glContext` its SDL_GLContext).
    /// Throws std::runtime_error when the font cannot be read or the backends fail.
    void Open(void* sdlWindow, void* glContext, const ImmediateGuiSettings& settings);
    void Close();
    bool isOpen() const { return open_; }

    /// A window event (an SDL_Event*), before the engine sees it.
    void ProcessEvent(const void* sdlEvent);
    /// Events that did not come from the window (a script): they move ImGui's mouse and hold
    /// its keys as the window's would, so a scripted session can use the panels.
    void FeedScripted(const std::vector<InputEvent>& events);

    /// Where the game's part of the window starts (drawable pixels from the bottom left, as the
    /// driver reports touches from it): scripted positions are in the game's pixels.
    void SetGameOrigin(vec2 origin) { gameOrigin_ = origin; }

    /// True between the start of the frame's panels and their drawing: OnGUI may call ImGui.
    static bool frameOpen();

    void OnLateUpdate(float dt) override;
    void OnRender() override;

private:
    void ApplyScripted();

    bool open_ = false;
    bool frame_ = false;
    void* window_ = nullptr;
    vec2 gameOrigin_{0.0f};
    // The mouse as the window's events last placed it (window points): the events, not a
    // poll of the pointer, are what the engine's own input reads too.
    bool eventMouse_ = false;
    vec2 eventMousePos_{0.0f};
    bool eventButtons_[3] = {false, false, false};
    bool scripted_ = false;
    bool scriptedPointer_ = false;   // a scripted finger 0 moves ImGui's mouse
    vec2 scriptedMouse_{0.0f};
    bool scriptedDown_ = false;
    bool scriptedPressed_ = false;
    std::vector<KeyCode> scriptedKeys_;
};

}
