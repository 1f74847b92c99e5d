// Physics layers: pairs of layers that ignore each other meet nowhere, not in contacts and
// not in queries that leave their layer out of the mask.
#include "engine/core/World.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "engine/physics/Rigidbody.h"

#include <gtest/gtest.h>

using namespace engine;

namespace {

constexpr int kShots = 8, kTargets = 9;

// Sits on the same object as the trigger ball, so enters counts what that one shot has met. A
// contact that lasts over several steps adds one, not one a step.
struct Counter : Behaviour {
    int enters = 0;
    void OnTriggerEnter(Collider&) override { ++enters; }
};

struct LayerTest : ::testing::Test {
    World world{0.02f};
    // The ignored pairs are set through static calls, not on the world, so each test puts them
    // back here before the next one starts.
    ~LayerTest() override { Physics::ResetLayerCollisions(); }

    // Kinematic and never moved by the tests, so what a shot meets depends only on where it is
    // placed and on the layers.
    Counter& Shot(vec3 at) {
        GameObject& g = GameObject::Create("shot");
        g.layer = kShots;
        g.transform().SetPosition(at);
        g.AddComponent<SphereCollider>(0.2f).isTrigger = true;
        g.AddComponent<Rigidbody>().isKinematic = true;
        return g.AddComponent<Counter>();
    }
    GameObject& Target(vec3 at) {
        GameObject& g = GameObject::Create("target");
        g.layer = kTargets;
        g.transform().SetPosition(at);
        g.AddComponent<BoxCollider>(vec3(1.0f));
        return g;
    }
};

}

TEST_F(LayerTest, IgnoredLayerPairsReportNothingAndTheRestStillMeet) {
    Physics::IgnoreLayerCollision(kShots, kShots);
    EXPECT_TRUE(Physics::GetIgnoreLayerCollision(kShots, kShots));
    EXPECT_FALSE(Physics::GetIgnoreLayerCollision(kShots, kTargets));
    Counter& a = Shot({0, 0, 0});
    Counter& b = Shot({0.1f, 0, 0});
    // The box spans x from -0.2 to 0.8, so both shots' centres lie inside it. The shots are 0.1
    // apart with radii of 0.2, so they overlap each other as well, and without the ignored pair
    // each would count 2.
    Target({0.3f, 0, 0});
    world.Step(3);
    EXPECT_EQ(a.enters, 1) << "a shot meets the target only, not the shot beside it";
    EXPECT_EQ(b.enters, 1);

    // A change of the matrix applies at the next step, to pairs that already touch too.
    Physics::IgnoreLayerCollision(kShots, kTargets);
    // This shot overlaps the box and both earlier shots, but each of those pairs is ignored by
    // now.
    Counter& late = Shot({0.2f, 0, 0});
    world.Step(3);
    EXPECT_EQ(late.enters, 0);
    // Nothing moves here: the shot already sits in the box, so the enter has to come from the pair
    // being allowed again.
    Physics::IgnoreLayerCollision(kShots, kTargets, false);
    world.Step(3);
    EXPECT_EQ(late.enters, 1);
}

TEST_F(LayerTest, AnObjectThatChangesLayerIsRefiltered) {
    Physics::IgnoreLayerCollision(kShots, kTargets);
    Counter& shot = Shot({0, 0, 0});
    GameObject& target = Target({0.3f, 0, 0});
    world.Step(3);
    EXPECT_EQ(shot.enters, 0);
    // Layer 0 is in no ignored pair. Only the field is written, so the physics has to notice the
    // change by itself.
    target.layer = 0;
    world.Step(3);
    EXPECT_EQ(shot.enters, 1);
}

TEST_F(LayerTest, QueriesSeeOnlyTheLayersInTheirMask) {
    Target({0, 0, 5});
    GameObject& near = Target({0, 0, 2});
    // Set after the collider was added, and no step runs in this test, so the queries have to go
    // by the layer as it is now.
    near.layer = 3;
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast(vec3(0), vec3(0, 0, 1), hit));
    EXPECT_EQ(&hit.collider->gameObject(), &near);
    ASSERT_TRUE(Physics::Raycast(vec3(0), vec3(0, 0, 1), hit, 100.0f, Physics::LayerBit(kTargets)));
    // The box left in the mask is centred at z = 5 with half a size of 0.5, so its front face is
    // at 4.5.
    EXPECT_NEAR(hit.distance, 4.5f, 1e-3f) << "the nearer box is on a layer the mask leaves out";
    EXPECT_FALSE(Physics::Raycast(vec3(0), vec3(0, 0, 1), hit, 100.0f, Physics::LayerBit(7)));

    Collider* found[4];
    // The sphere reaches from z = 1.5 to 5.5 and touches both boxes. With only layer 3 in the mask
    // the one on kTargets drops out.
    EXPECT_EQ(Physics::OverlapSphere({0, 0, 3.5f}, 2.0f, found), 2);
    EXPECT_EQ(Physics::OverlapSphere({0, 0, 3.5f}, 2.0f, found, Physics::LayerBit(3)), 1);
    EXPECT_EQ(found[0], near.GetComponent<Collider>());
}
