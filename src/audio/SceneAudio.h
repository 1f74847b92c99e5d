#pragma once
// A scene's sound: it starts the scene's music loop, keeps the mixer's effects and music
// switched as the player's settings say, and clicks for every button of the scene.
#include "audio/GameSounds.h"
#include "engine/core/Component.h"

namespace Quarrow::Audio {

class SceneAudio : public engine::Behaviour {
public:
    Tune tune = Tune::Run;

protected:
    void OnEnable() override;
    void Start() override;

private:
    void ListenToButtons();
    void SoundChanged(bool on);
    void MusicChanged(bool on);
    void Click();
};

}
