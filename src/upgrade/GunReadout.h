#pragma once
// The upgrade screen's gun card: the main row's rate as it stands on the grid, and for a moment
// after each merge or move into the main row what it added ("+2 shots/s").
#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "engine/tween/Tween.h"

namespace engine {
class Text;
}

namespace Quarrow::MetaUpgrade {

class GridManager;

class GunReadout : public engine::Behaviour {
public:
    engine::Ref<GridManager> grid;
    engine::Ref<engine::Text> rateText;
    engine::Ref<engine::Text> changeText;
    float changeSeconds = 1.6f;   // how long a change stays, seconds of game time

    /// The rate the grid's main row gives now.
    int Rate() const;
    int shownRate() const { return shown_; }

protected:
    void Update() override;

private:
    int shown_ = -1;
    engine::Tween fade_;
};

}
