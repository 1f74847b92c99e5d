// Joints: a jointed pair keeps its anchor together and its angles within the limits under
// gravity and pushes, the two sides do not collide, and either side going away (or the joint
// itself) lets the other move freely, in any order and at any time.
#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Joint.h"
#include "engine/physics/detail/PhysicsWorld.h"
#include "engine/physics/Rigidbody.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

using namespace engine;

namespace {

constexpr vec3 kHangerAt{0.0f, 3.0f, 0.0f};
constexpr vec3 kWeightAt{0.0f, 2.0f, 0.0f};
constexpr vec3 kTop{0.0f, 0.5f, 0.0f};   // the weight's top, where it hangs from

struct JointTest : ::testing::Test {
    World world{0.02f};

    static Rigidbody& Box(const char* name, vec3 at, bool kinematic) {
        GameObject& g = GameObject::Create(name);
        g.transform().SetPosition(at);
        g.AddComponent<BoxCollider>(vec3(0.4f));
        auto& body = g.AddComponent<Rigidbody>();
        body.isKinematic = kinematic;
        body.angularDrag = 0.0f;
        return body;
    }

    // A kinematic hanger with a weight hanging a metre below it by a joint on the weight.
    template <class J>
    std::pair<Rigidbody*, Rigidbody*> Hang(J*& joint) {
        Rigidbody& hanger = Box("hanger", kHangerAt, true);
        Rigidbody& weight = Box("weight", kWeightAt, false);
        joint = &weight.gameObject().AddComponent<J>();
        joint->anchor = kTop;
        joint->axis = vec3(0.0f, 1.0f, 0.0f);
        joint->SetConnectedBody(&hanger);
        return {&hanger, &weight};
    }

    // How far the two sides' anchor points are apart: the weight's top against the point of
    // the hanger it hung from at the start.
    static float AnchorGap(const Rigidbody& hanger, const Rigidbody& weight) {
        const vec3 onHanger = hanger.transform().TransformPoint(kWeightAt + kTop - kHangerAt);
        return glm::length(weight.transform().TransformPoint(kTop) - onHanger);
    }
};

// The weight's turn from its rest pose (unturned, as is the hanger): twist about the joint's
// axis (+y) and the swing's angle about each of the two other axes, degrees.
struct Angles {
    float twist, aboutX, aboutZ;
};
Angles AnglesOf(const quat& q) {
    const float twist = 2.0f * std::atan2(q.y, q.w);
    const quat t = glm::normalize(quat(q.w, 0.0f, q.y, 0.0f));
    const quat swing = q * glm::inverse(t);
    const float sign = swing.w < 0.0f ? -1.0f : 1.0f;
    const vec3 v = vec3(swing.x, swing.y, swing.z) * sign;
    return {glm::degrees(twist), glm::degrees(2.0f * std::asin(std::clamp(v.x, -1.0f, 1.0f))),
            glm::degrees(2.0f * std::asin(std::clamp(v.z, -1.0f, 1.0f)))};
}

}

TEST_F(JointTest, CharacterJointHoldsTheAnchorAndStopsAtEachLimit) {
    struct Case {
        const char* what;
        vec3 torque;             // world axes, N·m, for the whole run (a swing works against gravity)
        vec3 push;               // an impulse at the start, on top of gravity
        float Angles::*angle;    // the angle the torque drives
        float limit;             // where it must stop, degrees
    };
    const Case cases[] = {
        {"twist up to the high limit", {0, 0.3f, 0}, {0.8f, 0, 0.5f}, &Angles::twist, 60.0f},
        {"twist down to the low limit", {0, -0.3f, 0}, {0.8f, 0, 0.5f}, &Angles::twist, -15.0f},
        {"swing 1 about the swing axis (x)", {3.0f, 0, 0}, {0, 0, -0.5f}, &Angles::aboutX, 45.0f},
        {"swing 2 about z", {0, 0, -3.0f}, {-0.5f, 0, 0}, &Angles::aboutZ, -20.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        World w(0.02f);
        CharacterJoint* joint = nullptr;
        auto [hanger, weight] = Hang(joint);
        joint->swingAxis = vec3(1.0f, 0.0f, 0.0f);
        joint->lowTwistLimit = -15.0f;
        joint->highTwistLimit = 60.0f;
        joint->swing1Limit = 45.0f;
        joint->swing2Limit = 20.0f;
        w.Step();
        ASSERT_TRUE(joint->isConnected());
        weight->AddForce(c.push, ForceMode::Impulse);
        float reached = 0.0f, worstGap = 0.0f;
        for (int i = 0; i < 150; ++i) {
            weight->AddTorque(c.torque);
            w.Step();
            const float a = AnglesOf(weight->rotation()).*c.angle;
            reached = c.limit > 0.0f ? std::max(reached, a) : std::min(reached, a);
            worstGap = std::max(worstGap, AnchorGap(*hanger, *weight));
        }
        EXPECT_NEAR(reached, c.limit, 6.0f);
        EXPECT_LT(worstGap, 0.03f);
    }
}

TEST_F(JointTest, HingeTurnsAboutItsAxisOnlyAndBetweenItsLimits) {
    struct Case {
        vec3 torque;
        float limit;
    };
    for (const Case& c : {Case{{0, 0.4f, 0}, 50.0f}, Case{{0, -0.4f, 0}, -25.0f}}) {
        SCOPED_TRACE(c.limit);
        World w(0.02f);
        HingeJoint* joint = nullptr;
        auto [hanger, weight] = Hang(joint);
        joint->useLimits = true;
        joint->limits = {-25.0f, 50.0f};
        weight->AddForce(vec3(1.0f, 0.0f, 0.0f), ForceMode::Impulse);   // would swing it, but the hinge holds
        float reached = 0.0f, offAxis = 0.0f, worstGap = 0.0f;
        for (int i = 0; i < 150; ++i) {
            weight->AddTorque(c.torque + vec3(0.2f, 0.0f, 0.2f));
            w.Step();
            const Angles a = AnglesOf(weight->rotation());
            reached = c.limit > 0.0f ? std::max(reached, a.twist) : std::min(reached, a.twist);
            offAxis = std::max({offAxis, std::abs(a.aboutX), std::abs(a.aboutZ)});
            worstGap = std::max(worstGap, AnchorGap(*hanger, *weight));
        }
        EXPECT_NEAR(reached, c.limit, 6.0f);
        EXPECT_LT(offAxis, 3.0f);
        EXPECT_LT(worstGap, 0.03f);
    }
}

TEST_F(JointTest, JointedBodiesPassThroughEachOtherUnlessCollisionIsOn) {
    for (bool enableCollision : {false, true}) {
        SCOPED_TRACE(enableCollision);
        World w(0.02f);
        Rigidbody& a = Box("a", vec3(0.0f, 2.0f, 0.0f), false);
        Rigidbody& b = Box("b", vec3(0.2f, 2.0f, 0.0f), false);   // half inside a
        a.useGravity = b.useGravity = false;
        auto& joint = b.gameObject().AddComponent<CharacterJoint>();
        joint.SetConnectedBody(&a);
        joint.enableCollision = enableCollision;
        w.Step(10);
        EXPECT_EQ(w.engine().Service<PhysicsWorld>().contactPairCount() > 0, enableCollision);
    }
}

TEST_F(JointTest, TheWeightFallsFreelyOnceEitherSideOrTheJointGoes) {
    enum Action { DestroyHanger, DestroyHangersBody, DisableHangersBody, DestroyJoint, DisableJoint, DestroyJointsBody };
    struct Case {
        const char* what;
        bool jointOnHanger;   // the joint on the kinematic hanger, connected to the weight
        Action action;
    };
    const Case cases[] = {
        {"hanger destroyed", false, DestroyHanger},
        {"hanger's body destroyed", false, DestroyHangersBody},
        {"hanger's body disabled", false, DisableHangersBody},
        {"joint destroyed", false, DestroyJoint},
        {"joint disabled", false, DisableJoint},
        {"joint on the hanger, hanger's body destroyed", true, DestroyJointsBody},
        {"joint on the hanger, hanger destroyed", true, DestroyHanger},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        World w(0.02f);
        Rigidbody& hanger = Box("hanger", kHangerAt, true);
        Rigidbody& weight = Box("weight", kWeightAt, false);
        Rigidbody& jointSide = c.jointOnHanger ? hanger : weight;
        auto& joint = jointSide.gameObject().AddComponent<CharacterJoint>();
        joint.anchor = jointSide.transform().InverseTransformPoint(kWeightAt + kTop);
        joint.SetConnectedBody(c.jointOnHanger ? &weight : &hanger);
        w.StepSeconds(0.5f);
        ASSERT_TRUE(joint.isConnected());
        ASSERT_NEAR(weight.transform().position().y, kWeightAt.y, 0.05f);
        switch (c.action) {
        case DestroyHanger: Object::Destroy(hanger.gameObject()); break;
        case DestroyHangersBody:
        case DestroyJointsBody: Object::Destroy(hanger); break;
        case DisableHangersBody: hanger.SetEnabled(false); break;
        case DestroyJoint: Object::Destroy(joint); break;
        case DisableJoint: joint.SetEnabled(false); break;
        }
        w.StepSeconds(0.5f);
        // About g t² / 2 = 1.2 below in half a second of free fall.
        EXPECT_LT(weight.transform().position().y, kWeightAt.y - 1.0f);
    }
}

TEST_F(JointTest, AJointWithoutABodyOfItsOwnHoldsNothingAndSaysWhy) {
    Rigidbody& hanger = Box("hanger", kHangerAt, true);
    GameObject& loose = GameObject::Create("loose");
    auto& joint = loose.AddComponent<HingeJoint>();
    joint.SetConnectedBody(&hanger);
    auto& selfJoint = hanger.gameObject().AddComponent<CharacterJoint>();
    selfJoint.SetConnectedBody(&hanger);
    LogCapture log;
    world.Step(3);
    EXPECT_FALSE(joint.isConnected());
    EXPECT_FALSE(selfJoint.isConnected());
    const auto texts = log.Texts();
    auto count = [&](const char* part) {
        return std::count_if(texts.begin(), texts.end(), [&](const std::string& t) { return t.find(part) != std::string::npos; });
    };
    EXPECT_EQ(count("HingeJoint on \"loose\" holds nothing: its object has no Rigidbody; add one"), 1) << "once, not every step";
    EXPECT_EQ(count("CharacterJoint on \"hanger\" holds nothing: it is connected to its own body"), 1);
}

TEST_F(JointTest, HoldsAgainAfterItsBodiesAreRebuiltOrComeBack) {
    CharacterJoint* joint = nullptr;
    auto [hanger, weight] = Hang(joint);
    world.StepSeconds(0.2f);
    // Kinematic and back rebuilds the weight's Bullet body; re-enabling the hanger brings it
    // back into the world. Either way the joint takes hold again where it held before.
    weight->isKinematic = true;
    world.Step();
    weight->isKinematic = false;
    hanger->SetEnabled(false);
    hanger->SetEnabled(true);
    world.StepSeconds(0.5f);
    EXPECT_TRUE(joint->isConnected());
    EXPECT_LT(AnchorGap(*hanger, *weight), 0.03f);
    // A connected body destroyed leaves it broken; a new one makes it hold again.
    Object::DestroyImmediate(hanger->gameObject());
    world.Step();
    EXPECT_FALSE(joint->isConnected());
    Rigidbody& second = Box("second hanger", weight->transform().position() + vec3(0.0f, 1.0f, 0.0f), true);
    joint->SetConnectedBody(&second);
    const float y = weight->transform().position().y;
    world.StepSeconds(0.5f);
    EXPECT_TRUE(joint->isConnected());
    EXPECT_NEAR(weight->transform().position().y, y, 0.1f);
}

// A chain of three, torn down in every order, with steps in between or not, and the world
// ending with what is left: nothing dangles (the sanitizer build checks the memory).
TEST_F(JointTest, AnyOrderOfDestructionIsSafe) {
    std::array<int, 4> order{0, 1, 2, 3};   // hanger, middle, end, the world
    do {
        for (bool stepBetween : {false, true}) {
            World w(0.02f);
            Rigidbody& hanger = Box("hanger", kHangerAt, true);
            Rigidbody& middle = Box("middle", kWeightAt, false);
            Rigidbody& end = Box("end", kWeightAt - vec3(0.0f, 1.0f, 0.0f), false);
            middle.gameObject().AddComponent<CharacterJoint>().SetConnectedBody(&hanger);
            end.gameObject().AddComponent<HingeJoint>().SetConnectedBody(&middle);
            hanger.gameObject().AddComponent<CharacterJoint>();   // holds the hanger to the world
            w.Step(3);
            GameObject* objects[] = {&hanger.gameObject(), &middle.gameObject(), &end.gameObject()};
            for (int k : order) {
                if (k == 3) break;   // the world goes with the rest still in it
                Object::DestroyImmediate(objects[k]);
                if (stepBetween) w.Step();
            }
        }
    } while (std::next_permutation(order.begin(), order.end()));
}

// A limb below the part it hangs from, whose body came into the world first: each step writes
// the part after the limb, and the limb must still be drawn where the simulation holds it.
TEST_F(JointTest, ALimbBelowItsPartIsDrawnWhereItIsWhateverTheOrderOfTheirBodies) {
    GameObject& part = GameObject::Create("part");
    part.transform().SetPosition(kHangerAt);
    GameObject& limb = GameObject::Create("limb");
    limb.transform().SetParent(&part.transform(), false);
    limb.transform().SetLocalPosition(kWeightAt - kHangerAt);
    limb.AddComponent<BoxCollider>(vec3(0.4f));
    Rigidbody& limbBody = limb.AddComponent<Rigidbody>();
    part.AddComponent<BoxCollider>(vec3(0.4f));
    Rigidbody& partBody = part.AddComponent<Rigidbody>();
    auto& joint = limb.AddComponent<CharacterJoint>();
    joint.anchor = kTop;
    joint.SetConnectedBody(&partBody);
    partBody.AddForce(vec3(2.0f, 0.0f, 0.0f), ForceMode::Impulse);
    float drawnAside = 0.0f;
    for (int i = 0; i < 50; ++i) {
        world.Step();
        drawnAside = std::max(drawnAside, glm::length(limbBody.position() - limb.transform().position()));
    }
    EXPECT_LT(drawnAside, 1e-4f);
    EXPECT_GT(part.transform().position().x, kHangerAt.x + 1.0f);
}
