// The trigger sweep against the plain answer: a road of boxes (some of them very long, some
// moved or removed along the way), trigger balls that come and go and fly in every direction,
// and at every step the balls each box holds must be exactly those that overlap it.
#include "engine/core/World.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Overlap.h"
#include "engine/physics/Physics.h"
#include "engine/physics/Rigidbody.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

using namespace engine;

namespace {

constexpr int kBalls = 8;
constexpr int kBoxes = 9;

// What a box holds now, as its enter and exit callbacks say.
class Holds : public Component {
public:
    std::set<uint64_t> inside;  // the balls' ids
    int enters = 0;
    void OnTriggerEnter(Collider& c) override {
        EXPECT_TRUE(inside.insert(c.gameObject().GetInstanceID()).second) << gameObject().name << " entered twice";
        ++enters;
    }
    void OnTriggerExit(Collider& c) override {
        EXPECT_EQ(inside.erase(c.gameObject().GetInstanceID()), 1u) << gameObject().name << " left by a ball never in it";
    }
};

struct Ball {
    Ref<GameObject> object;
    vec3 velocity{0.0f};
    float radius = 0.3f;
};

struct TriggerSweepTest : ::testing::Test {
    World world{0.02f};
    std::mt19937 random{7};
    std::vector<GameObject*> boxes;
    std::vector<Ball> balls;

    void SetUp() override {
        Physics::ResetLayerCollisions();
        Physics::IgnoreLayerCollision(kBalls, kBalls);
        Physics::IgnoreLayerCollision(kBoxes, kBoxes);
    }
    void TearDown() override { Physics::ResetLayerCollisions(); }

    float Uniform(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(random); }

    GameObject& AddBox(vec3 at, vec3 size, bool turned) {
        GameObject& g = GameObject::Create("box" + std::to_string(boxes.size()));
        g.layer = kBoxes;
        g.transform().SetPosition(at);
        if (turned) g.transform().SetEulerAngles(vec3(0.0f, Uniform(0.0f, 90.0f), 0.0f));
        g.AddComponent<BoxCollider>(size);
        g.AddComponent<Holds>();
        boxes.push_back(&g);
        return g;
    }

    void AddBall(vec3 at) {
        GameObject& g = GameObject::Create("ball");
        g.layer = kBalls;
        g.transform().SetPosition(at);
        Ball b;
        b.radius = Uniform(0.1f, 0.6f);
        g.AddComponent<SphereCollider>(b.radius).isTrigger = true;
        g.AddComponent<Rigidbody>().isKinematic = true;
        b.object = Ref<GameObject>(&g);
        b.velocity = vec3(Uniform(-4.0f, 4.0f), Uniform(-1.0f, 1.0f), Uniform(2.0f, 20.0f));
        balls.push_back(b);
    }

    // What overlaps what, tested directly on the shapes as they stand.
    static bool Overlapping(const GameObject& box, const Ball& ball) {
        physics::OrientedBox shape;
        const Transform& t = box.transform();
        shape.centre = t.position();
        shape.axes = glm::mat3_cast(t.rotation());
        shape.halfExtents = box.GetComponent<BoxCollider>()->size() * 0.5f;
        return physics::Overlaps(shape, physics::Sphere{ball.object->transform().position(), ball.radius});
    }

    void Check(int step) {
        for (GameObject* box : boxes) {
            if (!box) continue;
            std::set<uint64_t> expected;
            for (const Ball& b : balls)
                if (b.object && Overlapping(*box, b)) expected.insert(b.object->GetInstanceID());
            ASSERT_EQ(box->GetComponent<Holds>()->inside, expected) << box->name << " at step " << step;
        }
    }
};

}

TEST_F(TriggerSweepTest, EveryBoxHoldsExactlyTheBallsThatOverlapIt) {
    // Small boxes along a road, and a few long ones: a floor, a wall along it, a gate across it.
    for (int i = 0; i < 40; ++i)
        AddBox({Uniform(-4.0f, 4.0f), Uniform(-1.0f, 1.0f), 4.0f + 2.0f * float(i)}, vec3(Uniform(0.5f, 2.0f)), i % 3 == 0);
    AddBox({0.0f, -1.5f, 40.0f}, {10.0f, 0.5f, 90.0f}, false);
    AddBox({3.0f, 0.0f, 50.0f}, {0.5f, 3.0f, 60.0f}, false);
    AddBox({0.0f, 0.0f, 60.0f}, {12.0f, 3.0f, 0.5f}, true);

    int entered = 0;
    for (int step = 0; step < 240; ++step) {
        // A volley every other step from a muzzle walking the road; the oldest go.
        if (step % 2 == 0)
            for (int k = 0; k < 4; ++k) AddBall({Uniform(-1.0f, 1.0f), 0.0f, 0.1f * float(step)});
        for (Ball& b : balls)
            if (b.object) b.object->transform().SetPosition(b.object->transform().position() + b.velocity * 0.02f);
        // The oldest ball goes at the end of this frame: it is in the world for the frame's step.
        uint64_t going = 0;
        if (balls.size() > 60) {
            going = balls.front().object->GetInstanceID();
            Object::Destroy(balls.front().object.get());
        }
        // Now and then a box moves, turns or goes.
        if (step % 37 == 5) boxes[size_t(step) % 40]->transform().SetPosition({Uniform(-4.0f, 4.0f), 0.0f, 0.1f * float(step) + 6.0f});
        if (step % 53 == 11) boxes[size_t(step) % 40]->transform().SetEulerAngles(vec3(0.0f, Uniform(0.0f, 90.0f), 0.0f));
        if (step == 150) {
            Object::Destroy(boxes[7]);
            boxes[7] = nullptr;
        }
        world.Step(1);
        if (going) {
            // A ball that goes ends its contacts silently.
            for (GameObject* box : boxes)
                if (box) box->GetComponent<Holds>()->inside.erase(going);
            balls.erase(balls.begin());
        }
        ASSERT_NO_FATAL_FAILURE(Check(step));
    }
    for (GameObject* box : boxes)
        if (box) entered += box->GetComponent<Holds>()->enters;
    EXPECT_GT(entered, 200);  // the road really was shot through
}

TEST_F(TriggerSweepTest, AScenePlacedAcrossRatherThanAlongIsSweptAsWell) {
    // The same rule with everything laid out along x, and a box that moves with its parent.
    GameObject& rail = GameObject::Create("rail");
    for (int i = 0; i < 30; ++i) AddBox({2.0f * float(i), 0.0f, Uniform(-1.0f, 1.0f)}, vec3(1.0f), false);
    GameObject& carried = AddBox({0.0f, 0.0f, 3.0f}, vec3(1.5f), false);
    carried.transform().SetParent(&rail.transform());
    for (int step = 0; step < 120; ++step) {
        if (step % 3 == 0) {
            AddBall({0.0f, 0.0f, Uniform(-0.5f, 0.5f)});
            balls.back().velocity = vec3(Uniform(10.0f, 25.0f), 0.0f, Uniform(-1.0f, 1.0f));
        }
        for (Ball& b : balls)
            if (b.object) b.object->transform().SetPosition(b.object->transform().position() + b.velocity * 0.02f);
        rail.transform().SetPosition({0.3f * float(step), 0.0f, -3.0f + 0.05f * float(step)});
        world.Step(1);
        ASSERT_NO_FATAL_FAILURE(Check(step));
    }
}
