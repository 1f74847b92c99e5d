#pragma once
// The older result screens and labels: a lose screen, a win screen (each may be shown after a
// delay), an "infinity" tutor, a cash label and a level label. The first UIManager of the run
// that is still alive is the one in use; a later one hands over and removes its object.
#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/core/Ref.h"

namespace engine {
class CanvasScaler;
class GameObject;
class Text;
}

class UIManager : public engine::Behaviour {
public:
    static engine::Ref<UIManager> instance;

    engine::Ref<engine::GameObject> looseScreen;
    engine::Ref<engine::GameObject> winScreen;
    engine::Ref<engine::GameObject> infinityTutor;
    engine::Ref<engine::Text> cashText;
    engine::Ref<engine::Text> levelText;
    engine::Ref<engine::CanvasScaler> canvasScaler;   // on the same object
    bool looseScreenInQueue = false;
    bool winScreenInQueue = false;

    /// The canvas scaler's reference resolution, canvas units.
    engine::vec2 ReferenceResolution() const;

    void UpdateCashText();
    void HideInfinityTutor();
    void ShowLooseScreen();
    /// Shows the lose screen `seconds` of game time from now; a second request while one is
    /// pending is refused with "It's already called".
    void ShowLooseScreenWithDelay(float seconds);
    void ShowWinScreen();
    /// Shows the win screen `delay` seconds of game time from now; refused while it is shown
    /// ("Win screen enabled already!") or pending ("It's already called").
    void ShowWinScreen(float delay);
    /// Hides the lose screen, if shown, and lets time run again.
    void ContinueGame();
    void SetUpReferences();

protected:
    void Awake() override;

private:
    engine::Routine DelayedLooseScreen(float seconds);
    engine::Routine DelayedWinScreen(float delay);
};
