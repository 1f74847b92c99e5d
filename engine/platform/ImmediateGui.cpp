/*
 * Lays Dear ImGui over the engine's frame and merges two kinds of input for it: real SDL events
 * and events scripted by code. Both are only recorded as they arrive. OnLateUpdate writes them
 * into ImGui's state and begins a frame, and OnRender ends that frame and draws it, so panels can
 * be built only between the two. Open needs a live window and GL context, and Close must run
 * before they go.
 */
#include "engine/platform/ImmediateGui.h"

#include <SDL.h>
#include <imgui.h>
#include <backends/imgui_impl_opengl3.h>
#include <backends/imgui_impl_sdl.h>

#include <algorithm>
#include <cfloat>
#include <filesystem>
#include <stdexcept>

namespace engine {
namespace {

// The static answer to "may panels be built now", set and cleared together with the object's own
// frame_.
bool g_frameOpen = false;

// Returns -1 for a key with no match here, which ApplyScripted skips. The ranges rely on both
// enums running in sequence: KeyCode::C is two past A, so it gives SDL_SCANCODE_A + 2, which is
// SDL_SCANCODE_C.
int ScancodeOf(KeyCode key) {
    if (key >= KeyCode::A && key <= KeyCode::Z) return SDL_SCANCODE_A + (int(key) - int(KeyCode::A));
    if (key >= KeyCode::F1 && key <= KeyCode::F12) return SDL_SCANCODE_F1 + (int(key) - int(KeyCode::F1));
    if (key >= KeyCode::Alpha1 && key <= KeyCode::Alpha9) return SDL_SCANCODE_1 + (int(key) - int(KeyCode::Alpha1));
    switch (key) {
    // SDL places 0 after 9, so it cannot join the range of 1 to 9 above.
    case KeyCode::Alpha0: return SDL_SCANCODE_0;
    case KeyCode::Space: return SDL_SCANCODE_SPACE;
    case KeyCode::Return: return SDL_SCANCODE_RETURN;
    case KeyCode::Escape: return SDL_SCANCODE_ESCAPE;
    case KeyCode::Backspace: return SDL_SCANCODE_BACKSPACE;
    case KeyCode::Tab: return SDL_SCANCODE_TAB;
    case KeyCode::LeftArrow: return SDL_SCANCODE_LEFT;
    case KeyCode::RightArrow: return SDL_SCANCODE_RIGHT;
    case KeyCode::UpArrow: return SDL_SCANCODE_UP;
    case KeyCode::DownArrow: return SDL_SCANCODE_DOWN;
    case KeyCode::LeftShift: return SDL_SCANCODE_LSHIFT;
    case KeyCode::LeftControl: return SDL_SCANCODE_LCTRL;
    default: return -1;
    }
}

}

ImmediateGui::~ImmediateGui() { Close(); }

bool ImmediateGui::frameOpen() { return g_frameOpen; }

// Each failure destroys the new ImGui context before throwing and leaves open_ false.
void ImmediateGui::Open(void* sdlWindow, void* glContext, const ImmediateGuiSettings& settings) {
    if (open_) return;
    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;  // the layout is the editor's, not a file beside the program
    ImGui::StyleColorsDark();
    ImGui::GetStyle().WindowRounding = 4.0f;
    ImGui::GetStyle().FrameRounding = 3.0f;
    if (!settings.fontPath.empty()) {
        // Tested first because ImGui may assert on a file it cannot open; this way the caller gets
        // an exception with the path.
        if (!std::filesystem::exists(settings.fontPath)) {
            ImGui::DestroyContext();
            throw std::runtime_error("ImmediateGui: no font at " + settings.fontPath);
        }
        // ImGui keeps only the pointer to the ranges until it builds the font atlas; these tables
        // are static inside it, so they live long enough.
        const ImWchar* ranges = settings.cyrillic ? io.Fonts->GetGlyphRangesCyrillic() : io.Fonts->GetGlyphRangesDefault();
        if (!io.Fonts->AddFontFromFileTTF(settings.fontPath.c_str(), settings.fontSize, nullptr, ranges)) {
            ImGui::DestroyContext();
            throw std::runtime_error("ImmediateGui: the font " + settings.fontPath + " could not be read");
        }
    }
    if (!ImGui_ImplSDL2_InitForOpenGL(static_cast<SDL_Window*>(sdlWindow), glContext) ||
        !ImGui_ImplOpenGL3_Init("#version 330")) {
        ImGui::DestroyContext();
        throw std::runtime_error("ImmediateGui: the SDL2 / OpenGL 3 backends did not start");
    }
    window_ = sdlWindow;
    open_ = true;
}

// A frame begun but not rendered is ended without drawing. The backends shut down before the
// context they are attached to, and the GL one needs the window's GL context still current. A
// second call does nothing, so the destructor may follow an explicit Close.
void ImmediateGui::Close() {
    if (!open_) return;
    if (frame_) ImGui::EndFrame();
    frame_ = false;
    g_frameOpen = false;
    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplSDL2_Shutdown();
    ImGui::DestroyContext();
    open_ = false;
}

void ImmediateGui::ProcessEvent(const void* sdlEvent) {
    if (!open_) return;
    const SDL_Event& event = *static_cast<const SDL_Event*>(sdlEvent);
    ImGui_ImplSDL2_ProcessEvent(&event);
    // ImGui numbers the buttons left 0, right 1, middle 2, while SDL has middle before right.
    // Other buttons give -1 and are not recorded.
    auto button = [](uint8_t b) { return b == SDL_BUTTON_LEFT ? 0 : b == SDL_BUTTON_RIGHT ? 1 : b == SDL_BUTTON_MIDDLE ? 2 : -1; };
    switch (event.type) {
    case SDL_MOUSEMOTION:
        // From the first mouse event on, the recorded position replaces the one the backend finds
        // for itself.
        eventMouse_ = true;
        eventMousePos_ = vec2(float(event.motion.x), float(event.motion.y));
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        eventMouse_ = true;
        eventMousePos_ = vec2(float(event.button.x), float(event.button.y));
        if (int b = button(event.button.button); b >= 0) eventButtons_[b] = event.type == SDL_MOUSEBUTTONDOWN;
        break;
    case SDL_WINDOWEVENT:
        // Out of the window the mouse is nowhere over the panels, until an event brings it back
        // (another window opened over this one must not hand ImGui the pointer's place in it).
        if (event.window.event == SDL_WINDOWEVENT_LEAVE) eventMousePos_ = vec2(-FLT_MAX, -FLT_MAX);
        break;
    default: break;
    }
}

// Only finger 0 plays the mouse; other fingers are ignored. Positions are kept in engine pixels
// and converted when they are applied.
void ImmediateGui::FeedScripted(const std::vector<InputEvent>& events) {
    for (const InputEvent& e : events) {
        switch (e.kind) {
        case InputEvent::Kind::TouchDown:
            if (e.id != 0) break;
            scripted_ = scriptedPointer_ = true;
            scriptedMouse_ = e.position;
            scriptedDown_ = true;
            // Kept apart from scriptedDown_ so that a quick tap is not lost: with down and up in
            // one batch, scriptedDown_ is false again, yet ImGui sees the button held for one
            // frame and released in the next.
            scriptedPressed_ = true;
            break;
        case InputEvent::Kind::TouchMove:
            if (e.id != 0) break;
            scripted_ = scriptedPointer_ = true;
            scriptedMouse_ = e.position;
            break;
        case InputEvent::Kind::TouchUp:
        case InputEvent::Kind::TouchCancel:
            if (e.id != 0) break;
            scriptedMouse_ = e.position;
            scriptedDown_ = false;
            break;
        case InputEvent::Kind::KeyDown:
            scripted_ = true;
            // A repeated KeyDown adds no second entry, so the list holds each key once.
            if (std::find(scriptedKeys_.begin(), scriptedKeys_.end(), e.key) == scriptedKeys_.end())
                scriptedKeys_.push_back(e.key);
            break;
        case InputEvent::Kind::KeyUp: std::erase(scriptedKeys_, e.key); break;
        default: break;
        }
    }
}

// Does nothing until a script has sent a touch or key, so real input is left alone in a run
// without one.
void ImmediateGui::ApplyScripted() {
    if (!scripted_) return;
    ImGuiIO& io = ImGui::GetIO();
    int w = 0, h = 0, dw = 0, dh = 0;
    SDL_GetWindowSize(static_cast<SDL_Window*>(window_), &w, &h);
    SDL_GL_GetDrawableSize(static_cast<SDL_Window*>(window_), &dw, &dh);
    // Window points per drawable pixel. With 540x960 points over 1080x1920 pixels both are 0.5, so
    // a touch at (200, 300) with the game's origin at (100, 0) lands at x = 300 * 0.5 = 150 and y
    // = 960 - 300 * 0.5 = 810.
    const float sx = dw > 0 ? float(w) / float(dw) : 1.0f;
    const float sy = dh > 0 ? float(h) / float(dh) : 1.0f;
    if (scriptedPointer_) {
        // Engine pixels have their origin bottom left, in the game's area; ImGui's points top left.
        io.MousePos = ImVec2((gameOrigin_.x + scriptedMouse_.x) * sx, float(h) - (gameOrigin_.y + scriptedMouse_.y) * sy);
        // A press seen this frame counts even if the button was let go in the same frame.
        io.MouseDown[0] = scriptedDown_ || scriptedPressed_;
        scriptedPressed_ = false;
    }
    auto held = [&](KeyCode k) { return std::find(scriptedKeys_.begin(), scriptedKeys_.end(), k) != scriptedKeys_.end(); };
    // Each mapped key is written whether held or not, so that a released one goes up again; this
    // replaces what the backend read from the keyboard for these keys.
    for (int k = 1; k < int(KeyCode::Count); ++k) {
        const int sc = ScancodeOf(KeyCode(k));
        if (sc >= 0 && sc < int(IM_ARRAYSIZE(io.KeysDown))) io.KeysDown[sc] = held(KeyCode(k));
    }
    io.KeyCtrl = held(KeyCode::LeftControl);
    io.KeyShift = held(KeyCode::LeftShift);
}

// Later writes win: first the backend's state, then the recorded events, then the script.
// ImGui::NewFrame comes last because it takes its input from io at that moment. A frame still open
// is kept, as ImGui does not allow a second one to begin before it ends.
void ImmediateGui::OnLateUpdate(float) {
    if (!open_ || frame_) return;
    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplSDL2_NewFrame();
    ImGuiIO& io = ImGui::GetIO();
    if (eventMouse_) io.MousePos = ImVec2(eventMousePos_.x, eventMousePos_.y);
    // The backend holds a button for the frame of its press; the events hold it until its release.
    for (int b = 0; b < 3; ++b) io.MouseDown[b] = io.MouseDown[b] || eventButtons_[b];
    ApplyScripted();
    ImGui::NewFrame();
    frame_ = true;
    g_frameOpen = true;
}

// Render ends the ImGui frame itself, so no EndFrame is needed here. Without a frame begun by
// OnLateUpdate there is nothing to draw.
void ImmediateGui::OnRender() {
    if (!open_ || !frame_) return;
    g_frameOpen = false;
    frame_ = false;
    ImGui::Render();
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
}

}
