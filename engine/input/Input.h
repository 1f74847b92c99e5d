#pragma once
// Touches, the pointer and keys of the current frame. Positions are screen pixels with the
// origin at the bottom left (x right, y up). On desktop the mouse acts as touch 0.
#include "engine/core/Math.h"

#include <cstdint>
#include <vector>

namespace engine {

enum class TouchPhase { Began, Moved, Stationary, Ended, Canceled };

struct Touch {
    int fingerId = 0;
    vec2 position{0.0f};
    vec2 deltaPosition{0.0f};   // since the previous frame
    TouchPhase phase = TouchPhase::Began;
};

enum class KeyCode : int {
    None = 0, Space, Return, Escape, Backspace, Tab, LeftArrow, RightArrow, UpArrow, DownArrow,
    A, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
    Alpha0, Alpha1, Alpha2, Alpha3, Alpha4, Alpha5, Alpha6, Alpha7, Alpha8, Alpha9,
    LeftShift, LeftControl, F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12, Count
};

/// One raw event from a platform or a script.
struct InputEvent {
    enum class Kind { TouchDown, TouchMove, TouchUp, TouchCancel, KeyDown, KeyUp, Focus, Quit };
    Kind kind = Kind::TouchDown;
    int id = 0;                 // finger id (0: the mouse or the first finger)
    vec2 position{0.0f};        // screen pixels, origin bottom left
    KeyCode key = KeyCode::None;
    bool focused = true;

    static InputEvent Down(int id, vec2 p) { return {Kind::TouchDown, id, p}; }
    static InputEvent Move(int id, vec2 p) { return {Kind::TouchMove, id, p}; }
    static InputEvent Up(int id, vec2 p) { return {Kind::TouchUp, id, p}; }
    static InputEvent Key(KeyCode k, bool down) { return {down ? Kind::KeyDown : Kind::KeyUp, 0, {}, k}; }
};

/// Supplies the events of each frame (the window's event queue, a script, a replay).
class InputSource {
public:
    virtual ~InputSource() = default;
    /// Appends the events for frame `frame` (1-based frame count) to `out`.
    virtual void Poll(uint64_t frame, std::vector<InputEvent>& out) = 0;
};

class Input {
public:
    static int touchCount();
    /// Touch `index` of this frame, in the order the fingers went down. Throws out_of_range.
    static Touch GetTouch(int index);
    static const std::vector<Touch>& touches();

    /// Primary pointer (mouse button 0 or the first finger): went down / up this frame, is down.
    static bool GetMouseButtonDown(int button);
    static bool GetMouseButtonUp(int button);
    static bool GetMouseButton(int button);
    static vec2 mousePosition();

    static bool GetKey(KeyCode key);
    static bool GetKeyDown(KeyCode key);
    static bool GetKeyUp(KeyCode key);

    /// A finger taken by the user interface (a tap on a button): hidden from touches and the
    /// pointer until it lifts.
    static void ClaimTouch(int fingerId);
    static bool IsClaimed(int fingerId);

    // ---- engine side ----
    static void Reset();
    /// Turns the frame's raw events into the touch list, pointer and key states.
    static void BeginFrame(const std::vector<InputEvent>& events);
    static bool quitRequestedByPlatform();
    /// Raw events of the current frame (recorders, the UI).
    static const std::vector<InputEvent>& frameEvents();
};

}
