#pragma once
// The black cover over the run scene as it loads. It fades out in one second and then starts
// the scene's interaction: the start hint, the steering and the touch reader.
#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "engine/routine/Routine.h"
#include "engine/ui/Graphic.h"

class CanvasManager;
class UserInput;
namespace Quarrow::Character {
class PlayerController;
}

class FadeScreen : public engine::Behaviour {
public:
    engine::Ref<CanvasManager> _canvasManager;
    /// The touch reader; its object is inactive until the fade has ended.
    engine::Ref<UserInput> _userInput;
    /// The character's steering; disabled until the fade has ended.
    engine::Ref<Quarrow::Character::PlayerController> _playerController;
    /// The cover on the fade's own object, found when the fade starts.
    engine::Ref<engine::Image> _image;

    static constexpr float kFadeDuration = 1.0f;  // seconds of game time

protected:
    void Start() override;

private:
    engine::Routine Fade();
    void FadeEnded();
};
