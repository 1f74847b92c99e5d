#pragma once
// The built-in player. It plays the run scene through the same touch input a player uses:
// it puts a finger down once the opening fade has ended, holds it (so the gun fires) and drags
// sideways toward what it can break in time and away from whole blocks and road enemies it
// cannot. At the finale it lines up with the nearest boss ball or crowd enemy. When a run has
// ended it lifts the finger and, if told to go on, taps the result panel's play button (the
// next level after a win, a retry after a loss), as a player would.
//
// The bot reads the scene but never the shared random generator, so a seeded run repeats.
#include "engine/core/Math.h"
#include "engine/core/Ref.h"
#include "bot/BotPlanner.h"
#include "bot/SeenPlace.h"
#include "bot/SkillProfile.h"
#include "engine/input/Input.h"
#include "engine/physics/Shots.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace engine {
class Button;
class SplineComputer;
}
namespace Quarrow::Managers {
class GameManager;
}
namespace Quarrow::Character {
class PlayerController;
class PlayerMain;
}
namespace Quarrow::Data {
class BulletHolder;
}
namespace Quarrow::Obstacle {
class BarrelHolder;
class BlockHolder;
}
namespace Quarrow::Enemy {
class EnemyHolder;
}
namespace Quarrow::Boss {
class BossHolder;
}
namespace Quarrow::EndGame::Crowd {
class CrowdHolder;
}
class RoadEnd;
class UserInput;

namespace Quarrow::App {

class Bot {
public:
    using Tuning = BotTuning;
    Tuning tuning;
    /// How well it plays (perfect unless told): its reaction, aim, finger speed and lifts.
    SkillProfile profile;
    /// Seeds the bot's own draws for a human-like profile (aim errors, finger lifts); the bot
    /// never reads the shared random generator.
    uint64_t noiseSeed = 0;

    /// Whether to tap the result panel's play button after a run (the headless runner stops
    /// taking frames before it would matter for the last run).
    std::function<bool()> goOn = [] { return true; };

    Bot();

    /// Appends the finger's events for frame `frame`: the live part of a scripted input.
    void Poll(uint64_t frame, std::vector<engine::InputEvent>& out);

    /// The sideways offset the bot is steering to, road units.
    float aim() const { return aim_; }
    bool fingerDown() const { return fingerDown_; }
    /// Bullets a second the gun fires, as the bot has counted them over the last seconds (what
    /// the muzzles' cool-downs say until it has watched for half a second).
    float firepower() const { return Firepower(); }

private:
    using MadeBullets = std::vector<engine::Shot>;

    void Reset(Quarrow::Managers::GameManager& flow);
    void WatchGun();
    void SeeContent();
    float ChooseAim();
    void GatherAhead(Situation& s, const engine::vec3& at);
    void TakeFlyingBullets(Situation& s, const engine::vec3& at);
    float ChooseFinaleAim(float x);
    float Firepower() const;
    void CountShots(int fresh);
    engine::Button* PlayButton() const;
    const Situation& Seen(const Situation& now);
    float AimError();
    bool Lifting(std::vector<engine::InputEvent>& out);
    double Draw();   // uniform in [0, 1), from the bot's own generator

    engine::Ref<Quarrow::Managers::GameManager> flow_;
    engine::Ref<Quarrow::Character::PlayerMain> player_;
    engine::Ref<Quarrow::Character::PlayerController> steering_;
    engine::Ref<UserInput> reader_;
    engine::Ref<RoadEnd> end_;
    std::vector<SeenPlace<Quarrow::Obstacle::BlockHolder>> blocks_;
    std::vector<SeenPlace<Quarrow::Enemy::EnemyHolder>> enemies_;
    std::vector<SeenPlace<Quarrow::Obstacle::BarrelHolder>> barrels_;
    engine::Ref<Quarrow::Boss::BossHolder> boss_;
    engine::Ref<Quarrow::EndGame::Crowd::CrowdHolder> crowd_;
    bool contentSeen_ = false;
    // The gun's bullets as it makes them (its template tells the bot), and those still flying.
    std::shared_ptr<MadeBullets> madeBullets_ = std::make_shared<MadeBullets>();
    MadeBullets flying_;
    // Kept from frame to frame, so that planning allocates nothing once warm.
    Situation situation_;
    LanePlanner planner_;
    float firedShots_ = 0.0f;     // bullets fired in the recent window
    float firedSeconds_ = 0.0f;   // length of that window, seconds of game time

    bool fingerDown_ = false;
    engine::vec2 finger_{0.0f};
    bool tapping_ = false;
    bool tapped_ = false;
    engine::vec2 tap_{0.0f};
    float aim_ = 0.0f;

    // A human-like profile's state: what was on screen over the last reaction time (a ring of
    // situations with their game times), the aim error held now, the next lift of the finger.
    struct Glimpse {
        double time = 0.0;
        Situation situation;
    };
    std::vector<Glimpse> seen_;
    std::vector<std::pair<double, float>> finaleSeen_;   // (time, aim) at the finale
    size_t seenNext_ = 0;
    size_t seenCount_ = 0;
    double clock_ = 0.0;          // game time of the run, seconds
    uint64_t draws_ = 0;
    float aimError_ = 0.0f;
    double aimErrorUntil_ = 0.0;
    double nextLift_ = -1.0;
    double liftEnds_ = -1.0;
};

}
