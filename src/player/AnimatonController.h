#pragma once
// Drives a figure's animation state machine through named parameters. On the runner
// character it listens to the touch reader, the character's own signals and the end of the
// road; road and crowd enemies carry it too and call its operations directly.
#include "engine/core/Component.h"
#include "engine/core/Ref.h"

#include <string_view>

namespace engine {
class Animator;
}

namespace Quarrow::Character {

class PlayerMain;

class AnimatonController : public engine::Behaviour {
public:
    /// The state machine of the figure's model.
    engine::Ref<engine::Animator> _animator;

    // Parameter names: triggers ...
    static constexpr std::string_view RUN = "RUN";
    static constexpr std::string_view IDLE = "IDLE";
    static constexpr std::string_view DANCE = "DANCE";
    // ... and flags.
    static constexpr std::string_view LEFT = "LEFT";
    static constexpr std::string_view RIGHT = "RIGHT";
    static constexpr std::string_view STAY = "STAY";

    void StartRun();
    void Idle();
    /// Does nothing on a figure without a state machine.
    void Dance();
    void MoveLeft();
    void MoveRight();
    void Stay();

protected:
    void Awake() override;
    void OnEnable() override;
    void Start() override;

private:
    engine::Ref<PlayerMain> player_;   // the character this controller listens to, if any
};

}
