// Rigid bodies: kinematic switching, moves, forces and explosions.
#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "engine/physics/detail/PhysicsWorld.h"
#include "engine/physics/Rigidbody.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <utility>
#include <vector>

using namespace engine;

namespace {

struct BodyTest : ::testing::Test {
    World world{0.02f};

    Rigidbody& Crate(vec3 at, bool kinematic = false) {
        GameObject& g = GameObject::Create("crate");
        g.transform().SetPosition(at);
        g.AddComponent<BoxCollider>(vec3(0.5f));
        auto& body = g.AddComponent<Rigidbody>();
        body.isKinematic = kinematic;
        return body;
    }
};

}

TEST_F(BodyTest, KinematicHoldsStillAndFallsOnceSwitchedToDynamic) {
    Rigidbody& body = Crate({0, 5, 0}, true);
    world.StepSeconds(0.5f);
    EXPECT_FLOAT_EQ(body.transform().position().y, 5.0f);
    body.isKinematic = false;
    world.StepSeconds(0.5f);
    // About g t² / 2 = 1.2 after half a second of free fall.
    EXPECT_NEAR(body.transform().position().y, 5.0f - 0.5f * 9.81f * 0.25f, 0.15f);
    EXPECT_LT(body.velocity().y, -4.0f);
}

TEST_F(BodyTest, KinematicMovePositionPushesADynamicBody) {
    GameObject& floor = GameObject::Create("floor");
    floor.transform().SetPosition({0, -0.5f, 0});
    floor.AddComponent<BoxCollider>(vec3(20, 1, 20));
    Rigidbody& pusher = Crate({-1.0f, 0.25f, 0}, true);
    Rigidbody& crate = Crate({0.0f, 0.25f, 0});
    for (int i = 0; i < 50; ++i) {
        pusher.MovePosition(pusher.transform().position() + vec3(0.04f, 0, 0));
        world.Step();
    }
    EXPECT_NEAR(pusher.transform().position().x, 1.0f, 1e-4f);
    EXPECT_GT(crate.transform().position().x, 1.3f);
}

TEST_F(BodyTest, ForceModesChangeVelocityAsTheirUnitsSay) {
    struct Case { ForceMode mode; float mass; float expected; };  // velocity after one step, push of 10
    const Case cases[] = {
        {ForceMode::Force, 2.0f, 10.0f / 2.0f * 0.02f},
        {ForceMode::Acceleration, 2.0f, 10.0f * 0.02f},
        {ForceMode::Impulse, 2.0f, 10.0f / 2.0f},
        {ForceMode::VelocityChange, 2.0f, 10.0f},
    };
    for (const Case& c : cases) {
        World w(0.02f);
        Rigidbody& body = Crate({0, 0, 0});
        body.useGravity = false;
        body.mass = c.mass;
        w.Step();
        body.AddForce({10, 0, 0}, c.mode);
        w.Step();
        EXPECT_NEAR(body.velocity().x, c.expected, 1e-4f) << int(c.mode);
        w.Step();  // a force lasts one step, an impulse is applied once
        EXPECT_NEAR(body.velocity().x, c.expected, 1e-4f) << int(c.mode);
    }
}

TEST_F(BodyTest, ExplosionPushesAwayAndFadesWithDistance) {
    struct Case { vec3 at; float radius; float minSpeed, maxSpeed; };
    const Case cases[] = {
        {{2, 0, 0}, 0.0f, 4.9f, 5.1f},   // radius 0: full strength anywhere
        {{0.75f, 0, 0}, 1.0f, 2.4f, 2.6f}, // nearest face 0.5 away: half strength
        {{3, 0, 0}, 1.0f, 0.0f, 0.0f},   // outside the radius: nothing
    };
    for (const Case& c : cases) {
        World w(0.02f);
        Rigidbody& body = Crate(c.at);
        body.useGravity = false;
        w.Step();
        body.AddExplosionForce(5.0f, vec3(0.0f), c.radius, 0.0f, ForceMode::VelocityChange);
        w.Step();
        vec3 v = body.velocity();
        EXPECT_GE(glm::length(v), c.minSpeed) << c.at.x;
        EXPECT_LE(glm::length(v), c.maxSpeed) << c.at.x;
        if (c.maxSpeed > 0) {
            EXPECT_GT(v.x, 0.99f * glm::length(v)) << c.at.x;  // straight away from the centre
        }
    }
}

TEST_F(BodyTest, UpwardsModifierLifts) {
    Rigidbody& body = Crate({2, 0, 0});
    body.useGravity = false;
    world.Step();
    body.AddExplosionForce(5.0f, vec3(0.0f), 0.0f, 2.0f, ForceMode::VelocityChange);
    world.Step();
    EXPECT_NEAR(body.velocity().y, body.velocity().x, 1e-3f);  // from (0, -2, 0): 45 degrees up
}

TEST_F(BodyTest, TeleportingADynamicBodyThroughItsTransformSticks) {
    Rigidbody& body = Crate({0, 0, 0});
    body.useGravity = false;
    world.Step();
    body.transform().SetPosition({4, 4, 4});
    world.Step();
    EXPECT_NEAR(glm::length(body.transform().position() - vec3(4, 4, 4)), 0.0f, 1e-4f);
}

// A kinematic body that nothing solid can touch waits outside the simulation; everything
// that can meet it still does: rays, overlaps, triggers, and a dynamic body that comes along.
TEST_F(BodyTest, AKinematicBodyAloneIsStillSeenAndMetWhenSomethingComes) {
    Physics::ResetLayerCollisions();
    Physics::IgnoreLayerCollision(3, 3);
    Rigidbody& platform = Crate({0, 0, 0}, true);
    platform.gameObject().layer = 3;
    platform.transform().SetLocalScale(vec3(8.0f, 1.0f, 8.0f));  // a 4 x 0.5 x 4 slab
    GameObject& wall = GameObject::Create("wall");                 // a static on the same layer
    wall.layer = 3;
    wall.transform().SetPosition({0, 0, 6});
    wall.AddComponent<BoxCollider>(vec3(1.0f));
    world.Step(3);
    platform.transform().SetPosition({1, 0, 0});  // moved while nothing could touch it

    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast(vec3(1, 5, 0), vec3(0, -1, 0), hit));
    EXPECT_EQ(hit.rigidbody, &platform);
    EXPECT_NEAR(hit.point.y, 0.25f, 1e-3f);
    Collider* found[4] = {};
    EXPECT_EQ(Physics::OverlapSphere(vec3(2.5f, 0, 0), 0.4f, found), 1);
    EXPECT_EQ(found[0], platform.GetComponent<BoxCollider>());

    // A crate dropped on it lands and stays; one on a layer it ignores falls through.
    Rigidbody& lands = Crate({1, 2, 0});
    Rigidbody& passes = Crate({2, 2, 1});
    passes.gameObject().layer = 3;
    world.StepSeconds(1.5f);
    EXPECT_NEAR(lands.transform().position().y, 0.25f + 0.25f, 0.05f);
    EXPECT_LT(passes.transform().position().y, -2.0f);
    Physics::ResetLayerCollisions();
}

// A hull body that shrinks (a demolition piece going away) is scaled in place: it settles
// lower as it shrinks, moving on as it was, and a shot only meets what is left of it.
TEST_F(BodyTest, AShrinkingHullSettlesAsItShrinksAndIsMetOnlyWhereItStillIs) {
    GameObject& floor = GameObject::Create("floor");
    floor.transform().SetPosition({0, -0.5f, 0});
    floor.AddComponent<BoxCollider>(vec3(20.0f, 1.0f, 20.0f));
    GameObject& piece = GameObject::Create("piece");
    piece.transform().SetPosition({0, 0.5f, 0});
    std::vector<vec3> corners;
    for (int i = 0; i < 8; ++i) corners.emplace_back(i & 1 ? 0.5f : -0.5f, i & 2 ? 0.5f : -0.5f, i & 4 ? 0.5f : -0.5f);
    piece.AddComponent<MeshCollider>().SetConvexHull(corners);
    auto& body = piece.AddComponent<Rigidbody>();
    world.StepSeconds(0.5f);
    ASSERT_NEAR(body.transform().position().y, 0.5f, 0.02f) << "it rests on the floor";

    // Halved over a second, then held: its centre comes down to a quarter above the floor.
    for (int step = 1; step <= 50; ++step) {
        piece.transform().SetLocalScale(vec3(1.0f - 0.5f * float(step) / 50.0f));
        world.Step(1);
        ASSERT_TRUE(std::isfinite(body.transform().position().y));
    }
    world.StepSeconds(0.5f);
    EXPECT_NEAR(body.transform().position().y, 0.25f, 0.03f);
    EXPECT_NEAR(glm::length(body.velocity()), 0.0f, 0.05f);

    // Where its top was before it shrank nothing is met; at its top now, it is.
    Collider* found[8];
    auto meets = [&](vec3 at) {
        const int n = Physics::OverlapSphere(at, 0.05f, found);
        for (int k = 0; k < n; ++k)
            if (&found[k]->gameObject() == &piece) return true;
        return false;
    };
    EXPECT_FALSE(meets({0, 0.85f, 0}));
    EXPECT_TRUE(meets({0, 0.45f, 0}));
}

// A piece that came to rest goes to sleep within a second, and stays asleep while it shrinks
// away: it is not woken at every step to fall onto the floor, but let down as it shrinks, so
// that it still lies on the floor. A hull and a box alike.
TEST_F(BodyTest, ARestingPieceSleepsSoonAndShrinksAsleepOnTheFloor) {
    GameObject& floor = GameObject::Create("floor");
    floor.transform().SetPosition({0, -0.5f, 0});
    floor.AddComponent<BoxCollider>(vec3(20.0f, 1.0f, 20.0f));
    std::vector<vec3> corners;
    for (int i = 0; i < 8; ++i) corners.emplace_back(i & 1 ? 0.2f : -0.2f, i & 2 ? 0.1f : -0.1f, i & 4 ? 0.3f : -0.3f);
    for (bool box : {false, true}) {
        GameObject& piece = GameObject::Create("piece");
        piece.transform().SetPosition({box ? 3.0f : -3.0f, 0.3f, 0});
        if (box) piece.AddComponent<BoxCollider>(vec3(0.4f, 0.2f, 0.6f));
        else piece.AddComponent<MeshCollider>().SetConvexHull(corners);
        auto& body = piece.AddComponent<Rigidbody>();
        world.StepSeconds(1.0f);
        ASSERT_TRUE(body.IsSleeping()) << "box " << box << ": at rest for most of a second";
        ASSERT_NEAR(body.transform().position().y, 0.1f, 0.02f) << "box " << box;

        for (int step = 1; step <= 40; ++step) {
            const float scale = 1.0f - 0.9f * float(step) / 40.0f;
            piece.transform().SetLocalScale(vec3(scale));
            world.Step(1);
            ASSERT_TRUE(body.IsSleeping()) << "box " << box << ": woken at scale " << scale;
            ASSERT_NEAR(body.transform().position().y, 0.1f * scale, 0.02f) << "box " << box << ": at scale " << scale;
        }
    }
}

// A demolition piece is shrunk all the way to nothing before it goes. At a size too small to
// see, its hull is only ever made smaller: never made again from points that, so scaled, span
// no volume (which warned of a bad mesh and left the piece falling through the floor).
TEST_F(BodyTest, AHullShrunkToNothingStaysOnTheFloorWithoutAWarning) {
    GameObject& floor = GameObject::Create("floor");
    floor.transform().SetPosition({0, -0.5f, 0});
    floor.AddComponent<BoxCollider>(vec3(20.0f, 1.0f, 20.0f));
    GameObject& piece = GameObject::Create("piece");
    piece.transform().SetPosition({0, 0.15f, 0});
    std::vector<vec3> corners;
    for (int i = 0; i < 8; ++i) corners.emplace_back(i & 1 ? 0.15f : -0.15f, i & 2 ? 0.15f : -0.15f, i & 4 ? 0.15f : -0.15f);
    piece.AddComponent<MeshCollider>().SetConvexHull(corners);
    auto& body = piece.AddComponent<Rigidbody>();
    world.StepSeconds(0.3f);
    LogCapture log;
    for (float scale : {0.5f, 1e-2f, 4e-4f, 2e-6f, 0.0f}) {
        piece.transform().SetLocalScale(vec3(scale));
        world.Step(2);
        ASSERT_TRUE(std::isfinite(body.transform().position().y)) << "at scale " << scale;
    }
    world.StepSeconds(0.5f);
    EXPECT_FALSE(log.Contains("span no volume"));
    EXPECT_GT(body.transform().position().y, -0.05f) << "it rests on the floor";
}

// Benchmarks count the pairs with a hull (a debris piece) on one side that Bullet's narrow
// phase meets: two hulls stacked on a floor box are two pairs a step (with each other, the lower
// with the floor); a box on the floor is not counted there, but is among all the solid pairs.
TEST_F(BodyTest, PairsWithAHullAreCountedStepByStep) {
    GameObject& floor = GameObject::Create("floor");
    floor.transform().SetPosition({0, -0.5f, 0});
    floor.AddComponent<BoxCollider>(vec3(20.0f, 1.0f, 20.0f));
    std::vector<vec3> corners;
    for (int i = 0; i < 8; ++i) corners.emplace_back(i & 1 ? 0.5f : -0.5f, i & 2 ? 0.5f : -0.5f, i & 4 ? 0.5f : -0.5f);
    for (float y : {0.5f, 1.5f}) {
        GameObject& piece = GameObject::Create("piece");
        piece.transform().SetPosition({0, y, 0});
        piece.AddComponent<MeshCollider>().SetConvexHull(corners);
        piece.AddComponent<Rigidbody>();
    }
    Crate({5, 0.25f, 0});  // a box on the floor, beside them
    auto& physics = Engine::Current().Service<PhysicsWorld>();
    world.Step(5);
    const uint64_t before = physics.hullPairsMet(), solidsBefore = physics.solidPairsMet();
    world.Step(10);
    EXPECT_EQ(physics.hullPairsMet() - before, 20u);
    EXPECT_EQ(physics.solidPairsMet() - solidsBefore, 30u);
}

// The world looks at settings again only when a watched one changed, and at a body's moves
// and pushes only when it asked: whatever is changed or asked, however long everything stood
// still before, and whether or not the body has stepped yet, is taken at the next step.
TEST_F(BodyTest, SettingsChangedAfterALongRestAndAsksBeforeTheFirstStepAreTakenAtTheNextStep) {
    struct Case {
        const char* name;
        bool gravity;
        void (*change)(Rigidbody& crate, Collider& floor);  // the one watched change of its step
        void (*check)(const Rigidbody& crate);
    };
    const Case cases[] = {
        {"the floor turned trigger: the crate falls through it", true,
         [](Rigidbody&, Collider& floor) { floor.isTrigger = true; },
         [](const Rigidbody& crate) { EXPECT_LT(crate.transform().position().y, -1.0f); }},
        {"a heavier crate takes a smaller speed from the same impulse", false,
         [](Rigidbody& crate, Collider&) {
             crate.mass = 4.0f;
             crate.AddForce(vec3(0, 4, 0), ForceMode::Impulse);
         },
         [](const Rigidbody& crate) { EXPECT_NEAR(crate.velocity().y, 1.0f, 0.05f); }},
        {"drag slows a crate drifting in the air", false,
         [](Rigidbody& crate, Collider&) { crate.drag = 5.0f; },
         [](const Rigidbody& crate) { EXPECT_LT(crate.velocity().x, 1.0f); }},
    };
    float x = 0.0f;  // one case after another, each far from the ones before
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GameObject& ground = GameObject::Create("floor");
        ground.transform().SetPosition({x, -0.5f, 0});
        Collider& floor = ground.AddComponent<BoxCollider>(vec3(20, 1, 20));
        Rigidbody& crate = Crate({x, c.gravity ? 0.25f : 3.0f, 0});
        crate.useGravity = c.gravity;
        if (!c.gravity) crate.SetVelocity({10, 0, 0});
        world.StepSeconds(1.0f);  // a second with no watched change
        c.change(crate, floor);
        world.StepSeconds(1.0f);
        c.check(crate);
        x += 100.0f;
    }

    // Asked for before the body's first step, and before it was even registered: on a Bullet
    // body and on one that moves only its trigger.
    Rigidbody& pushed = Crate({x, 10, 0});
    pushed.useGravity = false;
    pushed.AddForce(vec3(3, 0, 0), ForceMode::VelocityChange);
    GameObject& shot = GameObject::Create("shot");
    shot.SetActive(false);
    shot.AddComponent<SphereCollider>(0.1f).isTrigger = true;
    Rigidbody& carrier = shot.AddComponent<Rigidbody>();
    carrier.isKinematic = true;
    carrier.MovePosition({5, 5, 5});
    shot.SetActive(true);
    world.Step();
    EXPECT_NEAR(pushed.velocity().x, 3.0f, 1e-3f);
    EXPECT_NEAR(glm::length(shot.transform().position() - vec3(5, 5, 5)), 0.0f, 1e-5f);
}
