#pragma once
// One panel of the run scene's canvas. Its visible content is the first child of its object;
// the holder's own object stays active, so the wait before showing always runs to its end.
#include "engine/core/Component.h"
#include "runscene/ScreenType.h"

namespace engine {
class GameObject;
}

class ScreenHolder : public engine::Behaviour {
public:
    ScreenType myScreen = ScreenType::win;
    /// A fixed panel ignores Hide: once shown it stays on screen.
    bool fixedOnScreen = false;

    /// Shows the content `delay` seconds of game time from now (never within this call, even
    /// for 0). A later Hide does not cancel a wait that is running.
    void Show(float delay);
    /// Hides the content, unless the panel is fixed.
    void Hide();
    /// Whether the content is on screen.
    bool isShown() const;

private:
    engine::Routine ShowScreen(float delay);
    engine::GameObject* Content() const;
};
