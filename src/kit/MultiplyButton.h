#pragma once
// The reward button of the older win screen. When it appears it pays the level's reward (the
// cash collected in the level plus the run controller's default reward) and shows it beside
// the multiplied reward; pressing it pays the multiplied reward on top.
#include "engine/core/Component.h"
#include "engine/core/Ref.h"

namespace engine {
class Text;
}

class MultiplyButton : public engine::Behaviour {
public:
    engine::Ref<engine::Text> levelCashText;
    engine::Ref<engine::Text> multipliedCashText;
    engine::Ref<engine::Text> multipierText;
    int levelCash = 0;
    int multipliedCash = 0;

    void AddMultipiedCash();

protected:
    void OnEnable() override;
};
