// Contact rules: which pairs report, enter once, stay every step, exit when apart, nothing
// after a collider is disabled or destroyed, and a fixed order.
#include "engine/core/World.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Collision.h"
#include "engine/physics/detail/PhysicsWorld.h"
#include "engine/physics/Rigidbody.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace engine;

namespace {

// Exercises contact reporting by stepping small scenes and comparing the callbacks heard with the
// ones expected. Components on the scene objects append one text line per callback to this shared
// log, in the order the engine calls them, so a test can count an entry or compare the whole
// sequence. The fixture empties the log before a test and supplies a world and helpers for static
// boxes and balls with bodies. Tests that loop over cases build a fresh world per case and must
// clear the log themselves. Within a test the order is to build objects, step, check, and clear
// the log before the next phase, since entries otherwise accumulate.
std::vector<std::string> g_log;

// Logs every contact callback as "<own object>.<Callback>(<other collider's object>)".
class ContactLog : public Component {
public:
    void OnTriggerEnter(Collider& c) override { Add("TriggerEnter", c.gameObject()); }
    void OnTriggerStay(Collider& c) override { Add("TriggerStay", c.gameObject()); }
    void OnTriggerExit(Collider& c) override { Add("TriggerExit", c.gameObject()); }
    // Besides logging, keeps the contact count and first normal of the latest enter. Stay and exit
    // leave both values alone, so they describe the moment of touching, not the resting state.
    void OnCollisionEnter(Collision& c) override {
        Add("CollisionEnter", *c.gameObject);
        lastContacts = c.contactCount();
        // Contact 0 is read only when there is one; otherwise lastNormal keeps its earlier value.
        if (c.contactCount() > 0) lastNormal = c.GetContact(0).normal;
    }
    void OnCollisionStay(Collision& c) override { Add("CollisionStay", *c.gameObject); }
    void OnCollisionExit(Collision& c) override { Add("CollisionExit", *c.gameObject); }
    int lastContacts = 0;
    vec3 lastNormal{0.0f};

private:
    // Objects are told apart by name alone, so two objects in one scene must not share a name or
    // their entries would merge.
    void Add(const char* what, GameObject& other) { g_log.push_back(gameObject().name + "." + what + "(" + other.name + ")"); }
};

// Matches whole entries exactly: "wall.TriggerStay(ball)" does not count "ball.TriggerStay(wall)",
// so both sides of a pair are checked separately.
int Count(const std::string& entry) { return int(std::count(g_log.begin(), g_log.end(), entry)); }

struct ContactTest : ::testing::Test {
    World world{0.02f};  // one physics step per frame
    void SetUp() override { g_log.clear(); }

    // Adds no Rigidbody, so the box is a static collider. Two of these do not report to each other
    // even when they overlap, which lets tests place boxes freely.
    GameObject& Box(const std::string& name, vec3 at, vec3 size, bool trigger) {
        GameObject& g = GameObject::Create(name);
        g.transform().SetPosition(at);
        g.AddComponent<BoxCollider>(size).isTrigger = trigger;
        g.AddComponent<ContactLog>();
        return g;
    }
    // Unlike Box, gives the object a body, so it can report against static colliders. A kinematic
    // ball stays where the test puts it; a dynamic one falls.
    GameObject& Ball(const std::string& name, vec3 at, float radius, bool trigger, bool kinematic) {
        GameObject& g = GameObject::Create(name);
        g.transform().SetPosition(at);
        g.AddComponent<SphereCollider>(radius).isTrigger = trigger;
        auto& body = g.AddComponent<Rigidbody>();
        body.isKinematic = kinematic;
        body.useGravity = !kinematic;
        g.AddComponent<ContactLog>();
        return g;
    }
};

}

TEST_F(ContactTest, KinematicTriggerEntersOnceStaysEveryStepAndExitsOnce) {
    Box("wall", {0, 0, 0}, {1, 1, 1}, true);
    GameObject& ball = Ball("ball", {0, 0, -3}, 0.25f, true, true);
    // The ball's near side is at z = -2.75 and the wall's face at z = -0.5, so this step must find
    // no contact.
    world.Step();
    EXPECT_TRUE(g_log.empty());

    ball.transform().SetPosition({0, 0, 0});
    // Of the five steps the first gives the enter and the other four a stay each: a step that
    // reports enter does not report stay as well.
    world.Step(5);
    EXPECT_EQ(Count("ball.TriggerEnter(wall)"), 1);
    EXPECT_EQ(Count("wall.TriggerEnter(ball)"), 1);
    EXPECT_EQ(Count("ball.TriggerStay(wall)"), 4);
    EXPECT_EQ(Count("wall.TriggerStay(ball)"), 4);

    g_log.clear();
    ball.transform().SetPosition({0, 0, 3});
    world.Step(3);
    // Comparing the whole log also proves that the two steps after the exit add nothing. The wall
    // is first because it was created first.
    EXPECT_EQ(g_log, (std::vector<std::string>{"wall.TriggerExit(ball)", "ball.TriggerExit(wall)"}));
}

TEST_F(ContactTest, WhichPairsReport) {
    // Each case places two colliders overlapping at the origin and says whether they report.
    struct Case {
        const char* name;
        // The kinematic flags count only where the matching body flag is set; without a body the
        // collider is static.
        bool aBody, aKinematic, aTrigger, bBody, bKinematic, bTrigger;
        const char* expected;  // first callback the first object gets, "" for none
    };
    const Case cases[] = {
        {"static trigger vs static solid", false, false, true, false, false, false, ""},
        {"static solid vs static solid", false, false, false, false, false, false, ""},
        {"static trigger vs static trigger", false, false, true, false, false, true, ""},
        {"kinematic trigger vs static trigger", true, true, true, false, false, true, "a.TriggerEnter(b)"},
        {"kinematic trigger vs kinematic trigger", true, true, true, true, true, true, "a.TriggerEnter(b)"},
        {"kinematic solid vs static trigger", true, true, false, false, false, true, "a.TriggerEnter(b)"},
        {"kinematic solid vs static solid", true, true, false, false, false, false, "a.CollisionEnter(b)"},
    };
    for (const Case& c : cases) {
        // Declared before the objects because Create takes no world: the test relies on them
        // landing in w, not in the fixture's world.
        World w(0.02f);
        g_log.clear();
        for (int side = 0; side < 2; ++side) {
            bool body = side == 0 ? c.aBody : c.bBody;
            GameObject& g = GameObject::Create(side == 0 ? "a" : "b");
            g.AddComponent<BoxCollider>(vec3(1.0f)).isTrigger = side == 0 ? c.aTrigger : c.bTrigger;
            if (body) {
                auto& rb = g.AddComponent<Rigidbody>();
                rb.isKinematic = side == 0 ? c.aKinematic : c.bKinematic;
            }
            g.AddComponent<ContactLog>();
        }
        // The second step may add stays, which do no harm where a report is expected, as only the
        // first entry is compared. Where none is expected, both steps must be silent.
        w.Step(2);
        if (*c.expected == 0) {
            EXPECT_TRUE(g_log.empty()) << c.name << ": got " << (g_log.empty() ? "" : g_log[0]);
        } else {
            // Must be an ASSERT: the next line reads entry 0, which an empty log does not have.
            ASSERT_FALSE(g_log.empty()) << c.name;
            EXPECT_EQ(g_log[0], c.expected) << c.name;
        }
    }
}

// Disabled, a collider reports nothing more; destroyed, it is in the world until the end of the
// frame it goes in, and reports that frame's step (its pairs then end silently).
TEST_F(ContactTest, DisabledOrDestroyedColliderReportsNothingMore) {
    // The first two take effect at once, the last two at the end of the frame; the expected number
    // of stays below depends on this split.
    enum class How { DisableCollider, DeactivateObject, DestroyCollider, DestroyObject };
    for (How how : {How::DisableCollider, How::DeactivateObject, How::DestroyCollider, How::DestroyObject}) {
        World w(0.02f);
        g_log.clear();
        Box("wall", {0, 0, 0}, {1, 1, 1}, true);
        GameObject& ball = Ball("ball", {0, 0, 0}, 0.25f, true, true);
        // Leaves an established contact (an enter, then a stay), so that whatever comes after the
        // clear is due to the action under test.
        w.Step(2);
        ASSERT_EQ(Count("wall.TriggerEnter(ball)"), 1) << int(how);
        g_log.clear();
        switch (how) {
        case How::DisableCollider: ball.GetComponent<SphereCollider>()->SetEnabled(false); break;
        case How::DeactivateObject: ball.SetActive(false); break;
        case How::DestroyCollider: Object::Destroy(ball.GetComponent<SphereCollider>()); break;
        case How::DestroyObject: Object::Destroy(ball); break;
        }
        const bool destroyed = how == How::DestroyCollider || how == How::DestroyObject;
        w.Step(1);
        // A destroyed ball still takes part in this one step, giving one stay; a disabled or
        // deactivated one is already out, giving none. Neither way produces an exit.
        EXPECT_EQ(Count("wall.TriggerStay(ball)"), destroyed ? 1 : 0) << int(how);
        EXPECT_EQ(Count("wall.TriggerExit(ball)"), 0) << int(how);
        g_log.clear();
        // By now the destroyed ball is gone too, so all four ways must be silent.
        w.Step(3);
        EXPECT_TRUE(g_log.empty()) << int(how) << ": " << (g_log.empty() ? "" : g_log[0]);
    }
}

// A shot that asks to go on its first touch is still in the world for the rest of the step:
// every pair of that step reports, on both sides, as for any other object.
TEST_F(ContactTest, AnObjectThatGoesLaterInTheFrameHearsTheRestOfItsStep) {
    struct GoesOnTouch : Component {
        // Runs again for each further enter in the same step, so Destroy is called repeatedly on
        // an object already due to go.
        void OnTriggerEnter(Collider&) override { Object::Destroy(&gameObject()); }
    };
    // The two boxes span x from -0.8 to 0.2 and from -0.2 to 0.8, so a ball of radius 0.25 at the
    // origin touches both. They overlap each other too, but as static triggers they do not report.
    Box("a", {-0.3f, 0, 0}, {1, 1, 1}, true);
    Box("b", {0.3f, 0, 0}, {1, 1, 1}, true);
    GameObject& shot = Ball("shot", {0, 0, 0}, 0.25f, true, true);
    shot.AddComponent<GoesOnTouch>();
    // Only 0.1 from the shot, and touching both boxes, this ball gives the shot a partner with a
    // body and stays behind to show that other pairs carry on.
    Ball("other", {0, 0, 0.1f}, 0.25f, true, true);
    world.Step(1);
    for (const char* heard : {"shot.TriggerEnter(a)", "shot.TriggerEnter(b)", "shot.TriggerEnter(other)", "a.TriggerEnter(shot)",
                              "b.TriggerEnter(shot)", "other.TriggerEnter(shot)"})
        EXPECT_EQ(Count(heard), 1) << heard;
    g_log.clear();
    world.Step(2);
    // Searching for the bare name rules out stays and exits alike, on either side of a pair.
    for (const std::string& line : g_log) EXPECT_EQ(line.find("shot"), std::string::npos) << line;
    // Guards against the check above passing merely because all reporting stopped.
    EXPECT_EQ(Count("other.TriggerStay(a)"), 2);
}

TEST_F(ContactTest, ColliderDisabledInsideACallbackGetsNoFurtherCallbacks) {
    // The wall switches the ball's collider off on enter: the ball hears nothing, ever.
    struct Switcher : Component {
        // Must be set before the first step, as the callback uses it without a null check.
        Collider* target = nullptr;
        void OnTriggerEnter(Collider&) override { target->SetEnabled(false); }
    };
    GameObject& wall = Box("wall", {0, 0, 0}, {1, 1, 1}, true);
    GameObject& ball = Ball("ball", {0, 0, 0}, 0.25f, true, true);
    // The order matters twice: the wall's log is added before the switcher, so it records the
    // enter first, and the wall is created before the ball, so its side is called while the ball's
    // is still pending.
    wall.AddComponent<Switcher>().target = ball.GetComponent<SphereCollider>();  // after the wall's log
    world.Step(3);
    EXPECT_EQ(Count("wall.TriggerEnter(ball)"), 1);
    EXPECT_EQ(Count("ball.TriggerEnter(wall)"), 0);
    // The contact must not survive as a stay in the two later steps either.
    EXPECT_EQ(Count("wall.TriggerStay(ball)"), 0);
}

TEST_F(ContactTest, CallbacksGoToTheColliderObjectAndItsBodyObject) {
    Box("zone", {0, 0, 0}, {2, 2, 2}, true);
    // The root has a body but no collider; the sphere is on its child. This separates the
    // collider's object from the body's object.
    GameObject& root = GameObject::Create("root");
    auto& body = root.AddComponent<Rigidbody>();
    body.isKinematic = true;
    root.AddComponent<ContactLog>();
    GameObject& part = GameObject::Create("part", &root.transform());
    part.AddComponent<SphereCollider>(0.3f);
    part.AddComponent<ContactLog>();
    world.Step();
    EXPECT_EQ(Count("part.TriggerEnter(zone)"), 1);
    EXPECT_EQ(Count("root.TriggerEnter(zone)"), 1);
    // The other side is told of the collider's object, not of the body's: the entry names "part",
    // not "root".
    EXPECT_EQ(Count("zone.TriggerEnter(part)"), 1);
    EXPECT_EQ(part.GetComponent<SphereCollider>()->attachedRigidbody(), &body);
}

TEST_F(ContactTest, DynamicBodyLandsOnTheGroundAndCollides) {
    // Centred at -0.5 and 1 high, so its top is at y = 0. A crate with half size 0.25 therefore
    // rests at y = 0.25.
    Box("ground", {0, -0.5f, 0}, {10, 1, 10}, false);
    GameObject& crate = GameObject::Create("crate");
    crate.transform().SetPosition({0, 1.0f, 0});
    crate.AddComponent<BoxCollider>(vec3(0.5f));
    crate.AddComponent<Rigidbody>();
    auto& log = crate.AddComponent<ContactLog>();
    // The crate's underside starts 0.75 above the ground, a fall of about 0.4 s, which leaves some
    // 1.6 s of resting contact for the stays.
    world.StepSeconds(2.0f);
    EXPECT_EQ(Count("crate.CollisionEnter(ground)"), 1);
    EXPECT_EQ(Count("ground.CollisionEnter(crate)"), 1);
    EXPECT_GT(Count("crate.CollisionStay(ground)"), 10);
    // Together with the single enter, this shows that the contact holds without flickering once
    // made.
    EXPECT_EQ(Count("crate.CollisionExit(ground)"), 0);
    EXPECT_NEAR(crate.transform().position().y, 0.25f, 0.03f);
    EXPECT_GT(log.lastContacts, 0);
    EXPECT_GT(log.lastNormal.y, 0.9f);  // from the ground toward the crate
}

TEST_F(ContactTest, DynamicBodyFallsThroughATrigger) {
    Box("gate", {0, 0, 0}, {4, 0.5f, 4}, true);
    // The solid drop is reported as a trigger contact because the gate is a trigger; one trigger
    // in the pair is enough.
    Ball("drop", {0, 2, 0}, 0.2f, false, false);
    world.StepSeconds(2.0f);
    EXPECT_EQ(Count("drop.TriggerEnter(gate)"), 1);
    EXPECT_EQ(Count("gate.TriggerEnter(drop)"), 1);
    EXPECT_EQ(Count("gate.TriggerExit(drop)"), 1);
    // Free fall from y = 2 for 2 s covers nearly 20 units, so being below -2 shows that the gate
    // did not hold the drop.
    EXPECT_LT(world.scene().Find("drop")->transform().position().y, -2.0f);
}

TEST_F(ContactTest, OrderFollowsCreationNotPlacement) {
    // Three walls created in order c, a, b; one ball touches all. Enters come in creation order
    // of the walls, and each pair's lower-created side hears first.
    Box("c", {1, 0, 0}, {1, 1, 1}, true);
    Box("a", {-1, 0, 0}, {1, 1, 1}, true);
    Box("b", {0, 0, 0}, {1, 1, 1}, true);
    // Starts out of reach so that all three contacts begin in the same later step. A radius of 1.2
    // then reaches the outer boxes, whose near faces are 0.5 from the centre.
    GameObject& ball = Ball("ball", {0, 0, -5}, 1.2f, true, true);
    world.Step();
    ball.transform().SetPosition({0, 0, 0});
    world.Step();
    // The order c, a, b agrees with neither the names nor the positions along x (a, b, c), so
    // sorting by either would fail here.
    EXPECT_EQ(g_log, (std::vector<std::string>{"c.TriggerEnter(ball)", "ball.TriggerEnter(c)", "a.TriggerEnter(ball)",
                                               "ball.TriggerEnter(a)", "b.TriggerEnter(ball)", "ball.TriggerEnter(b)"}));
}

TEST_F(ContactTest, ResizedBoxTakesEffectAtTheNextStep) {
    GameObject& zone = Box("zone", {0, 0, 0}, {1, 1, 1}, true);
    Ball("ball", {0, 0, 10}, 0.2f, true, true);
    world.Step();
    EXPECT_TRUE(g_log.empty());
    // Half of 55 is 27.5, well past the ball at z = 10. Neither object moves, so the new size
    // alone must cause the enter, and the old size the exit.
    zone.GetComponent<BoxCollider>()->SetSize({10, 1, 55});
    world.Step();
    EXPECT_EQ(Count("zone.TriggerEnter(ball)"), 1);
    zone.GetComponent<BoxCollider>()->SetSize({1, 1, 1});
    world.Step();
    EXPECT_EQ(Count("zone.TriggerExit(ball)"), 1);
}

TEST_F(ContactTest, SwitchingDetectCollisionsOffEndsContactsSilently) {
    Box("wall", {0, 0, 0}, {1, 1, 1}, true);
    GameObject& ball = Ball("ball", {0, 0, 0}, 0.25f, true, true);
    world.Step();
    ASSERT_EQ(Count("wall.TriggerEnter(ball)"), 1);
    g_log.clear();
    ball.GetComponent<Rigidbody>()->detectCollisions = false;
    world.Step(2);
    EXPECT_TRUE(g_log.empty());
    // The contact was dropped, not paused, so the overlap that was there all along reports a new
    // enter.
    ball.GetComponent<Rigidbody>()->detectCollisions = true;
    world.Step();
    EXPECT_EQ(Count("wall.TriggerEnter(ball)"), 1);
}

TEST_F(ContactTest, EachColliderOfACompoundBodyReportsItsOwnContacts) {
    // A dumbbell: one body, two solid spheres on child objects, dropped flat onto the ground.
    Box("ground", {0, -0.5f, 0}, {10, 1, 10}, false);
    GameObject& bell = GameObject::Create("bell");
    bell.transform().SetPosition({0, 1.0f, 0});
    // The body sits on the parent, which has no collider of its own; the spheres on the children
    // make up its shape.
    bell.AddComponent<Rigidbody>();
    bell.AddComponent<ContactLog>();
    for (float x : {-1.0f, 1.0f}) {
        GameObject& end = GameObject::Create(x < 0 ? "left" : "right", &bell.transform());
        end.transform().SetLocalPosition({x, 0, 0});
        end.AddComponent<SphereCollider>(0.3f);
        end.AddComponent<ContactLog>();
    }
    world.StepSeconds(1.5f);
    EXPECT_EQ(Count("left.CollisionEnter(ground)"), 1);
    EXPECT_EQ(Count("right.CollisionEnter(ground)"), 1);
    EXPECT_EQ(Count("bell.CollisionEnter(ground)"), 2);  // once for each of its colliders
    EXPECT_EQ(Count("ground.CollisionEnter(left)"), 1);
    EXPECT_EQ(Count("ground.CollisionEnter(right)"), 1);
    // The spheres have radius 0.3 and lie level with the parent, so resting on both puts the
    // parent at y = 0.3.
    EXPECT_NEAR(bell.transform().position().y, 0.3f, 0.03f);
    // The first child is the left end. Its x still being about -1 shows that the bell neither
    // turned nor slid.
    EXPECT_NEAR(world.scene().Find("bell")->transform().GetChild(0).position().x, -1.0f, 0.05f);
}

TEST_F(ContactTest, TriggerOverlapIsExactForEveryShapePair) {
    // A kinematic trigger probe placed next to a static collider; overlap or a near miss.
    enum class S { Box, Sphere, Hull };
    struct Case {
        const char* name;
        S probe, target;
        vec3 at;          // the probe's position; the target sits at the origin
        float yaw;        // the target's turn about y, degrees
        bool touches;
    };
    // Cases sit just inside or outside the true surface, so a test by bounding boxes would fail
    // some. Boxes have side 1 and spheres radius 0.3. For example, a sphere at (0.68, 0.68) is
    // 0.18 from the corner at (0.5, 0.5) on each axis, a distance of 0.255, and touches, although
    // at 0.72 it does not. The hull's tip is at x = 0.5: a sphere at 0.7 reaches in to 0.4, one at
    // 0.9 only to 0.6.
    const Case cases[] = {
        {"box face to face", S::Box, S::Box, {0.99f, 0, 0}, 0, true},
        {"box face gap", S::Box, S::Box, {1.01f, 0, 0}, 0, false},
        {"box against one turned a right angle", S::Box, S::Box, {0.99f, 0.3f, 0}, 90, true},
        {"box beside one turned a right angle", S::Box, S::Box, {0.3f, 0, 1.01f}, 90, false},
        {"box past a turned corner", S::Box, S::Box, {1.2f, 0, 0}, 45, true},   // corner reaches 0.707
        {"box against a turned face", S::Box, S::Box, {0.8f, 0, 0.8f}, 45, true},    // nearest corner 0.42 out along the normal, face at 0.5
        {"box off a turned face", S::Box, S::Box, {0.9f, 0, 0.9f}, 45, false},
        {"sphere near a corner", S::Sphere, S::Box, {0.68f, 0.68f, 0}, 0, true},
        {"sphere off a corner", S::Sphere, S::Box, {0.72f, 0.72f, 0}, 0, false},  // 0.311 from it
        {"sphere to sphere", S::Sphere, S::Sphere, {0.58f, 0, 0}, 0, true},
        {"sphere gap", S::Sphere, S::Sphere, {0.62f, 0, 0}, 0, false},
        {"sphere into hull", S::Sphere, S::Hull, {0.7f, 0, 0}, 0, true},
        {"sphere beside hull", S::Sphere, S::Hull, {0.9f, 0, 0}, 0, false},
        {"box into hull", S::Box, S::Hull, {0.9f, 0, 0}, 0, true},
    };
    // The return type is spelled out because the branches yield different collider types; the
    // common base lets the caller set isTrigger on whichever was added.
    auto add = [](GameObject& g, S s) -> Collider& {
        switch (s) {
        case S::Box: return g.AddComponent<BoxCollider>(vec3(1.0f));
        case S::Sphere: return g.AddComponent<SphereCollider>(0.3f);
        case S::Hull: {
            auto& hull = g.AddComponent<MeshCollider>();  // a tetrahedron-like wedge, 0.5 out along x
            hull.SetConvexPoints({{0.5f, 0, 0}, {-0.5f, 0.5f, 0}, {-0.5f, -0.5f, 0.5f}, {-0.5f, -0.5f, -0.5f}});
            return hull;
        }
        }
        // No listed shape gets here; it gives the lambda a return value on the path after the
        // switch.
        return g.AddComponent<BoxCollider>();
    };
    for (const Case& c : cases) {
        World w(0.02f);
        g_log.clear();
        GameObject& target = GameObject::Create("target");
        target.transform().SetEulerAngles({0, c.yaw, 0});
        add(target, c.target);
        GameObject& probe = GameObject::Create("probe");
        probe.transform().SetPosition(c.at);
        add(probe, c.probe).isTrigger = true;
        // The target has no body, so the probe needs one for the pair to report at all.
        probe.AddComponent<Rigidbody>().isKinematic = true;
        probe.AddComponent<ContactLog>();
        w.Step();
        EXPECT_EQ(Count("probe.TriggerEnter(target)"), c.touches ? 1 : 0) << c.name;
    }
}

namespace {
// Takes its contact callbacks from a base class, and one more privately: a type that has a
// callback anywhere below Component hears it, whoever declared it.
class InheritedLog final : public ContactLog {
    // Replaces the base's version without calling it, so an exit logs this text instead of
    // "zone.TriggerExit(ball)". The enter still goes through the inherited callback.
    void OnTriggerExit(Collider&) override { g_log.push_back("private exit"); }
};
}

TEST_F(ContactTest, CallbacksReachComponentsThatHaveThemFromABaseOrPrivately) {
    GameObject& zone = GameObject::Create("zone");
    zone.AddComponent<BoxCollider>(vec3(2.0f)).isTrigger = true;
    zone.AddComponent<InheritedLog>();
    // The ball is solid, so the zone is the trigger of this pair.
    GameObject& ball = Ball("ball", {0, 0, 0}, 0.2f, false, true);
    world.Step();
    EXPECT_EQ(Count("zone.TriggerEnter(ball)"), 1);
    ball.transform().SetPosition({10, 0, 0});
    world.Step();
    EXPECT_EQ(Count("private exit"), 1);
    // Looking up by the exact type and by the base type must find the same component.
    EXPECT_EQ(zone.GetComponent<InheritedLog>(), zone.GetComponent<ContactLog>()) << "a final type is found by its tag";
}
