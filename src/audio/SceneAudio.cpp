#include "audio/SceneAudio.h"

#include "engine/audio/AudioService.h"
#include "engine/core/Engine.h"
#include "engine/core/Scene.h"
#include "engine/ui/Button.h"
#include "persistence/GameSettings.h"

namespace Quarrow::Audio {

using Quarrow::User::Data::GameSettings;

namespace {
engine::AudioService* Output() { return engine::Engine::Current().FindService<engine::AudioService>(); }
}

void SceneAudio::OnEnable() {
    if (GameSettings::initialized()) {
        subscriptions.Add(GameSettings::Sound().Changed, this, &SceneAudio::SoundChanged);
        subscriptions.Add(GameSettings::Music().Changed, this, &SceneAudio::MusicChanged);
    }
    // The scene's buttons are all there once it has started (a scene built in code makes them
    // after this component); enabled again later, it listens to them again.
    if (started()) ListenToButtons();
}

void SceneAudio::Start() {
    Sounds::PlayMusic(tune);
    ListenToButtons();
}

void SceneAudio::ListenToButtons() {
    for (engine::Button* button : engine::SceneManager::GetActiveScene().FindObjectsOfType<engine::Button>(true))
        subscriptions.Add(button->onClick, this, &SceneAudio::Click);
}

void SceneAudio::SoundChanged(bool on) {
    if (auto* audio = Output()) audio->SetBusOn(engine::AudioBus::Effects, on);
}

void SceneAudio::MusicChanged(bool on) {
    if (auto* audio = Output()) audio->SetBusOn(engine::AudioBus::Music, on);
}

void SceneAudio::Click() { Sounds::Play(Sfx::Button, 0.8f); }

}
