/*
 * Ties one scene to the mixer. Start subscribes to the settings and to the scene's buttons and
 * starts the tune; from then on the handlers pass each change to the matching bus, and OnDisable
 * undoes the subscriptions.
 */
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

void SceneAudio::Start() {
    if (GameSettings::initialized()) {
        GameSettings::Sound().Changed.Subscribe(this, &SceneAudio::SoundChanged);
        GameSettings::Music().Changed.Subscribe(this, &SceneAudio::MusicChanged);
        // Remembers that the handlers were really added, so OnDisable doesn't touch settings that
        // were not initialized at Start.
        subscribed_ = true;
    }
    Sounds::PlayMusic(tune);
    // The true argument includes inactive buttons, so panels opened later click too.
    for (engine::Button* button : engine::SceneManager::GetActiveScene().FindObjectsOfType<engine::Button>(true)) {
        button->onClick.Subscribe(this, &SceneAudio::Click);
        buttons_.emplace_back(*button);
    }
}

void SceneAudio::OnDisable() {
    if (subscribed_) {
        GameSettings::Sound().Changed.Unsubscribe(this, &SceneAudio::SoundChanged);
        GameSettings::Music().Changed.Unsubscribe(this, &SceneAudio::MusicChanged);
        subscribed_ = false;
    }
    // A button may have been destroyed before the scene's sound, hence the test of each Ref.
    for (auto& button : buttons_)
        if (button) button->onClick.Unsubscribe(this, &SceneAudio::Click);
    buttons_.clear();
}

void SceneAudio::SoundChanged(bool on) {
    if (auto* audio = Output()) audio->SetBusOn(engine::AudioBus::Effects, on);
}

void SceneAudio::MusicChanged(bool on) {
    if (auto* audio = Output()) audio->SetBusOn(engine::AudioBus::Music, on);
}

void SceneAudio::Click() { Sounds::Play(Sfx::Button, 0.8f); }

}
