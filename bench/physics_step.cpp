// One physics step of the stress scene: 300 small kinematic sphere triggers (bullets) flying
// down a road among 200 static box triggers (blocks, coins) and 100 kinematic boxes (enemies)
// moving across it. Goal: under 0.5 ms a step on one core.
#include "engine/core/World.h"
#include "engine/physics/Collider.h"
#include "engine/physics/detail/PhysicsWorld.h"
#include "engine/physics/Rigidbody.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

using namespace engine;

namespace {

constexpr float kRoadHalfWidth = 5.0f;
constexpr float kRoadLength = 120.0f;
constexpr float kStep = 0.02f;

// Counts the trigger callbacks it gets, so that reporting is part of the cost.
class Hits : public Component {
public:
    void OnTriggerEnter(Collider&) override { ++count; }
    void OnTriggerStay(Collider&) override { ++count; }
    void OnTriggerExit(Collider&) override { ++count; }
    uint64_t count = 0;
};

// A small fixed generator, so every run builds the same scene.
struct Lcg {
    uint32_t s;
    float Next() {
        s = s * 1664525u + 1013904223u;
        return float(s >> 8) / float(1u << 24);
    }
    float Range(float lo, float hi) { return lo + (hi - lo) * Next(); }
};

struct Mover {
    Transform* t;
    vec3 velocity;
};

struct StressScene {
    World world{kStep};
    std::vector<Mover> movers;
    std::vector<Hits*> hits;

    StressScene() {
        Lcg rng{12345u};
        for (int i = 0; i < 200; ++i) {
            GameObject& g = GameObject::Create("block");
            g.transform().SetPosition({rng.Range(-kRoadHalfWidth, kRoadHalfWidth), 0.5f, rng.Range(0.0f, kRoadLength)});
            g.AddComponent<BoxCollider>(vec3(1.0f)).isTrigger = true;
            hits.push_back(&g.AddComponent<Hits>());
        }
        for (int i = 0; i < 100; ++i) {
            GameObject& g = GameObject::Create("enemy");
            g.transform().SetPosition({rng.Range(-kRoadHalfWidth, kRoadHalfWidth), 0.5f, rng.Range(0.0f, kRoadLength)});
            g.AddComponent<BoxCollider>(vec3(0.8f, 1.0f, 0.8f)).isTrigger = true;
            g.AddComponent<Rigidbody>().isKinematic = true;
            hits.push_back(&g.AddComponent<Hits>());
            movers.push_back({&g.transform(), {rng.Range(-2.0f, 2.0f), 0.0f, rng.Range(-3.0f, 0.0f)}});
        }
        for (int i = 0; i < 300; ++i) {
            GameObject& g = GameObject::Create("bullet");
            g.transform().SetPosition({rng.Range(-kRoadHalfWidth, kRoadHalfWidth), 0.5f, rng.Range(0.0f, kRoadLength)});
            g.AddComponent<SphereCollider>(0.1f).isTrigger = true;
            auto& body = g.AddComponent<Rigidbody>();
            body.isKinematic = true;
            body.useGravity = false;
            hits.push_back(&g.AddComponent<Hits>());
            movers.push_back({&g.transform(), {rng.Range(-1.0f, 1.0f), 0.0f, 15.0f}});
        }
    }

    // What the game does between steps: every mover advances, wrapping at the road's ends.
    void Move() {
        for (Mover& m : movers) {
            vec3 p = m.t->localPosition() + m.velocity * kStep;
            if (p.z > kRoadLength) p.z -= kRoadLength;
            if (p.z < 0.0f) p.z += kRoadLength;
            if (p.x > kRoadHalfWidth || p.x < -kRoadHalfWidth) {
                m.velocity.x = -m.velocity.x;
                p.x = glm::clamp(p.x, -kRoadHalfWidth, kRoadHalfWidth);
            }
            m.t->SetLocalPosition(p);
        }
    }
};

void BM_PhysicsStep(benchmark::State& state) {
    StressScene scene;
    PhysicsWorld& physics = scene.world.engine().Service<PhysicsWorld>();
    for (int i = 0; i < 100; ++i) {  // warm up: pools and pair caches reach their working size
        scene.Move();
        physics.Step(kStep);
    }
    for (auto _ : state) {
        scene.Move();
        physics.Step(kStep);
    }
    uint64_t total = 0;
    for (Hits* h : scene.hits) total += h->count;
    state.counters["pairs"] = double(physics.contactPairCount());
    state.counters["callbacks"] = double(total);
    state.SetItemsProcessed(state.iterations());
}

}

BENCHMARK(BM_PhysicsStep)->Unit(benchmark::kMicrosecond);
