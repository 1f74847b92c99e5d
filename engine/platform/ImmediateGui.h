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
    int order() const override { return 2000; }   // over the scene and its canvases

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

    /// True between the start of the frame's panels and their drawing: OnGUI may call ImGui.
    static bool frameOpen();

    void OnLateUpdate(float dt) override;
    void OnRender() override;

private:
    void ApplyScripted();

    bool open_ = false;
    bool frame_ = false;
    void* window_ = nullptr;
    bool scripted_ = false;
    vec2 scriptedMouse_{0.0f};
    bool scriptedDown_ = false;
    bool scriptedPressed_ = false;
    std::vector<KeyCode> scriptedKeys_;
};

}
