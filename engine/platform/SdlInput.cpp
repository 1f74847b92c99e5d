/*
 * Drains SDL's event queue and turns each event into engine input events, with the left mouse
 * button and the fingers sharing one set of touch ids. Poll hands each event to the onEvent hook
 * and then to Translate, which maps positions through the current window and drawable sizes.
 * Translate keeps the held touches between calls, so moves and lifts are reported only for a touch
 * whose press was accepted, and losing focus cancels whatever is still down.
 */
#include "engine/platform/detail/SdlInput.h"

#include <SDL.h>

namespace engine {

void SdlInput::Poll(uint64_t, std::vector<InputEvent>& out) {
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        // The hook only observes: its outcome is not consulted, so Translate gets the event either
        // way.
        if (onEvent) onEvent(&e);
        Translate(e, out);
    }
}

void SdlInput::SetSizes(int windowWidth, int windowHeight, int drawableWidth, int drawableHeight) {
    fixed_[0] = windowWidth;
    fixed_[1] = windowHeight;
    fixed_[2] = drawableWidth;
    fixed_[3] = drawableHeight;
}

void SdlInput::Sizes(int& ww, int& wh, int& dw, int& dh) const {
    // The fixed sizes go in first, so they stand when there is no window to ask; the browser
    // driver passes a null window and relies on this.
    ww = fixed_[0], wh = fixed_[1], dw = fixed_[2], dh = fixed_[3];
    if (!window_) return;
    auto* w = static_cast<SDL_Window*>(window_);
    SDL_GetWindowSize(w, &ww, &wh);
    SDL_GL_GetDrawableSize(w, &dw, &dh);
}

vec2 SdlInput::MouseToPixels(int x, int y) const {
    int ww, wh, dw, dh;
    Sizes(ww, wh, dw, dh);
    // High-DPI screens have more drawable pixels than window points.
    float sx = ww > 0 ? float(dw) / float(ww) : 1.0f, sy = wh > 0 ? float(dh) / float(wh) : 1.0f;
    // SDL counts y from the top, so y is flipped after scaling. With a 540x960 window and a
    // 1080x1920 drawable, the mouse at (100, 200) becomes (200, 1520), before the game origin is
    // subtracted.
    return vec2(float(x) * sx, float(dh) - float(y) * sy) - origin_;
}

vec2 SdlInput::FingerToPixels(float x, float y) const {
    int ww, wh, dw, dh;
    Sizes(ww, wh, dw, dh);
    // SDL gives finger positions as fractions of the window, so only the drawable size matters:
    // (0.25, 0.25) on 1080x1920 becomes (270, 1440) before the origin is subtracted.
    return vec2(x * float(dw), (1.0f - y) * float(dh)) - origin_;
}

// Collects the ids in use and counts up from 0 to the first gap: with the mouse down and fingers
// on 1 and 3, the next finger gets 2.
int SdlInput::FreeId() const {
    std::set<int> used;
    if (mouseDown_) used.insert(0);
    for (const auto& [_, id] : fingers_) used.insert(id);
    int id = 0;
    while (used.count(id)) ++id;
    return id;
}

void SdlInput::Translate(const SDL_Event& e, std::vector<InputEvent>& out) {
    switch (e.type) {
        case SDL_QUIT: out.push_back({InputEvent::Kind::Quit}); break;
        case SDL_WINDOWEVENT:
            if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED || e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
                bool focused = e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED;
                if (!focused) {
                    // Lifting a finger outside the window never reaches us: end its touch now.
                    for (const auto& [id, p] : lastPos_) out.push_back({InputEvent::Kind::TouchCancel, id, p});
                    lastPos_.clear();
                    // Forgetting the held touches makes a late motion or lift for them fall
                    // through the checks below, so no touch ends twice.
                    fingers_.clear();
                    mouseDown_ = false;
                }
                InputEvent f{InputEvent::Kind::Focus};
                f.focused = focused;
                out.push_back(f);
            }
            break;
        case SDL_MOUSEBUTTONDOWN:
            // SDL also synthesizes mouse events from touches; taking those too would report one
            // finger twice.
            if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT || mouseDown_) break;
            if (lastPos_.count(0)) break;   // a finger holds touch 0
            mouseDown_ = true;
            mousePos_ = MouseToPixels(e.button.x, e.button.y);
            lastPos_[0] = mousePos_;
            out.push_back(InputEvent::Down(0, mousePos_));
            break;
        case SDL_MOUSEMOTION:
            if (e.motion.which == SDL_TOUCH_MOUSEID || !mouseDown_) break;
            mousePos_ = MouseToPixels(e.motion.x, e.motion.y);
            lastPos_[0] = mousePos_;
            out.push_back(InputEvent::Move(0, mousePos_));
            break;
        case SDL_MOUSEBUTTONUP:
            if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT || !mouseDown_) break;
            mouseDown_ = false;
            mousePos_ = MouseToPixels(e.button.x, e.button.y);
            lastPos_.erase(0);
            out.push_back(InputEvent::Up(0, mousePos_));
            break;
        case SDL_FINGERDOWN: {
            if (fingers_.count(int64_t(e.tfinger.fingerId))) break;
            int id = FreeId();
            fingers_[int64_t(e.tfinger.fingerId)] = id;
            vec2 p = FingerToPixels(e.tfinger.x, e.tfinger.y);
            lastPos_[id] = p;
            out.push_back(InputEvent::Down(id, p));
            break;
        }
        case SDL_FINGERMOTION: {
            auto it = fingers_.find(int64_t(e.tfinger.fingerId));
            if (it == fingers_.end()) break;
            vec2 p = FingerToPixels(e.tfinger.x, e.tfinger.y);
            lastPos_[it->second] = p;
            out.push_back(InputEvent::Move(it->second, p));
            break;
        }
        case SDL_FINGERUP: {
            auto it = fingers_.find(int64_t(e.tfinger.fingerId));
            if (it == fingers_.end()) break;
            vec2 p = FingerToPixels(e.tfinger.x, e.tfinger.y);
            out.push_back(InputEvent::Up(it->second, p));
            // The touch id is read through the iterator, so the finger's entry must be erased
            // last.
            lastPos_.erase(it->second);
            fingers_.erase(it);
            break;
        }
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            // A held key reports one press, not a stream of them.
            if (e.key.repeat) break;
            KeyCode k = MapKey(e.key.keysym.sym);
            if (k != KeyCode::None) out.push_back(InputEvent::Key(k, e.type == SDL_KEYDOWN));
            break;
        }
        default: break;
    }
}

KeyCode SdlInput::MapKey(int32_t sym) {
    // The offset arithmetic needs KeyCode's letters, digits and function keys to run consecutively
    // in SDL's order: SDLK_c lands on KeyCode::A plus 2.
    if (sym >= SDLK_a && sym <= SDLK_z) return KeyCode(int(KeyCode::A) + (sym - SDLK_a));
    if (sym >= SDLK_0 && sym <= SDLK_9) return KeyCode(int(KeyCode::Alpha0) + (sym - SDLK_0));
    if (sym >= SDLK_F1 && sym <= SDLK_F12) return KeyCode(int(KeyCode::F1) + (sym - SDLK_F1));
    switch (sym) {
        case SDLK_SPACE: return KeyCode::Space;
        case SDLK_RETURN: return KeyCode::Return;
        case SDLK_ESCAPE: return KeyCode::Escape;
        case SDLK_BACKSPACE: return KeyCode::Backspace;
        case SDLK_TAB: return KeyCode::Tab;
        case SDLK_LEFT: return KeyCode::LeftArrow;
        case SDLK_RIGHT: return KeyCode::RightArrow;
        case SDLK_UP: return KeyCode::UpArrow;
        case SDLK_DOWN: return KeyCode::DownArrow;
        case SDLK_LSHIFT: return KeyCode::LeftShift;
        case SDLK_LCTRL: return KeyCode::LeftControl;
        // Translate drops keys that map to None, so an unlisted key such as right shift produces
        // no event.
        default: return KeyCode::None;
    }
}

}
