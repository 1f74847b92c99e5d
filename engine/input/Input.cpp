/*
 * Folds a frame's raw events into touches, one primary pointer and key states, all held in a
 * single state object shared by the whole file. BeginFrame has to run once per frame before the
 * queries: it drops finished fingers, clears the one-frame flags, replays the events in order and
 * then rebuilds the visible touches. The queries just read that result. ClaimTouch edits it in
 * place, so code that asks later in the same frame no longer sees the claimed finger.
 */
#include "engine/input/Input.h"

#include <algorithm>
#include <array>
#include <stdexcept>
#include <string>

namespace engine {
namespace {

struct Finger {
    int id;
    vec2 position;
    // Position at the start of the frame, or where the finger went down if it is new; the frame's
    // delta is measured from here.
    vec2 previous;
    TouchPhase phase;
    // Lasts as long as this entry, so a later touch that reuses the id starts unclaimed.
    bool claimed = false;
};

struct InputState {
    std::vector<Finger> fingers;            // in the order they went down
    std::vector<Touch> visible;             // this frame's touches (claimed ones left out)
    std::vector<InputEvent> deferred;       // ups that arrived in the frame their finger began
    std::vector<InputEvent> frameEvents;
    // keys holds state across frames; keysDown and keysUp are edges that last one frame.
    std::array<bool, size_t(KeyCode::Count)> keys{}, keysDown{}, keysUp{};
    bool pointerDown = false, pointerPressed = false, pointerReleased = false;
    // Id of the finger that drives the pointer, -1 when there is none. It stays set while that
    // finger is claimed, so a second finger cannot take over the pointer meanwhile.
    int pointerFinger = -1;
    vec2 pointerPosition{0.0f};
    bool quit = false;
};

InputState g;

// The result points into g.fingers, so adding or erasing a finger invalidates it.
Finger* FindFinger(int id) {
    for (auto& f : g.fingers)
        if (f.id == id) return &f;
    return nullptr;
}

}

int Input::touchCount() { return int(g.visible.size()); }

Touch Input::GetTouch(int index) {
    if (index < 0 || index >= int(g.visible.size()))
        throw std::out_of_range("Input::GetTouch: index " + std::to_string(index) + " but only " +
                                std::to_string(g.visible.size()) + " touches this frame (check touchCount first)");
    return g.visible[size_t(index)];
}

// A reference to the live list: BeginFrame and ClaimTouch both change it, so don't claim a touch
// while iterating over it.
const std::vector<Touch>& Input::touches() { return g.visible; }

bool Input::GetMouseButtonDown(int button) { return button == 0 && g.pointerPressed; }
bool Input::GetMouseButtonUp(int button) { return button == 0 && g.pointerReleased; }
bool Input::GetMouseButton(int button) { return button == 0 && g.pointerDown; }
vec2 Input::mousePosition() { return g.pointerPosition; }

// The key indexes the array directly and must be a value below KeyCode::Count.
bool Input::GetKey(KeyCode key) { return g.keys[size_t(key)]; }
bool Input::GetKeyDown(KeyCode key) { return g.keysDown[size_t(key)]; }
bool Input::GetKeyUp(KeyCode key) { return g.keysUp[size_t(key)]; }

// The finger stays in g.fingers so its moves and its lift are still tracked; just the current
// results are withdrawn here. The flag keeps it out of the list BeginFrame builds in later frames.
void Input::ClaimTouch(int fingerId) {
    if (Finger* f = FindFinger(fingerId)) f->claimed = true;
    g.visible.erase(std::remove_if(g.visible.begin(), g.visible.end(), [&](const Touch& t) { return t.fingerId == fingerId; }),
                    g.visible.end());
    if (fingerId == g.pointerFinger) {
        g.pointerPressed = false;
        g.pointerDown = false;
        g.pointerReleased = false;
    }
}

bool Input::IsClaimed(int fingerId) {
    Finger* f = FindFinger(fingerId);
    return f && f->claimed;
}

void Input::Reset() { g = InputState{}; }

bool Input::quitRequestedByPlatform() { return g.quit; }
const std::vector<InputEvent>& Input::frameEvents() { return g.frameEvents; }

void Input::BeginFrame(const std::vector<InputEvent>& incoming) {
    // Fingers that ended last frame are gone now; the rest start out stationary.
    g.fingers.erase(std::remove_if(g.fingers.begin(), g.fingers.end(),
                                   [](const Finger& f) { return f.phase == TouchPhase::Ended || f.phase == TouchPhase::Canceled; }),
                    g.fingers.end());
    // This must come before the events: a finger that gets no event this frame then reports
    // Stationary with a zero delta.
    for (auto& f : g.fingers) {
        f.previous = f.position;
        f.phase = TouchPhase::Stationary;
    }
    g.keysDown.fill(false);
    g.keysUp.fill(false);
    // Read before the events are replayed, since an up among them resets pointerFinger.
    bool pointerClaimedBefore = g.pointerFinger >= 0 && IsClaimed(g.pointerFinger);
    g.pointerPressed = g.pointerReleased = false;

    // The frame's events: the ups held back last frame, then the new ones (both lists keep
    // their storage from frame to frame).
    g.frameEvents.assign(g.deferred.begin(), g.deferred.end());
    g.deferred.clear();
    g.frameEvents.insert(g.frameEvents.end(), incoming.begin(), incoming.end());

    for (const InputEvent& e : g.frameEvents) {
        switch (e.kind) {
            case InputEvent::Kind::TouchDown: {
                if (FindFinger(e.id)) break;  // a repeated down for a finger already down
                g.fingers.push_back({e.id, e.position, e.position, TouchPhase::Began});
                // Only a finger that goes down while no pointer is active becomes the pointer. One
                // already held when the pointer lifts is not promoted.
                if (g.pointerFinger < 0) {
                    g.pointerFinger = e.id;
                    g.pointerPressed = g.pointerDown = true;
                    pointerClaimedBefore = false;
                }
                if (e.id == g.pointerFinger) g.pointerPosition = e.position;
                break;
            }
            case InputEvent::Kind::TouchMove: {
                // With no pointer finger, a move still updates the position, so a mouse can hover
                // without a button held.
                if (e.id == g.pointerFinger || g.pointerFinger < 0) g.pointerPosition = e.position;
                Finger* f = FindFinger(e.id);
                if (!f) break;
                f->position = e.position;
                // Began is kept even if the finger also moves in its first frame. A move that
                // leaves it at its starting position stays Stationary.
                if (f->phase == TouchPhase::Stationary && f->position != f->previous) f->phase = TouchPhase::Moved;
                break;
            }
            case InputEvent::Kind::TouchUp:
            case InputEvent::Kind::TouchCancel: {
                Finger* f = FindFinger(e.id);
                if (!f) break;
                // For example, down and up both in frame 5 give Began in frame 5; the held-back up
                // is replayed first in frame 6 and gives Ended.
                if (f->phase == TouchPhase::Began) {
                    // A finger that went down and up within one frame still shows one Began frame.
                    g.deferred.push_back(e);
                    break;
                }
                f->position = e.position;
                f->phase = e.kind == InputEvent::Kind::TouchUp ? TouchPhase::Ended : TouchPhase::Canceled;
                if (e.id == g.pointerFinger) {
                    g.pointerPosition = e.position;
                    g.pointerDown = false;
                    // The lift of a claimed finger is not reported as a release, but it does free
                    // the pointer for the next finger.
                    g.pointerReleased = !f->claimed;
                    g.pointerFinger = -1;
                }
                break;
            }
            case InputEvent::Kind::KeyDown:
                // Repeated downs of a held key raise no new edge. A press and release within one
                // frame sets both edges and leaves the key up.
                if (!g.keys[size_t(e.key)]) g.keysDown[size_t(e.key)] = true;
                g.keys[size_t(e.key)] = true;
                break;
            case InputEvent::Kind::KeyUp:
                if (g.keys[size_t(e.key)]) g.keysUp[size_t(e.key)] = true;
                g.keys[size_t(e.key)] = false;
                break;
            case InputEvent::Kind::Focus: break;
            // BeginFrame does not clear this, so a quit request stands until Reset.
            case InputEvent::Kind::Quit: g.quit = true; break;
        }
    }
    if (pointerClaimedBefore && g.pointerFinger >= 0) g.pointerDown = false;

    g.visible.clear();
    for (const auto& f : g.fingers) {
        if (f.claimed) continue;
        // Several moves in one frame merge into one touch: from (100, 50) via (104, 50) to (110,
        // 50) gives a delta of (10, 0).
        g.visible.push_back({f.id, f.position, f.position - f.previous, f.phase});
    }
}

}
