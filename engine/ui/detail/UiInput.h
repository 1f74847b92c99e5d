#pragma once
// The user interface's part of the frame. At input time it hit-tests new touches against the
// raycast targets (topmost first) and, when a touch lands on a button, claims that finger (the
// game never sees it, nor the pointer it drives) until it lifts. An interactable button is
// pressed and clicked when the finger lifts over it; a switched-off one just swallows the tap.
// Taps on other graphics stay the game's. Headless runs need no window for any of this.
#include "engine/core/ServiceOrder.h"
#include "engine/core/Engine.h"
#include "engine/core/Math.h"
#include "engine/core/Ref.h"
#include "engine/input/Input.h"
#include "engine/ui/Rect.h"

#include <string>
#include <vector>

namespace engine {

class Button;
class Canvas;
class Graphic;

class UiInput final : public EngineService {
public:
    int order() const override { return OrderOf(ServiceOrder::UiInput); }
    void OnInput() override;
    void OnSceneUnloading() override;

    /// The topmost graphic that takes taps at `screenPoint`, or none.
    Graphic* Raycast(vec2 screenPoint) const;
    /// The button a tap at `screenPoint` lands on (the nearest active one at or above the
    /// topmost graphic there), interactable or not; none when the tap is the game's.
    Button* ButtonUnder(vec2 screenPoint) const;
    /// The interactable button a tap at `screenPoint` would press, or none. A tap on a button
    /// that is switched off is still taken from the game; it just does nothing.
    Button* ButtonAt(vec2 screenPoint) const;
    /// Is any button under a finger?
    bool IsPointerOverButton(vec2 screenPoint) const { return ButtonAt(screenPoint) != nullptr; }

    /// A button a tap would press now and where it is drawn (screen pixels, origin bottom left).
    struct ShownButton {
        std::string name;   // its object's name
        Rect rect;
    };
    /// The interactable buttons whose drawn centre takes a tap (none hidden under another
    /// graphic), in drawing order: for a host that tells its own tests where to tap.
    std::vector<ShownButton> TappableButtons() const;

    /// Live canvases in drawing order (sorting order, then creation).
    std::vector<Canvas*> Canvases() const;
    void Register(Canvas& canvas);
    void Unregister(Canvas& canvas);

private:
    struct Press {
        int fingerId;
        Ref<Button> button;
    };
    void Release(Press& press, vec2 position, bool cancelled);
    std::vector<Ref<Canvas>> canvases_;
    std::vector<Press> presses_;
    std::vector<Touch> touches_;   // this frame's touches, as they were before any was claimed
};

}
