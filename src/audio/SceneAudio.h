#pragma once
// A scene's sound: it starts the scene's music loop, keeps the mixer's effects and music
// switched as the player's settings say, and clicks for every button of the scene.
#include "audio/GameSounds.h"
#include "engine/core/Component.h"
#include "engine/core/Ref.h"

#include <vector>

namespace engine {
class Button;
}

namespace Quarrow::Audio {

class SceneAudio : public engine::Behaviour {
public:
    Tune tune = Tune::Run;

protected:
    void Start() override;
    void OnDisable() override;

private:
    void SoundChanged(bool on);
    void MusicChanged(bool on);
    void Click();

    std::vector<engine::Ref<engine::Button>> buttons_;
    bool subscribed_ = false;
};

}
