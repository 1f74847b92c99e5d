// The pool of shots: what a shot hears against the plain answer (its ball tested on the shapes
// directly), in what order, for how long it lives, and its way tested whole when it is long.
#include "engine/core/World.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Overlap.h"
#include "engine/physics/Physics.h"
#include "engine/physics/Rigidbody.h"
#include "engine/physics/Shots.h"
#include "engine/physics/detail/PhysicsWorld.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <utility>
#include <vector>

using namespace engine;

namespace {

constexpr int kShots = 8;
constexpr int kBoxes = 9;

// Anything a collider hears (it should hear nothing of shots).
class Deaf : public Component {
public:
    int heard = 0;
    void OnTriggerEnter(Collider&) override { ++heard; }
    void OnTriggerStay(Collider&) override { ++heard; }
    void OnCollisionEnter(Collision&) override { ++heard; }
};

struct Heard : ShotHandler {
    std::vector<std::pair<uint64_t, uint64_t>> hits;  // (shot id, collider's object id), as heard
    std::vector<std::pair<uint64_t, uint64_t>> met;   // (shot id, other shot id)
    bool endOnHit = false;
    void OnShotHit(ShotPool& pool, Shot shot, Collider& other) override {
        hits.emplace_back(shot.id, other.GetInstanceID());
        if (endOnHit) pool.End(shot);
    }
    void OnShotsMet(ShotPool&, Shot shot, Shot other) override { met.emplace_back(shot.id, other.id); }
};

struct ShotsTest : ::testing::Test {
    World world{0.02f};  // one physics step a frame
    std::mt19937 random{11};
    std::shared_ptr<Heard> heard = std::make_shared<Heard>();
    std::vector<GameObject*> boxes;

    void SetUp() override {
        Physics::ResetLayerCollisions();
        Physics::IgnoreLayerCollision(kShots, kShots);
        Physics::IgnoreLayerCollision(kBoxes, kBoxes);
    }
    void TearDown() override { Physics::ResetLayerCollisions(); }

    ShotPool& pool() { return ShotPool::Active(); }
    float Uniform(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(random); }

    GameObject& AddBox(vec3 at, vec3 size, float yaw, bool trigger, bool moving) {
        GameObject& g = GameObject::Create("box");
        g.layer = kBoxes;
        g.transform().SetPosition(at);
        g.transform().SetEulerAngles(vec3(0.0f, yaw, 0.0f));
        g.AddComponent<BoxCollider>(size).isTrigger = trigger;
        if (moving) g.AddComponent<Rigidbody>().isKinematic = true;
        g.AddComponent<Deaf>();
        boxes.push_back(&g);
        return g;
    }

    Shot Fire(vec3 at, vec3 direction, float speed, float radius, float sweptBeyond = 1e30f) {
        ShotParams params;
        params.position = at;
        params.direction = direction;
        params.speed = speed;
        params.radius = radius;
        params.layer = kShots;
        params.sweptBeyond = sweptBeyond;
        return pool().Fire(params, heard);
    }

    static bool Overlapping(const GameObject& box, vec3 centre, float radius) {
        physics::OrientedBox shape;
        const Transform& t = box.transform();
        shape.centre = t.position();
        shape.axes = glm::mat3_cast(t.rotation());
        shape.halfExtents = box.GetComponent<BoxCollider>()->size() * 0.5f;
        return physics::Overlaps(shape, physics::Sphere{centre, radius});
    }
};

}

TEST_F(ShotsTest, AShotHearsEachColliderItsBallEntersOnceInCreationOrderAndTheCollidersHearNothing) {
    // Static solids, static triggers and kinematic boxes that walk across the road, some turned.
    for (int i = 0; i < 30; ++i)
        AddBox({Uniform(-3.0f, 3.0f), 0.0f, 3.0f + 1.5f * float(i)}, vec3(Uniform(0.4f, 1.5f)), i % 3 ? 0.0f : Uniform(0.0f, 90.0f),
               i % 2 == 0, i % 5 == 0);
    const int colliders = world.engine().Service<PhysicsWorld>().colliderCount();
    const size_t objects = world.scene().objectCount();
    std::vector<Shot> shots;
    std::vector<float> radii;
    std::set<std::pair<uint64_t, uint64_t>> before;
    size_t entered = 0;
    for (int frame = 0; frame < 150; ++frame) {
        heard->hits.clear();
        // The walkers move, a volley leaves; the step tests everything where it stands then.
        for (size_t i = 0; i < boxes.size(); i += 5)
            boxes[i]->transform().SetPosition(boxes[i]->transform().position() + vec3(0.03f, 0.0f, 0.0f));
        if (frame % 2 == 0)
            for (int k = 0; k < 3; ++k) {
                radii.push_back(Uniform(0.05f, 0.4f));
                shots.push_back(Fire({Uniform(-1.0f, 1.0f), Uniform(-0.3f, 0.3f), 0.0f},
                                     glm::normalize(vec3(Uniform(-0.3f, 0.3f), 0.0f, 1.0f)), Uniform(5.0f, 15.0f), radii.back()));
            }
        std::set<std::pair<uint64_t, uint64_t>> now;
        for (size_t k = 0; k < shots.size(); ++k)
            for (GameObject* box : boxes)
                if (pool().Alive(shots[k]) && Overlapping(*box, pool().position(shots[k]), radii[k]))
                    now.emplace(shots[k].id, box->GetComponent<BoxCollider>()->GetInstanceID());
        world.Step(1);
        std::vector<std::pair<uint64_t, uint64_t>> expected;
        for (const auto& pair : now)
            if (!before.count(pair)) expected.push_back(pair);
        // Heard in the order of the pair's ids (the earlier made first), each once.
        auto key = [](const std::pair<uint64_t, uint64_t>& p) { return std::minmax(p.first, p.second); };
        std::sort(expected.begin(), expected.end(), [&](const auto& a, const auto& b) { return key(a) < key(b); });
        ASSERT_EQ(heard->hits, expected) << "frame " << frame;
        entered += expected.size();
        before = now;
    }
    EXPECT_GT(entered, 100u);  // the road really was shot through
    for (GameObject* box : boxes) EXPECT_EQ(box->GetComponent<Deaf>()->heard, 0);
    // No shot is an object or a collider of the world.
    EXPECT_EQ(world.engine().Service<PhysicsWorld>().colliderCount(), colliders);
    EXPECT_EQ(world.scene().objectCount(), objects);
}

TEST_F(ShotsTest, AShotLivesItsMovesOrItsTimeOrUntilItIsEndedAndLeavesAtTheEndOfThatFrame) {
    struct Case {
        const char* name;
        int moves;
        float lifetime;
        int endAfter;      // 1: ended by its maker after its frames alive; -1: never
        int framesAlive;   // frames after which it is still in the pool; gone after one more
        int movesMade;     // moves made by then
    };
    const Case cases[] = {
        {"three moves", 3, 1e9f, -1, 2, 2},
        {"under a tenth of a second", -1, 0.09f, -1, 4, 4},
        {"ended by its maker", -1, 1e9f, 1, 1, 1},
    };
    for (const Case& c : cases) {
        ShotParams params;
        params.direction = vec3(0.0f, 0.0f, 1.0f);
        params.speed = 50.0f;  // one unit a frame
        params.layer = kShots;
        params.moves = c.moves;
        params.lifetime = c.lifetime;
        const Shot shot = pool().Fire(params, heard);
        EXPECT_EQ(pool().position(shot).z, 0.0f) << c.name;
        world.Step(c.framesAlive);
        if (c.endAfter >= 0) pool().End(shot);
        ASSERT_TRUE(pool().Alive(shot)) << c.name;
        EXPECT_NEAR(pool().position(shot).z, float(c.movesMade), 1e-4f) << c.name;
        if (c.endAfter >= 0) {
            EXPECT_FALSE(pool().Flying(shot)) << c.name;
            world.Step(1);  // ended: it goes at the end of the next frame's end
            EXPECT_FALSE(pool().Alive(shot)) << c.name;
            continue;
        }
        world.Step(1);
        EXPECT_FALSE(pool().Alive(shot)) << c.name;
        EXPECT_EQ(pool().liveCount(), 0) << c.name;
    }
}

TEST_F(ShotsTest, ALongWayIsTestedWholeAndItsTouchesHeardNearestFirst) {
    // Two thin walls, the farther one made first; a shot fast enough to jump both in one step.
    GameObject& far = AddBox({0.0f, 0.0f, 6.0f}, {4.0f, 4.0f, 0.1f}, 0.0f, false, false);
    GameObject& near = AddBox({0.0f, 0.0f, 3.0f}, {4.0f, 4.0f, 0.1f}, 0.0f, false, false);
    const Shot jumping = Fire({0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 1.0f}, 400.0f, 0.1f);          // 8 units a frame, never swept
    const Shot swept = Fire({0.5f, 0.0f, 1.0f}, {0.0f, 0.0f, 1.0f}, 400.0f, 0.1f, 0.7f);
    world.Step(3);
    const uint64_t nearId = near.GetComponent<BoxCollider>()->GetInstanceID();
    const uint64_t farId = far.GetComponent<BoxCollider>()->GetInstanceID();
    const std::vector<std::pair<uint64_t, uint64_t>> expected = {{swept.id, nearId}, {swept.id, farId}};
    EXPECT_EQ(heard->hits, expected);
    EXPECT_TRUE(pool().Alive(jumping));
}

TEST_F(ShotsTest, ShotsOnLayersThatMeetHearEachOtherOnBothSidesAndTheirHandlerLastsWhileTheyFly) {
    Physics::IgnoreLayerCollision(kShots, kShots, false);
    const Shot a = Fire({0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f}, 0.0f, 0.3f);
    const Shot b = Fire({0.0f, 0.0f, 0.5f}, {0.0f, 0.0f, 1.0f}, 0.0f, 0.3f);
    Fire({0.0f, 0.0f, 5.0f}, {0.0f, 0.0f, 1.0f}, 0.0f, 0.3f);  // touches neither
    world.Step(3);
    const std::vector<std::pair<uint64_t, uint64_t>> met = {{a.id, b.id}, {b.id, a.id}};
    EXPECT_EQ(heard->met, met);

    // Its maker gone, the handler still hears the shots in flight, and goes with the last.
    world.Step(1);
    pool().Clear();
    AddBox({0.0f, 0.0f, 10.0f}, vec3(1.0f), 0.0f, false, false);
    ShotParams params;
    params.position = vec3(0.0f, 0.0f, 10.0f);
    params.radius = 0.2f;
    params.layer = kShots;
    params.lifetime = 0.05f;
    pool().Fire(params, heard);
    const std::weak_ptr<Heard> kept = heard;
    heard.reset();
    world.Step(1);
    ASSERT_FALSE(kept.expired());
    EXPECT_EQ(kept.lock()->hits.size(), 1u);
    world.Step(3);
    EXPECT_TRUE(kept.expired());
}
