// Ray casts, sphere overlaps and the press callback.
#include "engine/core/Camera.h"
#include "engine/core/Screen.h"
#include "engine/core/World.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "engine/physics/Rigidbody.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

using namespace engine;

namespace {

struct QueryTest : ::testing::Test {
    World world{0.02f};

    // Positions the object before adding the component, so the component starts out at its final
    // place. The component is returned, not the object, so that a test can set it up further in
    // the same line.
    template <class C, class... A>
    C& Place(const std::string& name, vec3 at, A&&... args) {
        GameObject& g = GameObject::Create(name);
        g.transform().SetPosition(at);
        return g.AddComponent<C>(std::forward<A>(args)...);
    }
};

}

TEST_F(QueryTest, RaycastReportsTheFirstHitWithinReach) {
    Place<BoxCollider>("far", {0, 0, 10}, vec3(2.0f));
    Place<BoxCollider>("near", {0, 0, 5}, vec3(2.0f)).isTrigger = true;  // rays see triggers
    Place<SphereCollider>("aside", {3, 0, 2}, 0.5f);

    // A null hit means the ray must miss; the distance and normal of such a case are not looked
    // at.
    struct Case { vec3 origin, direction; float reach; const char* hit; float distance; vec3 normal; };
    const Case cases[] = {
        {{0, 0, 0}, {0, 0, 1}, 100.0f, "near", 4.0f, {0, 0, -1}},
        {{0, 0, 0}, {0, 0, 3}, 100.0f, "near", 4.0f, {0, 0, -1}},   // direction need not be unit
        {{0, 0, 0}, {0, 0, 1}, 3.9f, nullptr, 0, {}},               // out of reach
        {{0, 0, 20}, {0, 0, -1}, 100.0f, "far", 9.0f, {0, 0, 1}},
        {{0, 0, 2}, {1, 0, 0}, 100.0f, "aside", 2.5f, {-1, 0, 0}},
        {{0, 5, 0}, {0, 0, 1}, 100.0f, nullptr, 0, {}},             // passes above everything
        {{0, 0, 5}, {0, 0, 1}, 100.0f, "far", 4.0f, {0, 0, -1}},     // starts inside "near": not hit
    };
    // Along z, "near" fills 4 to 6 and "far" fills 9 to 11, so the ray back from z = 20 meets
    // "far" at 11, a distance of 9. The ball "aside" begins at x = 3 - 0.5 = 2.5.
    for (const Case& c : cases) {
        RaycastHit hit;
        bool got = Physics::Raycast(c.origin, c.direction, hit, c.reach);
        // On a miss there is no collider to compare, so the checks below must be skipped.
        if (!c.hit) {
            EXPECT_FALSE(got) << "from " << c.origin.z << " hit " << (got ? hit.collider->gameObject().name : "");
            continue;
        }
        ASSERT_TRUE(got) << c.hit;
        EXPECT_EQ(hit.collider->gameObject().name, c.hit);
        EXPECT_NEAR(hit.distance, c.distance, 1e-3f) << c.hit;
        // The direction is normalized first because distance is in world units: (0, 0, 3) has to
        // give the point z = 4, not 12.
        EXPECT_NEAR(glm::length(hit.point - (c.origin + glm::normalize(c.direction) * c.distance)), 0.0f, 1e-3f) << c.hit;
        EXPECT_NEAR(glm::dot(hit.normal, c.normal), 1.0f, 1e-3f) << c.hit;
        EXPECT_EQ(hit.transform(), &hit.collider->transform());
    }
}

TEST_F(QueryTest, RaycastSeesMovedAndResizedCollidersAtOnce) {
    auto& box = Place<BoxCollider>("box", {0, 0, 5}, vec3(1.0f));
    // The step lets the physics take in the old pose and size. None follows the change below, so
    // the ray itself has to see the new ones.
    world.Step();
    box.transform().SetPosition({0, 0, 8});
    box.SetSize({1, 1, 4});
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast(vec3(0.0f), vec3(0, 0, 1), hit, 100.0f));
    // The centre is at 8 and half the new depth is 2, so the face is at 6. The old box would have
    // given 4.5.
    EXPECT_NEAR(hit.distance, 6.0f, 1e-3f);
}

// A static collider that stood still for long is looked at again only when a place above it
// or its own changes: moved itself, moved by its parent, or given a new parent that then moves.
TEST_F(QueryTest, AStaticColliderIsFoundWhereverItsOwnOrAParentsChangeTookIt) {
    GameObject& holder = GameObject::Create("holder");
    GameObject& other = GameObject::Create("other");
    auto& box = Place<BoxCollider>("box", {0, 0, 5}, vec3(1.0f));
    box.transform().SetParent(&holder.transform());
    // A miss returns -1, which matches none of the expected distances, so it fails the check
    // instead of reading a hit that was never filled.
    auto distance = [] {
        RaycastHit hit;
        return Physics::Raycast(vec3(0.0f), vec3(0, 0, 1), hit, 100.0f) ? hit.distance : -1.0f;
    };
    world.Step(20);
    EXPECT_NEAR(distance(), 4.5f, 1e-3f);
    // The box goes from z = 5 to 7 without its own local position changing, and its face is then
    // at 6.5.
    holder.transform().SetPosition({0, 0, 2});  // the parent carries it
    world.Step(20);
    EXPECT_NEAR(distance(), 6.5f, 1e-3f);
    box.transform().SetParent(&other.transform());  // where it is stays; its new parent moves it
    world.Step(20);
    // The box kept its place at z = 7 when it changed parents, so this takes it to 10 and the face
    // to 9.5. No step runs before the ray, nor before the next one.
    other.transform().SetPosition({0, 0, 3});
    EXPECT_NEAR(distance(), 9.5f, 1e-3f);
    // Local z = 1 under a parent at 3 is 4 in the world, which puts the face at 3.5.
    box.transform().SetLocalPosition({0, 0, 1});  // and it moves itself
    EXPECT_NEAR(distance(), 3.5f, 1e-3f);
}

TEST_F(QueryTest, RaycastSkipsBodiesWithDetectionOffAndDisabledColliders) {
    // The ghost and the disabled box both stand on the ray in front of the wall, so either would
    // be the first hit if it were not skipped.
    auto& body = Place<Rigidbody>("ghost", {0, 0, 3});
    body.isKinematic = true;
    body.detectCollisions = false;
    body.gameObject().AddComponent<BoxCollider>(vec3(1.0f));
    Place<BoxCollider>("off", {0, 0, 5}, vec3(1.0f)).SetEnabled(false);
    Place<BoxCollider>("wall", {0, 0, 7}, vec3(1.0f));
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast(vec3(0.0f), vec3(0, 0, 1), hit, 100.0f));
    EXPECT_EQ(hit.collider->gameObject().name, "wall");
    // The wall has a collider but no Rigidbody, so the hit names none.
    EXPECT_EQ(hit.rigidbody, nullptr);
}

TEST_F(QueryTest, OverlapSphereFindsTriggersAndBodiesInCreationOrder) {
    Place<BoxCollider>("block", {3, 0, 0}, vec3(1.0f)).isTrigger = true;
    Place<SphereCollider>("coin", {-2, 0, 0}, 0.5f).isTrigger = true;
    auto& enemy = Place<Rigidbody>("enemy", {0, 0, 1});
    enemy.isKinematic = true;
    // It fills z from -26.5 to 28.5 around the query's centre, although the object's own position
    // is off to one side.
    enemy.gameObject().AddComponent<BoxCollider>(vec3(10, 1, 55));  // a long detection box
    Place<BoxCollider>("outside", {0, 0, 40}, vec3(1.0f), vec3(0.0f));
    // Placed right at the sphere's centre, so only its being disabled keeps it out of the result.
    Place<BoxCollider>("disabled", {0, 0, 0}, vec3(1.0f)).SetEnabled(false);

    std::array<Collider*, 8> buffer{};
    int n = Physics::OverlapSphere(vec3(0.0f), 3.0f, buffer);
    std::vector<std::string> names;
    // Only the first n entries were filled; the rest of the buffer is still null.
    for (int i = 0; i < n; ++i) names.push_back(buffer[size_t(i)]->gameObject().name);
    EXPECT_EQ(names, (std::vector<std::string>{"block", "coin", "enemy"}));

    // A small buffer keeps the first ones; nothing is written past its end.
    std::array<Collider*, 3> small{};
    // Three colliders match but the span has room for two, and the result counts what was written,
    // not what was found. The third element lies just past the span and shows a write beyond it.
    EXPECT_EQ(Physics::OverlapSphere(vec3(0.0f), 3.0f, std::span<Collider*>(small.data(), 2)), 2);
    EXPECT_EQ(small[2], nullptr);
    EXPECT_EQ(Physics::OverlapSphere(vec3(0, 50, 0), 3.0f, buffer), 0);
}

TEST_F(QueryTest, PointerDownPressesTheFirstColliderUnderIt) {
    struct Press : Component {
        int count = 0;
        void OnMouseDown() override { ++count; }
    };
    GameObject& eye = GameObject::Create("camera");
    eye.AddComponent<Camera>();
    eye.transform().SetPosition({0, 0, -10});
    auto& front = Place<BoxCollider>("front", {0, 0, 0}, vec3(1.0f)).gameObject().AddComponent<Press>();
    // It stands behind the first box on the line through the screen's centre and is larger, so it
    // would be pressed too if the press went on past the first collider.
    auto& behind = Place<BoxCollider>("behind", {0, 0, 5}, vec3(3.0f)).gameObject().AddComponent<Press>();

    const vec2 centre(Screen::width() / 2.0f, Screen::height() / 2.0f);
    world.TouchDown(centre);
    world.Step();
    EXPECT_EQ(front.count, 1);
    EXPECT_EQ(behind.count, 0);

    world.TouchMove(centre + vec2(1, 0));  // held, not a new press
    world.Step();
    world.TouchUp(centre);
    world.Step();
    EXPECT_EQ(front.count, 1);

    world.TouchDown(vec2(5, 5));  // the corner misses both
    world.Step();
    // The sum is still the one press from the first touch, so neither box got a second.
    EXPECT_EQ(front.count + behind.count, 1);
}
