#pragma once
// The pause panel of the run: Esc, the pause button in the corner of the in-run panel, or the
// game losing focus (a call, the home button) stops game time and shows RESUME and the four
// switches (sound, music, vibration, screen shake, analytics), which are stored as the player's settings
// at once. RESUME (or Esc again) gives the run its time back.
#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Ref.h"

#include <array>

namespace engine {
class Text;
}

class PauseMenu : public engine::Behaviour {
public:
    enum class Switch { Sound, Music, Vibration, ScreenShake, Analytics };

    engine::Ref<engine::GameObject> panel;                   // shown while paused
    std::array<engine::Ref<engine::Text>, 5> switchLabels;   // "SOUND: ON" and so on, by Switch

    bool IsPaused() const { return paused_; }
    void Pause();
    void Resume();
    /// Flips one stored setting and its label.
    void Toggle(Switch which);
    void ToggleSound() { Toggle(Switch::Sound); }
    void ToggleMusic() { Toggle(Switch::Music); }
    void ToggleVibration() { Toggle(Switch::Vibration); }
    void ToggleScreenShake() { Toggle(Switch::ScreenShake); }
    void ToggleAnalytics() { Toggle(Switch::Analytics); }

protected:
    void OnEnable() override;
    void Start() override;
    void Update() override;
    void OnDisable() override;
    void OnApplicationFocus(bool focused) override;

private:
    void ShowLabels();
    void ShakeChanged(bool on);

    bool paused_ = false;
    float timeScaleBefore_ = 1.0f;
};
