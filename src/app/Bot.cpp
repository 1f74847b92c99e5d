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
    newestBullet_ = 0;
    firedShots_ = 0.0f;
    firedSeconds_ = 0.0f;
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
    // What the muzzles say: shots a second from every muzzle that may fire.
    float shots = 0.0f;
    if (player_ && player_->gunHolder) {
        for (const auto& muzzle : player_->gunHolder->muzzles)
            if (muzzle && muzzle->canShoot) shots += 1.0f / std::max(muzzle->cd, 1.0f / 60.0f);
    }
    // What the gun really fires, once the bot has watched it for a while, wins.
    return firedSeconds_ >= 0.5f ? firedShots_ / firedSeconds_ : shots;
}

void Bot::CountShots(const std::vector<Quarrow::Data::BulletHolder*>& bullets) {
    uint64_t newest = newestBullet_;
    int fresh = 0;
    for (auto* bullet : bullets) {
        const uint64_t id = bullet->GetInstanceID();
        if (id > newestBullet_) ++fresh;
        newest = std::max(newest, id);
    }
    newestBullet_ = newest;
    if (!fingerDown_) return;
    // A sliding window of about two seconds of fire.
    const float dt = engine::Time::deltaTime();
    const float keep = std::max(0.0f, 1.0f - dt / 2.0f);
    firedShots_ = firedShots_ * keep + float(fresh);
    firedSeconds_ = firedSeconds_ * keep + dt;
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
    const auto bullets = flow_->gameObject().scene().FindObjectsOfType<Quarrow::Data::BulletHolder>();
    CountShots(bullets);
    if (!ahead.empty()) {
        for (auto* bullet : bullets) {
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
    const float slide = runSpeed * tuning.slideTime;             // road covered while sliding across
    const float clear = tuning.blockHalfWidth + tuning.bodyHalfDepth;  // a row is behind past this

    // What stands ahead, in rows across the road, nearest first; a few rows are enough.
    struct Row {
        float dz = 0.0f;
        std::vector<Obstacle> items;
    };
    std::vector<Row> rows;
    for (const Obstacle& o : ahead) {
        if (rows.empty() || o.dz - rows.back().dz > 1.2f) {
            if (rows.size() == size_t(tuning.plannedRows)) break;
            rows.push_back({o.dz, {}});
        }
        rows.back().items.push_back(o);
    }

    // How much of its capacity a lane needs to get through a row; "wall" when it cannot.
    struct Load {
        bool wall = false;
        float share = 0.0f;  // hit points in the way over what the gun can take off in time
        float hp = 0.0f;     // hit points in the way
    };
    auto rowLoad = [&](const Row& row, float c, float firstShot, float spent) {
        Load load;
        float closing = runSpeed, contactGap = 0.0f, k = 1.0f;
        for (const Obstacle& o : row.items) {
            const float side = std::fabs(c - o.x);
            if (side >= o.halfWidth + tuning.bodyHalfWidth + tuning.safety || o.hp <= 0.0f) continue;
            // Bullets leave from the character's middle: what it only brushes is barely hit.
            if (side >= o.halfWidth * 0.75f || o.dz <= o.halfWidth + tuning.bodyHalfWidth) {
                load.wall = true;
                return load;
            }
            load.hp += o.hp;
            closing = std::max(closing, o.closing);
            contactGap = std::max(contactGap, o.halfWidth + tuning.bodyHalfWidth);
            k = std::min(k, arrival(o));
        }
        if (load.hp <= 0.0f) return load;
        const float lastShot = contactGap / k;  // fired any nearer, a bullet comes too late
        const float capacity = dps * std::max(0.0f, (std::min(firstShot, tuning.bulletRange) - lastShot) / closing) - spent;
        load.share = capacity > 0.0f ? load.hp / capacity : 1e9f;
        load.wall = load.share > 0.9f;
        return load;
    };
    // Whether sliding from `a` to `b` while `row` is this near runs into it.
    auto crosses = [&](const Row& row, float a, float b, float nearness) {
        if (std::fabs(a - b) < 0.05f || nearness >= slide + clear) return false;
        for (const Obstacle& o : row.items) {
            const float reach = o.halfWidth + tuning.bodyHalfWidth + tuning.safety;
            if (o.hp > 0.0f && o.x > std::min(a, b) - reach && o.x < std::max(a, b) + reach) return true;
        }
        return false;
    };

    std::vector<float> lanes;
    const int steps = std::max(1, int(std::floor((hi - lo) / tuning.laneStep + 0.5f)));
    for (int i = 0; i <= steps; ++i) lanes.push_back(lo + float(i) * (hi - lo) / float(steps));
    const size_t n = lanes.size();

    // The cheapest way through the rows, lane by lane: walls cost most, the nearer the more;
    // a lane that needs most of the gun's capacity costs more than one with slack; moving
    // costs a little, changing its mind more.
    const float wallCost = 1000.0f;
    std::vector<float> cost(n), next(n);
    std::vector<float> spentHp(n), nextSpent(n);
    std::vector<std::vector<size_t>> from(rows.size(), std::vector<size_t>(n, 0));
    for (size_t j = 0; j < n; ++j) {
        const float c = lanes[j];
        float total = 0.4f * std::fabs(c - x) + 1.0f * std::fabs(c - aim_);
        for (const auto& barrel : barrels_) {
            if (!barrel || barrel->exploded()) continue;
            const vec3 p = barrel->transform().position();
            const float dz = p.z - at.z;
            const float before = rows.empty() ? tuning.lookAhead : rows.front().dz;
            if (dz > 0.0f && dz < std::min(before, tuning.bulletRange) && std::fabs(c - p.x) < 0.4f) total -= 1.0f;
        }
        if (!rows.empty()) {
            const bool moving = std::fabs(c - x) >= 0.05f;
            if (crosses(rows[0], x, c, rows[0].dz)) {
                total += wallCost * float(rows.size() + 1);
            } else {
                const Load load = rowLoad(rows[0], c, rows[0].dz - (moving ? slide : 0.0f), 0.0f);
                total += load.wall ? wallCost * float(rows.size() + 1) : 3.0f * load.share - (load.hp > 0.0f ? 0.3f : 0.0f);
                spentHp[j] = load.hp;
            }
        }
        cost[j] = total;
    }
    for (size_t r = 1; r < rows.size(); ++r) {
        const float gap = rows[r].dz - rows[r - 1].dz;
        const float weight = wallCost * float(rows.size() + 1 - r);
        for (size_t j = 0; j < n; ++j) {
            const float c = lanes[j];
            float bestHere = 1e30f;
            for (size_t i = 0; i < n; ++i) {
                const float p = lanes[i];
                const bool moving = std::fabs(c - p) >= 0.05f;
                // A new lane can be taken only once the row before is behind.
                const float nearness = gap - clear;
                float step = cost[i] + 0.2f * std::fabs(c - p);
                float spent = 0.0f;
                if (moving && crosses(rows[r], p, c, nearness)) {
                    step += weight;
                } else {
                    const float firstShot = moving ? nearness - slide : rows[r].dz;
                    const Load load = rowLoad(rows[r], c, firstShot, moving ? 0.0f : spentHp[i]);
                    step += load.wall ? weight : 3.0f * load.share - (load.hp > 0.0f ? 0.3f : 0.0f);
                    spent = load.hp + (moving ? 0.0f : spentHp[i]);
                }
                if (step < bestHere) {
                    bestHere = step;
                    from[r][j] = i;
                    nextSpent[j] = spent;
                }
            }
            next[j] = bestHere;
        }
        cost.swap(next);
        spentHp.swap(nextSpent);
    }
    size_t end = 0;
    for (size_t j = 1; j < n; ++j)
        if (cost[j] < cost[end]) end = j;
    for (size_t r = rows.size(); r-- > 1;) end = from[r][end];
    const float best = lanes[end];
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
