// A transform's change stamp: every way of moving, turning, sizing or re-parenting it moves
// the stamp on, reading it does not, and a change above it shows below.
#include "engine/core/GameObject.h"
#include "engine/core/World.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace engine;

// Runs a list of changes one after another on the same child, checking its stamp around each one.
TEST(TransformChange, EveryChangeMovesTheStampOnAndReadingDoesNot) {
    World world;
    Transform& parent = GameObject::Create("parent").transform();
    Transform& other = GameObject::Create("other").transform();
    Transform& t = GameObject::Create("child", &parent).transform();
    // The order matters, because each entry starts from the state the last one left. The child
    // goes to other and then back to parent, so the three parent changes at the end really are
    // above it.
    const std::vector<std::pair<std::string, std::function<void()>>> changes = {
        {"SetLocalPosition", [&] { t.SetLocalPosition({1, 2, 3}); }},
        {"SetLocalRotation", [&] { t.SetLocalRotation(math::Euler({0, 30, 0})); }},
        {"SetLocalScale", [&] { t.SetLocalScale({2, 2, 2}); }},
        {"SetLocalScale(float)", [&] { t.SetLocalScale(3.0f); }},
        {"SetLocalEulerAngles", [&] { t.SetLocalEulerAngles({10, 0, 0}); }},
        {"SetPosition", [&] { t.SetPosition({4, 5, 6}); }},
        {"SetRotation", [&] { t.SetRotation(math::Euler({0, 0, 45})); }},
        {"SetPositionAndRotation", [&] { t.SetPositionAndRotation({0, 1, 0}, math::Euler({0, 90, 0})); }},
        {"Translate", [&] { t.Translate({0, 0, 1}); }},
        {"Rotate", [&] { t.Rotate({0, 15, 0}); }},
        {"LookAt", [&] { t.LookAt({10, 0, 10}); }},
        {"SetParent", [&] { t.SetParent(&other); }},
        {"SetParent back, keeping the local pose", [&] { t.SetParent(&parent, false); }},
        {"the parent moves", [&] { parent.SetPosition({0, 0, 9}); }},
        {"the parent turns", [&] { parent.SetLocalRotation(math::Euler({0, 45, 0})); }},
        {"the parent grows", [&] { parent.SetLocalScale(2.0f); }},
    };
    for (const auto& [name, change] : changes) {
        // Taken afresh for each entry, so every change has to raise the stamp by itself.
        const uint64_t before = t.ChangedAt();
        (void)t.position();
        (void)t.rotation();
        (void)t.lossyScale();
        (void)t.localToWorldMatrix();
        // The four reads above ask for world values, which depend on the parents too, and even so
        // must not count as a change.
        EXPECT_EQ(t.ChangedAt(), before) << "reading before " << name;
        change();
        EXPECT_GT(t.ChangedAt(), before) << name;
        // The stamp may equal the clock shared by all transforms but not run ahead of it.
        EXPECT_LE(t.ChangedAt(), Transform::changeClock()) << name;
    }
    // A change beside it, or below it, is not a change of it.
    const uint64_t before = parent.ChangedAt();
    // other is not related to parent, while t is its child again by now: stamps pass down the
    // tree, not up or across.
    other.SetPosition({1, 1, 1});
    t.SetPosition({2, 2, 2});
    EXPECT_EQ(parent.ChangedAt(), before);
}
