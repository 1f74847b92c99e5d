#include "runscene/PauseMenu.h"

#include "analytics/AnalyticsManager.h"
#include "engine/core/Time.h"
#include "engine/input/Input.h"
#include "engine/ui/Graphic.h"
#include "persistence/GameSettings.h"
#include "runflow/ScreenShake.h"

namespace {

using Quarrow::User::Data::GameSettings;

GameSettings::Flag& Setting(PauseMenu::Switch which) {
    switch (which) {
        case PauseMenu::Switch::Sound: return GameSettings::Sound();
        case PauseMenu::Switch::Music: return GameSettings::Music();
        case PauseMenu::Switch::Vibration: return GameSettings::Vibration();
        case PauseMenu::Switch::ScreenShake: return GameSettings::ScreenShake();
        case PauseMenu::Switch::Analytics: return GameSettings::Analytics();
    }
    return GameSettings::Sound();
}

constexpr const char* kCaptions[5] = {"SOUND", "MUSIC", "VIBRATION", "SCREEN SHAKE", "ANALYTICS"};

}

void PauseMenu::OnEnable() {
    // The camera's shake follows the player's switch for as long as the menu is on.
    if (GameSettings::initialized()) subscriptions.Add(GameSettings::ScreenShake().Changed, this, &PauseMenu::ShakeChanged);
}

void PauseMenu::Start() {
    // The window may lose the focus before the first frame has started anything.
    if (panel) panel->SetActive(paused_);
    ShowLabels();
}

void PauseMenu::ShakeChanged(bool on) {
    if (ScreenShake* shake = ScreenShake::Current()) shake->SetShakeEnabled(on);
}

void PauseMenu::Update() {
    if (engine::Input::GetKeyDown(engine::KeyCode::Escape)) {
        if (paused_) Resume();
        else Pause();
    }
}

void PauseMenu::OnApplicationFocus(bool focused) {
    // Coming back does not resume by itself: the player finds the panel and taps RESUME.
    if (!focused) Pause();
}

void PauseMenu::OnDisable() {
    // The scene is going (a reload, the upgrade screen): the next one starts in time.
    if (paused_) engine::Time::SetTimeScale(timeScaleBefore_);
    paused_ = false;
}

void PauseMenu::Pause() {
    if (paused_) return;
    paused_ = true;
    timeScaleBefore_ = engine::Time::timeScale();
    engine::Time::SetTimeScale(0.0f);
    ShowLabels();
    if (panel) panel->SetActive(true);
}

void PauseMenu::Resume() {
    if (!paused_) return;
    paused_ = false;
    engine::Time::SetTimeScale(timeScaleBefore_);
    if (panel) panel->SetActive(paused_);
}

void PauseMenu::Toggle(Switch which) {
    if (!GameSettings::initialized()) return;
    auto& flag = Setting(which);
    flag.SetValue(!flag.Value());
    // Off takes effect at once: the events still waiting on this device are dropped too.
    if (which == Switch::Analytics) Palvane::Analytics::AnalyticsManager::ApplySwitch();
    ShowLabels();
}

void PauseMenu::ShowLabels() {
    if (!GameSettings::initialized()) return;
    for (int i = 0; i < 5; ++i)
        if (switchLabels[size_t(i)])
            switchLabels[size_t(i)]->text =
                std::string(kCaptions[i]) + (Setting(Switch(i)).Value() ? ": ON" : ": OFF");
}
