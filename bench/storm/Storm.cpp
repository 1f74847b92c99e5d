// The bullet storm, played on our engine as game code would play it: a gun of five muzzles
// fires shots into the physics world's pool every frame down a road of 200 boxes (and, in the
// crowd variant, 100 boxes that chase the player); each bullet flies for 60 moves or until it
// meets a target. 3600 frames of 1/60 s through the headless driver, 50 physics steps a
// second. Prints one line in the same shape as the Godot run of the same scenario, plus the
// heap allocations per frame counted by this program's own operator new.
//
//   bench_storm [storm|crowd] [--bullets-see-bullets]
#include "bench/support/AllocationCounter.h"
#include "engine/core/Application.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Prefab.h"
#include "engine/core/Time.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "engine/physics/Rigidbody.h"
#include "engine/physics/Shots.h"
#include "engine/platform/Drivers.h"

#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>


// ---------------------------------------------------------------- the scenario

namespace storm {

using namespace engine;

// Every run sees the same 3600 simulated frames, which at 1/60 s each is one minute of play.
constexpr int kFrames = 3600;
constexpr int kWarmFrames = 120;        // allocations are counted after these (pools are full)
constexpr int kBulletLayer = 8;
constexpr int kTargetLayer = 9;
constexpr float kBulletSpeed = 15.0f;   // units per second
constexpr float kBulletRadius = 0.075f;
// At 60 frames a second, 60 moves of 0.25 units each carry a bullet 15 units in one second.
constexpr int kBulletMoves = 60;        // it goes after its 60th move
constexpr float kPlayerSpeed = 8.0f;
constexpr float kEnemySpeed = 4.0f;
// Shorter than a frame (0.0156 s against 0.0167 s), so a muzzle has always cooled down by the next
// frame: five bullets a frame, 18000 over the run.
constexpr float kCooldown = 1.0f / 64.0f;

struct Tally {
    int bullets = 0, peakLive = 0;
    int blockHits = 0, enemyHits = 0;
    long bulletPairsEntered = 0;  // bullets that see bullets: each pair's enter, counted once
    int physicsTicks = 0;
    bool fixedDelta = true;
};
Tally g_tally;

// Being hit only counts: a target is not removed here, so the number of targets stays the same
// through the run.
class Target final : public Behaviour {
public:
    bool enemy = false;
    int hp = 1000000;
    int hits = 0;
    void TakeHit() {
        ++hits;
        --hp;
        ++(enemy ? g_tally.enemyHits : g_tally.blockHits);
    }
};

// What a bullet does, for all of them: the first target it touches takes a hit and ends it.
class Hits final : public ShotHandler {
public:
    void OnShotHit(ShotPool& pool, Shot shot, Collider& other) override {
        auto* target = other.GetComponent<Target>();
        if (!target) return;
        target->TakeHit();
        pool.End(shot);
    }
    // A pair of bullets hears its enter on both sides: counted on the earlier-made one's.
    void OnShotsMet(ShotPool&, Shot shot, Shot other) override {
        if (shot.id < other.id) ++g_tally.bulletPairsEntered;
    }
};

// Fires, samples the live count, moves the player: first in the scene, so first each frame.
class Gun final : public Behaviour {
public:
    std::shared_ptr<Hits> hits = std::make_shared<Hits>();
    Transform* player = nullptr;

    void Update() override {
        const float dt = Time::deltaTime();
        if (std::abs(dt - 1.0f / 60.0f) > 1e-7f) g_tally.fixedDelta = false;
        const vec3 muzzle = player->position() + vec3(0.0f, 0.5f, 0.5f);
        ShotPool& pool = ShotPool::Active();
        for (int m = 0; m < 5; ++m) {
            cooldown_[m] -= dt;
            if (cooldown_[m] > 0.0f) continue;
            cooldown_[m] = kCooldown;
            const float yaw = glm::radians(70.0f + 10.0f * float(m));
            ShotParams shot;
            shot.position = muzzle;
            shot.direction = vec3(-std::cos(yaw), 0.0f, std::sin(yaw));
            shot.speed = kBulletSpeed;
            shot.radius = kBulletRadius;
            shot.layer = kBulletLayer;
            shot.moves = kBulletMoves;  // it goes after its 60th move
            pool.Fire(shot, hits);
            ++g_tally.bullets;
        }
        // Ended bullets leave at the end of the frame, as objects do.
        g_tally.peakLive = std::max(g_tally.peakLive, pool.liveCount());
        ++frame_;
        player->SetPosition(vec3(0.0f, 0.0f, kPlayerSpeed * float(frame_) / 60.0f));
    }
    void FixedUpdate() override { ++g_tally.physicsTicks; }

private:
    float cooldown_[5] = {};
    int frame_ = 0;
};

// Walks toward the player on the ground plane. Clearing v.y keeps the chaser at its own height.
class Chaser final : public Behaviour {
public:
    Transform* player = nullptr;
    void Update() override {
        vec3 v = player->position() - transform().position();
        v.y = 0.0f;
        const float step = kEnemySpeed * Time::deltaTime();
        const float length = glm::length(v);
        vec3 p = transform().position();
        // Within one step (about 0.067 units) it lands on the player and does not overshoot. This
        // branch also takes a length of zero, which the division below could not.
        if (length <= step) p = vec3(player->position().x, p.y, player->position().z);
        else p += v * (step / length);
        transform().SetPosition(p);
    }
};

void BuildScene(bool crowd) {
    GameObject& player = GameObject::Create("Player");
    Gun& gun = GameObject::Create("Gun").AddComponent<Gun>();
    gun.player = &player.transform();
    for (int i = 0; i < 200; ++i) {
        GameObject& g = GameObject::Create("Block");
        g.layer = kTargetLayer;
        g.transform().SetPosition({float((i * 37) % 7 - 3), 0.5f, 20.0f + 2.5f * float(i)});
        g.AddComponent<BoxCollider>(vec3(1.0f));
        g.AddComponent<Target>();
    }
    if (!crowd) return;
    for (int j = 0; j < 100; ++j) {
        GameObject& g = GameObject::Create("Enemy");
        g.layer = kTargetLayer;
        g.transform().SetPosition({float((j * 29) % 9 - 4), 0.9f, 30.0f + 5.0f * float(j)});
        g.AddComponent<BoxCollider>(vec3(0.8f, 1.8f, 0.8f));
        g.AddComponent<Rigidbody>().isKinematic = true;
        g.AddComponent<Target>().enemy = true;
        g.AddComponent<Chaser>().player = &player.transform();
    }
}

}  // namespace storm

int main(int argc, char** argv) {
    using namespace engine;
    using Clock = std::chrono::steady_clock;
    std::string variant = "storm";
    bool bulletsSeeBullets = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "storm") == 0 || std::strcmp(argv[i], "crowd") == 0) variant = argv[i];
        else if (std::strcmp(argv[i], "--bullets-see-bullets") == 0) bulletsSeeBullets = true;
        else {
            std::fprintf(stderr, "usage: bench_storm [storm|crowd] [--bullets-see-bullets]\n");
            return 2;
        }
    }
    const bool crowd = variant == "crowd";
    // Bullets test against targets only; targets never test one another.
    if (!bulletsSeeBullets) Physics::IgnoreLayerCollision(storm::kBulletLayer, storm::kBulletLayer);
    Physics::IgnoreLayerCollision(storm::kTargetLayer, storm::kTargetLayer);

    Log::SetEchoToStderr(false);
    constexpr int kScene = 1000;
    Clock::time_point start;
    SceneManager::Register(kScene, "Storm", [&] {
        storm::BuildScene(crowd);
        start = Clock::now();
    });
    Engine engine;
    int frames = 0;
    uint64_t warmAllocations = 0, endAllocations = 0;
    Clock::time_point end;
    DriverOptions options;
    options.startScene = kScene;
    const char* traceFrame = std::getenv("STORM_TRACE_FRAME");
    const int traced = traceFrame ? std::atoi(traceFrame) : -1;
    options.afterFrame = [&] {
        ++frames;
        bench_support::TraceAllocations(frames == traced);
        if (traced == -2) {
            static uint64_t last = 0;
            uint64_t now = bench_support::Allocations();
            std::fprintf(stderr, "%d %llu\n", frames, (unsigned long long)(now - last));
            last = now;
        }
        if (frames == storm::kWarmFrames) warmAllocations = bench_support::Allocations();
        if (frames < storm::kFrames) return true;
        end = Clock::now();
        endAllocations = bench_support::Allocations();
        return false;
    };
    HeadlessDriver::Run(engine, options);
    const uint64_t steadyAllocations = endAllocations - warmAllocations;

    const double wall = std::chrono::duration<double>(end - start).count();
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto& t = storm::g_tally;
    std::printf(
        "quarrow-storm variant=%s frames=%d physics_ticks=%d wall_s=%.3f fps=%.1f bullets=%d block_hits=%d "
        "enemy_hits=%d peak_live_bullets=%d bullet_pairs_entered=%ld dt_fixed=%s bullets_see_bullets=%s peak_rss_kb=%ld "
        "allocs_per_frame=%.2f\n",
        variant.c_str(), frames, t.physicsTicks, wall, double(frames) / wall, t.bullets, t.blockHits, t.enemyHits,
        t.peakLive, t.bulletPairsEntered, t.fixedDelta ? "yes" : "no", bulletsSeeBullets ? "yes" : "no", long(usage.ru_maxrss),
        double(steadyAllocations) / double(storm::kFrames - storm::kWarmFrames));
    return 0;
}
