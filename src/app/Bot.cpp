#include "app/Bot.h"

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/core/Screen.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/path/SplineComputer.h"
#include "engine/path/SplineFollower.h"
#include "engine/physics/Collider.h"
#include "engine/ui/Button.h"
#include "engine/ui/Graphic.h"
#include "obstacles/BarrelHolder.h"
#include "obstacles/BlockHolder.h"
#include "obstacles/BossBulletHolder.h"
#include "obstacles/BossHolder.h"
#include "obstacles/CrowdHolder.h"
#include "obstacles/EnemyCrowdHolder.h"
#include "obstacles/EnemyHolder.h"
#include "player/BulletHolder.h"
#include "player/GunHolder.h"
#include "player/MuzzleHolder.h"
#include "player/PlayerController.h"
#include "player/PlayerMain.h"
#include "player/UserInput.h"
#include "runscene/GameManager.h"
#include "runscene/RoadEnd.h"
#include "runscene/ScreenHolder.h"
#include "scenes/RunScene.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace Quarrow::App {

using engine::InputEvent;
using engine::vec2;
using engine::vec3;
using Quarrow::Managers::GameManager;

namespace {

constexpr int kFinger = 0;

// Something on the road ahead, as the bot plans for it.
struct Obstacle {
    float x = 0.0f;        // sideways, road units
    float dz = 0.0f;       // ahead of the character, road units
    float halfWidth = 0.5f;
    float hp = 0.0f;
    float closing = 8.0f;  // units per second at which it comes nearer
};

}

void Bot::Reset(GameManager& flow) {
    flow_ = flow;
    engine::Scene& scene = flow.gameObject().scene();
    player_ = scene.FindObjectOfType<Quarrow::Character::PlayerMain>(true);
    steering_ = player_ ? player_->GetComponent<Quarrow::Character::PlayerController>() : nullptr;
    reader_ = scene.FindObjectOfType<UserInput>(true);
    end_ = scene.FindObjectOfType<RoadEnd>(true);
    blocks_.clear();
    enemies_.clear();
    barrels_.clear();
    boss_ = nullptr;
    crowd_ = nullptr;
    contentSeen_ = false;
    fingerDown_ = false;
    tapping_ = false;
    tapped_ = false;
    aim_ = 0.0f;
}

void Bot::Poll(uint64_t, std::vector<InputEvent>& out) {
    GameManager* flow = GameManager::instance.get();
    if (!flow) {
        // Not in a run scene (the upgrade scene, or between scenes): lift whatever is down.
        if (fingerDown_) out.push_back(InputEvent::Up(kFinger, finger_));
        fingerDown_ = false;
        return;
    }
    if (flow_.get() != flow) Reset(*flow);

    if (!flow->gameEnded()) {
        if (!fingerDown_) {
            // Touches count only once the fade has switched the reader on.
            if (!reader_ || !reader_->gameObject().activeInHierarchy()) return;
            if (!contentSeen_) {
                engine::Scene& scene = flow->gameObject().scene();
                for (auto* b : scene.FindObjectsOfType<Quarrow::Obstacle::BlockHolder>()) blocks_.emplace_back(b);
                for (auto* e : scene.FindObjectsOfType<Quarrow::Enemy::EnemyHolder>()) enemies_.emplace_back(e);
                for (auto* b : scene.FindObjectsOfType<Quarrow::Obstacle::BarrelHolder>()) barrels_.emplace_back(b);
                boss_ = scene.FindObjectOfType<Quarrow::Boss::BossHolder>();
                crowd_ = scene.FindObjectOfType<Quarrow::EndGame::Crowd::CrowdHolder>();
                contentSeen_ = true;
            }
            finger_ = vec2(float(engine::Screen::width()) * 0.5f, float(engine::Screen::height()) * 0.3f);
            out.push_back(InputEvent::Down(kFinger, finger_));
            fingerDown_ = true;
            return;
        }
        aim_ = ChooseAim();
        if (!steering_) return;
        // Where the finger must be for the steering to aim at `aim_`: the steering measures the
        // finger from where it was re-centred, which is where it is now less its distance.
        const float perPixel = steering_->horizontalSpeed * engine::Time::fixedDeltaTime();
        if (perPixel <= 0.0f) return;
        const float centre = finger_.x - UserInput::MoveHorizontalDelta();
        const float wanted = centre + (aim_ - steering_->playerCenterHorizontal.x) / perPixel;
        const float x = std::clamp(wanted, 1.0f, float(engine::Screen::width()) - 1.0f);
        if (std::fabs(x - finger_.x) >= 0.5f) {
            finger_.x = x;
            out.push_back(InputEvent::Move(kFinger, finger_));
        }
        return;
    }

    // The run is over.
    if (fingerDown_) {
        out.push_back(InputEvent::Up(kFinger, finger_));
        fingerDown_ = false;
        return;
    }
    if (tapping_) {
        out.push_back(InputEvent::Up(kFinger, tap_));
        tapping_ = false;
        tapped_ = true;
        return;
    }
    if (tapped_ || (goOn && !goOn())) return;
    if (engine::Button* button = PlayButton()) {
        const engine::Rect r = button->graphic()->screenRect();
        tap_ = vec2(r.x + r.width * 0.5f, r.y + r.height * 0.5f);
        out.push_back(InputEvent::Down(kFinger, tap_));
        tapping_ = true;
    }
}

engine::Button* Bot::PlayButton() const {
    if (!flow_) return nullptr;
    engine::Scene& scene = flow_->gameObject().scene();
    for (ScreenHolder* holder : scene.FindObjectsOfType<ScreenHolder>()) {
        if (holder->myScreen != ScreenType::win && holder->myScreen != ScreenType::lose) continue;
        if (!holder->isShown()) continue;
        const char* name = holder->myScreen == ScreenType::win ? Quarrow::Scenes::kNextButtonName : Quarrow::Scenes::kRetryButtonName;
        for (engine::Button* button : holder->GetComponentsInChildren<engine::Button>())
            if (button->gameObject().name == name && button->IsInteractable() && button->graphic()) return button;
    }
    return nullptr;
}

float Bot::Firepower() const {
    // Shots a second from every muzzle that may fire; a muzzle fires at most every other frame.
    if (!player_ || !player_->gunHolder) return 0.0f;
    const float fastest = 2.0f / 60.0f;
    float shots = 0.0f;
    for (const auto& muzzle : player_->gunHolder->muzzles)
        if (muzzle && muzzle->canShoot) shots += 1.0f / std::max(muzzle->cd, fastest);
    return shots;
}

float Bot::ChooseAim() {
    if (!player_ || !steering_) return 0.0f;
    const float x = player_->GetOffset().x;
    const vec3 at = player_->transform().position();
    const float lo = std::min(steering_->borders[0], steering_->borders[1]) + tuning.borderMargin;
    const float hi = std::max(steering_->borders[0], steering_->borders[1]) - tuning.borderMargin;
    const auto* follower = player_->splineFollower.get();
    const float runSpeed = follower && follower->followSpeed > 0.0f ? follower->followSpeed : tuning.runSpeed;

    const bool finale = (end_ && end_->reached()) || (follower && follower->GetPercent() >= 0.999);
    if (finale) return std::clamp(ChooseFinaleAim(x), lo, hi);

    std::vector<Obstacle> ahead;
    for (const auto& block : blocks_) {
        if (!block || block->broken() || block->GetHp() <= 0) continue;
        const vec3 p = block->transform().position();
        const float dz = p.z - at.z;
        if (dz < -(tuning.blockHalfWidth + 0.4f) || dz > tuning.lookAhead) continue;
        ahead.push_back({p.x, dz, tuning.blockHalfWidth, float(block->GetHp()), runSpeed});
    }
    for (const auto& enemy : enemies_) {
        if (!enemy || enemy->GetHp() <= 0) continue;
        const vec3 p = enemy->transform().position();
        const float dz = p.z - at.z;
        if (dz < -1.0f || dz > tuning.lookAhead) continue;
        const float closing = runSpeed + (enemy->inRange ? float(enemy->GetData().moveSpeed) : 0.0f);
        ahead.push_back({p.x, dz, tuning.enemyHalfWidth, float(enemy->GetHp()), closing});
    }
    std::sort(ahead.begin(), ahead.end(), [](const Obstacle& a, const Obstacle& b) { return a.dz < b.dz; });

    // Bullets already flying will land: each counts against the first thing in its way.
    if (!ahead.empty()) {
        for (auto* bullet : flow_->gameObject().scene().FindObjectsOfType<Quarrow::Data::BulletHolder>()) {
            if (bullet->gameObject().destroyRequested()) continue;
            const vec3 b = bullet->transform().position();
            const vec3 v = -bullet->moveDirection;
            if (v.z <= 1e-3f) continue;
            for (Obstacle& o : ahead) {
                const float along = o.dz + at.z - b.z;
                if (along < -o.halfWidth) continue;
                if (along > tuning.bulletSpeed * 1.0f) break;  // it ends before it gets there
                const float side = b.x + v.x * (std::max(0.0f, along) / v.z);
                if (std::fabs(side - o.x) < o.halfWidth) {
                    o.hp -= float(std::max(bullet->myDamage, 1)) * tuning.hitShare;
                    break;
                }
            }
        }
    }

    const float dps = Firepower() * tuning.hitShare;
    // A bullet fired at something `d` ahead meets it once the gap has shrunk by the share of
    // the way the character (and what comes at it) covers meanwhile.
    auto arrival = [&](const Obstacle& o) {
        const float theirs = o.closing - runSpeed;  // what the obstacle itself runs
        return std::max(0.05f, 1.0f - o.closing / (tuning.bulletSpeed + theirs));
    };
    // While the character slides across, it passes what stands this near.
    const float sweep = runSpeed * tuning.slideTime;
    const float wallCost = 1000.0f;

    float best = x, bestCost = 1e30f;
    const int steps = int(std::floor((hi - lo) / tuning.laneStep + 0.5f));
    for (int i = 0; i <= steps; ++i) {
        const float c = lo + float(i) * (hi - lo) / float(std::max(steps, 1));
        // Moving costs a little, changing its mind more.
        float cost = 0.4f * std::fabs(c - x) + 1.0f * std::fabs(c - aim_);
        float hpOnTheWay = 0.0f;
        for (const Obstacle& o : ahead) {
            const float reach = o.halfWidth + tuning.bodyHalfWidth + tuning.safety;
            const float contactGap = o.halfWidth + tuning.bodyHalfWidth;
            const float side = std::fabs(c - o.x);
            const float near = std::max(0.0f, o.dz) / tuning.lookAhead;
            if (side >= reach) {
                // Sliding over to `c` crosses whatever stands between here and there.
                const bool crossed = o.x > std::min(x, c) - reach && o.x < std::max(x, c) + reach;
                if (crossed && o.dz < sweep + contactGap && o.hp > 0.0f) {
                    cost += wallCost * (2.0f - near);
                    break;
                }
                continue;
            }
            if (o.hp <= 0.0f) continue;  // what is in the air breaks it
            hpOnTheWay += o.hp;
            // Bullets leave from the character's middle: a block it only brushes is barely hit.
            const bool aimed = side < o.halfWidth * 0.75f;
            const float lastShot = contactGap / arrival(o);  // fired any nearer, a bullet comes too late
            const float firstShot = std::min(o.dz, tuning.bulletRange);
            const float capacity = dps * std::max(0.0f, (firstShot - lastShot) / o.closing);
            const float load = capacity > 0.0f ? hpOnTheWay / capacity : 1e9f;
            if (!aimed || load > 0.9f) {
                // A wall: the nearer, the worse; nothing behind it matters.
                cost += wallCost * (2.0f - near);
                break;
            }
            cost += 3.0f * load - 0.3f;  // something to break on the way, the more slack the better
        }
        for (const auto& barrel : barrels_) {
            if (!barrel || barrel->exploded()) continue;
            const vec3 p = barrel->transform().position();
            const float dz = p.z - at.z;
            if (dz > 0.0f && dz < tuning.lookAhead && std::fabs(c - p.x) < 0.4f) cost -= 1.0f;
        }
        if (cost < bestCost) {
            bestCost = cost;
            best = c;
        }
    }
    return best;
}

float Bot::ChooseFinaleAim(float x) {
    const vec3 at = player_->transform().position();
    if (boss_) {
        // The nearest ball coming down a lane the character stands in or could meet.
        float nearest = 1e30f, aim = boss_->transform().position().x;
        for (const auto& ball : boss_->bullets) {
            if (!ball || ball->speed <= 0.0f) continue;
            const vec3 p = ball->transform().position();
            const float dz = p.z - at.z;
            if (dz < -0.5f || std::fabs(p.x - x) > 2.2f) continue;
            if (dz < nearest) {
                nearest = dz;
                aim = p.x;
            }
        }
        return aim;
    }
    if (crowd_) {
        float nearest = 1e30f, aim = x;
        for (const auto& enemy : crowd_->spawnedList) {
            if (!enemy || !enemy->boxCollider || !enemy->boxCollider->enabled()) continue;
            const vec3 p = enemy->transform().position();
            const float d = glm::length(vec2(p.x - at.x, p.z - at.z));
            if (d < nearest) {
                nearest = d;
                aim = p.x;
            }
        }
        return aim;
    }
    return 0.0f;
}

}
