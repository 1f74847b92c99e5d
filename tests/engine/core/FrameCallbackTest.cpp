#include "engine/core/World.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace engine;

namespace {

std::vector<std::string> g_calls;

// Game components keep their lifecycle overrides protected or private; the scene must still
// see them, however the override is declared or inherited.
class ProtectedUpdate : public Behaviour {
protected:
    void Update() override { g_calls.push_back("protected"); }
};
class PrivateLate : public Behaviour {
    void LateUpdate() override { g_calls.push_back("private late"); }
};
class InheritsOverride : public ProtectedUpdate {};
class Overloaded : public Behaviour {
public:
    void Update(int) {}
    void Update() override { g_calls.push_back("overloaded"); }
};
class StartOnly : public Behaviour {
public:
    void Start() override { g_calls.push_back(gameObject().name + ".Start"); }
};
class Switcher : public Behaviour {
public:
    Ref<Component> other;
    void Update() override {
        g_calls.push_back("switcher");
        if (other) other->SetEnabled(false);
    }
};
class Counter : public Behaviour {
public:
    void Start() override { g_calls.push_back("counter.Start"); }
    void Update() override { g_calls.push_back("counter"); }
};

}

TEST(FrameCallbacks, EveryWayOfOverridingIsCalled) {
    World world;
    g_calls.clear();
    GameObject::Create("a").AddComponent<ProtectedUpdate>();
    GameObject::Create("b").AddComponent<PrivateLate>();
    GameObject::Create("c").AddComponent<InheritsOverride>();
    GameObject::Create("d").AddComponent<Overloaded>();
    world.Step();
    EXPECT_EQ(g_calls, (std::vector<std::string>{"protected", "protected", "overloaded", "private late"}));
}

// A component disabled by an earlier one's Update misses this frame's Update; enabled again it
// is called from the next frame without starting twice.
TEST(FrameCallbacks, DisablingTakesEffectWithinTheFrame) {
    World world;
    g_calls.clear();
    auto& switcher = GameObject::Create("s").AddComponent<Switcher>();
    auto& counter = GameObject::Create("c").AddComponent<Counter>();
    world.Step();
    EXPECT_EQ(g_calls, (std::vector<std::string>{"counter.Start", "switcher", "counter"}));
    g_calls.clear();
    switcher.other = &counter;
    world.Step();
    EXPECT_EQ(g_calls, (std::vector<std::string>{"switcher"}));
    switcher.other = nullptr;
    counter.SetEnabled(true);
    g_calls.clear();
    world.Step();
    EXPECT_EQ(g_calls, (std::vector<std::string>{"switcher", "counter"}));
}

// A scene load wakes in hierarchy order but starts in creation order.
TEST(FrameCallbacks, StartRunsOnceInCreationOrder) {
    World world;
    SceneManager::Register(44, "starts", [] {
        auto& a = GameObject::Create("a");
        a.AddComponent<StartOnly>();
        GameObject::Create("b").AddComponent<StartOnly>();
        GameObject::Create("a1", &a.transform()).AddComponent<StartOnly>();
    });
    world.LoadScene(44);
    g_calls.clear();
    world.Step(3);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"a.Start", "b.Start", "a1.Start"}));
}

namespace {
class Tally : public Behaviour {
public:
    int updates = 0;
    std::vector<GameObject*> victims;
    void Update() override {
        ++updates;
        for (GameObject* v : victims) Object::DestroyImmediate(v);
        victims.clear();
    }
};
}

// Destroying at once from inside Update (the level builder clears the road this way) must not
// make the pass skip or repeat the components after it.
TEST(FrameCallbacks, ImmediateDestructionInsideAPassVisitsTheRestOnce) {
    World world;
    std::vector<Tally*> all;
    for (int i = 0; i < 12; ++i) all.push_back(&GameObject::Create("t" + std::to_string(i)).AddComponent<Tally>());
    world.Step();
    for (int i = 1; i <= 8; ++i) all[5]->victims.push_back(&all[i == 5 ? 0 : i]->gameObject());
    world.Step();
    EXPECT_EQ(all[5]->updates, 2);
    for (int i : {9, 10, 11}) EXPECT_EQ(all[size_t(i)]->updates, 2) << i;
    world.Step();
    for (int i : {5, 9, 10, 11}) EXPECT_EQ(all[size_t(i)]->updates, 3) << i;
}
