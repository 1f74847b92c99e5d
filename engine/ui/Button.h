#pragma once
// A button: a tap that goes down and comes up over it calls `onClick`. While pressed its target
// image is tinted `pressedColor` (and drawn slightly smaller); when not interactable (itself or a
// canvas group above) it is tinted `disabledColor` and ignores taps.
#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "engine/core/Color.h"
#include "engine/signal/Signal.h"

#include <functional>

namespace engine {

class Graphic;

/// The operations bound to a button: subscribe a component's member like any signal, or add a
/// plain function.
class ButtonClickedEvent : public Signal<> {
public:
    void AddListener(std::function<void()> f);
    void RemoveAllListeners() { Clear(); }
    void Invoke() const { Raise(); }

private:
    int next_ = 0;
};

class Button final : public Component {
public:
    ButtonClickedEvent onClick;
    bool interactable = true;
    /// The graphic tinted by the button's state; the first graphic on its object when unset.
    Ref<Graphic> targetGraphic;
    Color normalColor = Color::White();
    Color pressedColor = Color(0.78f, 0.78f, 0.78f, 1.0f);
    Color disabledColor = Color(0.78f, 0.78f, 0.78f, 0.5f);
    /// Drawn size while pressed, as a fraction.
    float pressedScale = 0.95f;

    /// Interactable itself and under no canvas group that says otherwise, and active.
    bool IsInteractable() const;
    /// A finger is down on it.
    bool isPressed() const { return pressed_ > 0; }
    /// The graphic taps are tested against (the target, or the first graphic on the object).
    Graphic* graphic() const;

    void Awake() override;
    void OnDisable() override;

private:
    friend class UiInput;
    int pressed_ = 0;   // fingers down on it
};

}
