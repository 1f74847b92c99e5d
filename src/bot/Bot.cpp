#include "bot/Bot.h"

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
#include "scenes/ObstacleTemplates.h"
#include "scenes/PlayerTemplates.h"
#include "scenes/RunScene.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

namespace Quarrow::App {

using engine::InputEvent;
using engine::vec2;
using engine::vec3;
using Quarrow::Managers::GameManager;
using Quarrow::Scenes::ObstacleTuning;
using Quarrow::Scenes::PlayerTuning;

namespace {

constexpr int kFinger = 0;

uint64_t SplitMix(uint64_t x) {
    x += 0x9e3779b97f4a7c15ull;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
    return x ^ (x >> 31);
}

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
    madeBullets_->clear();
    flying_.clear();
    firedShots_ = 0.0f;
    firedSeconds_ = 0.0f;
    fingerDown_ = false;
    tapping_ = false;
    tapped_ = false;
    aim_ = 0.0f;
    seenNext_ = 0;
    seenCount_ = 0;
    finaleSeen_.clear();
    clock_ = 0.0;
    aimError_ = 0.0f;
    aimErrorUntil_ = 0.0;
    nextLift_ = -1.0;
    liftEnds_ = -1.0;
    if (profile.reactionDelay > 0.0f) {
        // Room for every frame of one reaction time, and a few more.
        const size_t frames = size_t(std::ceil(profile.reactionDelay / engine::Time::fixedDeltaTime() * 1.5f)) + 4;
        if (seen_.size() < frames) seen_.resize(frames);
        for (Glimpse& g : seen_) {
            g.situation.ahead.reserve(128);
            g.situation.barrels.reserve(32);
        }
    }
    WatchGun();
}

void Bot::WatchGun() {
    // The gun's kind of bullet tells the bot of every bullet it fires, so the bot knows what is
    // flying and how fast the gun really fires without searching for bullets.
    if (!player_ || !player_->gunHolder) return;
    const auto& bullet = player_->gunHolder->bulletTemplate;
    if (!bullet) return;
    std::weak_ptr<MadeBullets> sink = madeBullets_;
    bullet->fired = [sink](engine::Shot shot) {
        if (auto list = sink.lock()) list->push_back(shot);
    };
}

void Bot::SeeContent() {
    engine::Scene& scene = flow_->gameObject().scene();
    for (auto* b : scene.FindObjectsOfType<Quarrow::Obstacle::BlockHolder>()) blocks_.emplace_back(b);
    for (auto* e : scene.FindObjectsOfType<Quarrow::Enemy::EnemyHolder>()) enemies_.emplace_back(e);
    for (auto* b : scene.FindObjectsOfType<Quarrow::Obstacle::BarrelHolder>()) barrels_.emplace_back(b);
    boss_ = scene.FindObjectOfType<Quarrow::Boss::BossHolder>();
    crowd_ = scene.FindObjectOfType<Quarrow::EndGame::Crowd::CrowdHolder>();
    contentSeen_ = true;
}

Bot::Bot() {
    // Room for a crowded stretch of road and a full volley, set aside once: a run then plans and
    // counts its shots without growing these lists.
    situation_.ahead.reserve(128);
    situation_.barrels.reserve(32);
    madeBullets_->reserve(256);
    flying_.reserve(512);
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
        if (fingerDown_ || liftEnds_ >= 0.0) clock_ += engine::Time::deltaTime();
        if (Lifting(out)) return;
        if (!fingerDown_) {
            // Touches count only once the fade has switched the reader on.
            if (!reader_ || !reader_->gameObject().activeInHierarchy()) return;
            if (!contentSeen_) SeeContent();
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
        const float wanted = centre + (aim_ + AimError() - steering_->playerCenterHorizontal.x) / perPixel;
        float x = std::clamp(wanted, 1.0f, float(engine::Screen::width()) - 1.0f);
        if (profile.fingerSpeed > 0.0f) {
            const float step = profile.fingerSpeed * float(engine::Screen::width()) * engine::Time::deltaTime();
            x = std::clamp(x, finger_.x - step, finger_.x + step);
        }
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
            // A muzzle fires several shots in a frame when its cool-down is shorter than the
            // frame; one with no cool-down fires once a frame.
            if (muzzle && muzzle->canShoot) shots += muzzle->cd > 0.0f ? 1.0f / muzzle->cd : 60.0f;
    }
    // What the gun really fires, once the bot has watched it for a while, wins.
    return firedSeconds_ >= 0.5f ? firedShots_ / firedSeconds_ : shots;
}

void Bot::CountShots(int fresh) {
    // A sliding window of about two seconds of fire.
    const float dt = engine::Time::deltaTime();
    const float keep = std::max(0.0f, 1.0f - dt / 2.0f);
    firedShots_ = firedShots_ * keep + float(fresh);
    firedSeconds_ = firedSeconds_ * keep + dt;
}

float Bot::ChooseAim() {
    if (!player_ || !steering_) return 0.0f;
    Situation& s = situation_;
    s.ahead.clear();
    s.barrels.clear();
    s.x = player_->GetOffset().x;
    s.aim = aim_;
    s.lo = std::min(steering_->borders[0], steering_->borders[1]) + tuning.borderMargin;
    s.hi = std::max(steering_->borders[0], steering_->borders[1]) - tuning.borderMargin;
    const auto* follower = player_->splineFollower.get();
    s.runSpeed = follower && follower->followSpeed > 0.0f ? follower->followSpeed : PlayerTuning::kFollowSpeed;
    // The game's own sizes and speeds: retuning the game retunes the bot.
    using Quarrow::Data::BulletHolder;
    s.bulletSpeed = PlayerTuning::kBulletSpeed;
    s.bulletRange = s.bulletSpeed * (BulletHolder::kMinLifetime + tuning.lifeShare * (BulletHolder::kMaxLifetime - BulletHolder::kMinLifetime));
    s.bodyHalfWidth = PlayerTuning::kBodySize.x * 0.5f + tuning.bodyMargin;
    s.bodyHalfDepth = PlayerTuning::kBodySize.z * 0.5f + tuning.bodyMargin;
    s.blockHalfWidth = ObstacleTuning::kBlockSize * 0.5f;

    const bool finale = (end_ && end_->reached()) || (follower && follower->GetPercent() >= 0.999);
    if (finale) {
        // The lane plan is over, and with it the count of what the gun fires.
        madeBullets_->clear();
        flying_.clear();
        const float now = std::clamp(ChooseFinaleAim(s.x), s.lo, s.hi);
        if (profile.reactionDelay <= 0.0f) return now;
        // The finale's balls and runners, too, are seen a reaction time late.
        finaleSeen_.push_back({clock_, now});
        while (finaleSeen_.size() > 1 && finaleSeen_[1].first <= clock_ - profile.reactionDelay)
            finaleSeen_.erase(finaleSeen_.begin());
        return finaleSeen_.front().first <= clock_ - profile.reactionDelay ? finaleSeen_.front().second : aim_;
    }

    const vec3 at = player_->transform().position();
    GatherAhead(s, at);
    TakeFlyingBullets(s, at);
    s.dps = Firepower() * tuning.hitShare;
    if (profile.reactionDelay <= 0.0f) return planner_.Choose(s, tuning);
    return planner_.Choose(Seen(s), tuning);
}

const Situation& Bot::Seen(const Situation& now) {
    // Keep this frame's view, then plan with the newest view that is a reaction time old; until
    // the run is that old, with the oldest there is.
    Glimpse& slot = seen_[seenNext_];
    slot.time = clock_;
    slot.situation = now;
    seenNext_ = (seenNext_ + 1) % seen_.size();
    seenCount_ = std::min(seenCount_ + 1, seen_.size());
    const size_t oldest = (seenNext_ + seen_.size() - seenCount_) % seen_.size();
    size_t pick = oldest;
    for (size_t k = 0; k < seenCount_; ++k) {
        const size_t i = (oldest + k) % seen_.size();
        if (seen_[i].time > clock_ - double(profile.reactionDelay) + 1e-9) break;
        pick = i;
    }
    Situation& old = seen_[pick].situation;
    old.aim = aim_;   // where its own thumb is going it knows without looking
    return old;
}

double Bot::Draw() { return double(SplitMix(noiseSeed * 0x100000001b3ull + draws_++) >> 11) * 0x1.0p-53; }

float Bot::AimError() {
    if (profile.aimNoise <= 0.0f) return 0.0f;
    if (clock_ >= aimErrorUntil_) {
        // A normal error (Box-Muller), held while the thumb rests.
        const double u = std::max(Draw(), 1e-12), v = Draw();
        aimError_ = profile.aimNoise * float(std::sqrt(-2.0 * std::log(u)) * std::cos(6.283185307179586 * v));
        aimErrorUntil_ = clock_ + profile.aimHold;
    }
    return aimError_;
}

bool Bot::Lifting(std::vector<InputEvent>& out) {
    if (profile.liftEvery <= 0.0f || profile.liftSeconds <= 0.0f) return false;
    auto nextGap = [&] { return double(profile.liftEvery) * (0.5 + Draw()); };
    if (liftEnds_ >= 0.0) {
        if (clock_ < liftEnds_) return true;
        // Back on the glass where it came off.
        liftEnds_ = -1.0;
        nextLift_ = clock_ + nextGap();
        out.push_back(InputEvent::Down(kFinger, finger_));
        fingerDown_ = true;
        return true;
    }
    if (!fingerDown_) return false;
    if (nextLift_ < 0.0) nextLift_ = clock_ + nextGap();
    if (clock_ < nextLift_) return false;
    out.push_back(InputEvent::Up(kFinger, finger_));
    fingerDown_ = false;
    liftEnds_ = clock_ + profile.liftSeconds;
    return true;
}

void Bot::GatherAhead(Situation& s, const vec3& at) {
    const float enemyHalfWidth = ObstacleTuning::kEnemyBodySize.x * ObstacleTuning::kEnemyScale * 0.5f + tuning.enemyMargin;
    // A block that is broken, or that the character is past, stays so (blocks stand still and
    // the character only runs on): it leaves the list for good, which keeps its order.
    const float lookAhead = profile.readAhead > 0.0f ? std::min(profile.readAhead, tuning.lookAhead) : tuning.lookAhead;
    size_t kept = 0;
    for (size_t i = 0; i < blocks_.size(); ++i) {
        auto& block = blocks_[i];
        if (!block || block->broken() || block->GetHp() <= 0) continue;
        const vec3 p = block.position();
        const float dz = p.z - at.z;
        if (dz < -(s.blockHalfWidth + tuning.passedBlock)) continue;
        if (kept != i) blocks_[kept] = std::move(blocks_[i]);
        ++kept;
        if (dz > lookAhead) continue;
        s.ahead.push_back({p.x, dz, s.blockHalfWidth, float(blocks_[kept - 1]->GetHp()), s.runSpeed});
    }
    blocks_.erase(blocks_.begin() + std::ptrdiff_t(kept), blocks_.end());
    for (auto& enemy : enemies_) {
        if (!enemy || enemy->GetHp() <= 0) continue;
        const vec3 p = enemy.position();
        const float dz = p.z - at.z;
        if (dz < -1.0f || dz > lookAhead) continue;
        const float closing = s.runSpeed + (enemy->inRange ? float(enemy->GetData().moveSpeed) : 0.0f);
        s.ahead.push_back({p.x, dz, enemyHalfWidth, float(enemy->GetHp()), closing});
    }
    std::sort(s.ahead.begin(), s.ahead.end(), [](const Obstacle& a, const Obstacle& b) { return a.dz < b.dz; });
    for (auto& barrel : barrels_) {
        if (!barrel || barrel->exploded()) continue;
        const vec3 p = barrel.position();
        s.barrels.push_back({p.x, p.z - at.z});
    }
}

void Bot::TakeFlyingBullets(Situation& s, const vec3& at) {
    // The bullets made since the last frame join those flying; spent ones drop out.
    const int fresh = int(madeBullets_->size());
    for (auto& bullet : *madeBullets_) flying_.push_back(std::move(bullet));
    madeBullets_->clear();
    const engine::ShotPool& pool = engine::ShotPool::Active();
    std::erase_if(flying_, [&](engine::Shot b) { return !pool.Alive(b); });
    CountShots(fresh);
    if (s.ahead.empty()) return;

    // Bullets already flying will land: each counts against the first thing in its way.
    const float reach = s.bulletSpeed * std::min(tuning.bulletReach, Quarrow::Data::BulletHolder::kMaxLifetime);
    using Quarrow::Data::BulletHolder;
    for (const engine::Shot bullet : flying_) {
        if (!pool.Flying(bullet)) continue;
        const vec3 b = pool.position(bullet);
        const vec3 v = -BulletHolder::MoveDirection(pool, bullet);
        if (v.z <= 1e-3f) continue;
        for (Obstacle& o : s.ahead) {
            const float along = o.dz + at.z - b.z;
            if (along < -o.halfWidth) continue;
            if (along > reach) break;  // it ends before it gets there
            const float side = b.x + v.x * (std::max(0.0f, along) / v.z);
            if (std::fabs(side - o.x) < o.halfWidth) {
                o.hp -= float(std::max(BulletHolder::DamageOf(pool, bullet), 1)) * tuning.hitShare;
                break;
            }
        }
    }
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
