#pragma once
// The run scene's small screen helpers: the level number, the coins a run has earned and the
// bar that shows how far down the road the character is.
#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "engine/tween/Tween.h"
#include "engine/ui/Graphic.h"

#include <string>
#include <vector>

namespace engine {
class SplineFollower;
class Transform;
}

/// Writes the number of the level being played (one-based) into its labels when the scene
/// starts. Made after the game flow controller, so the stored level is already the one played.
class LevelLabel : public engine::Behaviour {
public:
    std::vector<engine::Ref<engine::Text>> labels;
    std::string prefix = "LEVEL ";

protected:
    void Start() override;
};

/// Counts up, once its label is on screen, the coins earned since the scene started (blocks
/// broken plus the result's reward), and gives the coin icon a little bounce.
class RewardLabel : public engine::Behaviour {
public:
    engine::Ref<engine::Text> label;
    engine::Ref<engine::Transform> icon;
    float countDuration = 0.8f;   // seconds of game time

    /// Coins earned since the scene started.
    int Earned() const;

protected:
    void Start() override;
    void Update() override;

private:
    int startCoins_ = 0;
    bool counted_ = false;
    float shown_ = 0.0f;
    engine::Tween count_;
};

/// Fills its image as the character runs down the road.
class RoadProgressBar : public engine::Behaviour {
public:
    engine::Ref<engine::Image> fill;
    engine::Ref<engine::SplineFollower> follower;

protected:
    void Update() override;
};
