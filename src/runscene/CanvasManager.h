#pragma once
// Switches the run scene's panels: one panel is shown at a time (fixed panels apart), and the
// start hint goes away as soon as a finger is on the screen.
#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "runscene/ScreenType.h"

#include <vector>

class ScreenHolder;

class CanvasManager : public engine::Behaviour {
public:
    /// Every panel active below the canvas when it is created, in hierarchy order.
    std::vector<engine::Ref<ScreenHolder>> screens;

    /// Hides every panel, then shows the first panel of `screenType` after `delay` seconds.
    /// Throws std::logic_error when the canvas has no such panel (after the hiding).
    void ShowScreen(ScreenType screenType, float delay);
    /// Hides the first panel of `screenType`; throws std::logic_error when there is none.
    void HideScreen(ScreenType screenType);

protected:
    void Awake() override;
    void OnEnable() override;

private:
    void HideTutorial();
    ScreenHolder& FirstOf(ScreenType screenType) const;

};
