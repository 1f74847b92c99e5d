/*
 * Checks who a Signal calls, in what order, and what happens when its list changes during a raise
 * or a receiver goes away. Plain Listener structs write to a shared vector, so its contents give
 * the call order. The later tests use Behaviours in a World, whose destruction, disabling or
 * deactivation has to end their subscriptions. A Subscriptions holder ties a set of subscriptions
 * to its owner and may outlive the signal itself.
 */
#include "engine/signal/Signal.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using engine::Signal;

namespace {
struct Listener {
    std::vector<std::string>* out;
    std::string name;
    Signal<int>* signal = nullptr;
    void OnValue(int v) { out->push_back(name + ":" + std::to_string(v)); }
    // Records the value first and then removes itself, so it changes the subscriber list while the
    // raise that called it is still running. It needs `signal` to be set.
    void OnValueThenLeave(int v) {
        OnValue(v);
        signal->Unsubscribe(this, &Listener::OnValueThenLeave);
    }
};
}

TEST(Signal, RaisesInSubscriptionOrderAndRemovesMostRecentEqualPair) {
    std::vector<std::string> out;
    Listener a{&out, "a"}, b{&out, "b"};
    Signal<int> s;
    s.Subscribe(&a, &Listener::OnValue);
    s.Subscribe(&b, &Listener::OnValue);
    s.Subscribe(&a, &Listener::OnValue);
    // The list is a, b, a at this point. Dropping the last a leaves a, b; dropping the first would
    // leave b, a and reverse the expected output.
    s.Unsubscribe(&a, &Listener::OnValue);
    s.Raise(1);
    EXPECT_EQ(out, (std::vector<std::string>{"a:1", "b:1"}));
    out.clear();
    s.Unsubscribe(&b, &Listener::OnValueThenLeave);  // never subscribed: nothing changes
    s.Raise(2);
    EXPECT_EQ(out.size(), 2u);
}

TEST(Signal, RaiseCallsTheSnapshotTakenWhenItBegan) {
    std::vector<std::string> out;
    Signal<int> s;
    Listener leaver{&out, "leaver", &s}, late{&out, "late"};
    s.Subscribe(&leaver, &Listener::OnValueThenLeave);
    s.Subscribe(&late, &Listener::OnValue);
    s.Raise(1);
    EXPECT_EQ(out, (std::vector<std::string>{"leaver:1", "late:1"})) << "the one who left mid-raise does not cut the list short";
    out.clear();
    s.Raise(2);
    EXPECT_EQ(out, (std::vector<std::string>{"late:2"}));
}

// Changes between raises happen in place; one made mid-raise must still leave that raise alone.
TEST(Signal, ASubscriberAddedMidRaiseWaitsForTheNext) {
    std::vector<std::string> out;
    Signal<int> s;
    // Lambdas cannot be compared, so the address of a static serves as the second half of the
    // subscription's identity. The two need distinct addresses; their equal values play no part.
    static const int kFirst = 0, kJoiner = 0;
    s.Subscribe(&out, &kFirst, [&](int v) {
        out.push_back("first:" + std::to_string(v));
        // The check on v adds the joiner in the first raise alone; without it the second raise
        // would add another.
        if (v == 1) s.Subscribe(&out, &kJoiner, [&](int w) { out.push_back("joiner:" + std::to_string(w)); });
    });
    s.Raise(1);
    s.Raise(2);
    // Both subscriptions share the receiver &out, so the key alone decides which goes: the joiner
    // stays and hears 3.
    s.Unsubscribe(&out, &kFirst);
    s.Raise(3);
    EXPECT_EQ(out, (std::vector<std::string>{"first:1", "first:2", "joiner:2", "joiner:3"}));
}

// ---- receivers that go away ----

#include "engine/core/World.h"

namespace {
// Kept outside Victim so that it can still be read after the victim has been destroyed.
int g_victimCalls = 0;

struct Victim : engine::Behaviour {
    void Hear() { ++g_victimCalls; }
};
struct Killer : engine::Behaviour {
    engine::Ref<engine::GameObject> victim;
    void Hear() {
        // The immediate form is needed here: the victim has to be gone before the raise reaches
        // its entry.
        if (victim) engine::Object::DestroyImmediate(victim.get());
    }
};
struct Listening : engine::Behaviour {
    engine::Signal<>* signal = nullptr;
    int heard = 0;
    void OnEnable() override {
        if (signal) subscriptions.Add(*signal, this, &Listening::Hear);
    }
    void Hear() { ++heard; }
};
}

// A subscriber that destroys another at once in the middle of a raise: the raise skips the
// destroyed one instead of calling into it.
TEST(Signal, SkipsAReceiverDestroyedEarlierInTheSameRaise) {
    engine::World world;
    g_victimCalls = 0;
    auto& killer = engine::GameObject::Create("killer").AddComponent<Killer>();
    auto& victimObject = engine::GameObject::Create("victim");
    auto& victim = victimObject.AddComponent<Victim>();
    killer.victim = victimObject;
    Signal<> s;
    s.Subscribe(&killer, &Killer::Hear);
    s.Subscribe(&victim, &Victim::Hear);
    EXPECT_EQ(s.count(), 2u);
    s.Raise();
    EXPECT_EQ(g_victimCalls, 0);
    EXPECT_EQ(s.count(), 1u) << "a destroyed receiver is no longer counted";
    // Subscribing the same pair again adds a second entry, so the count goes from 1 to 2.
    s.Subscribe(&killer, &Killer::Hear);
    EXPECT_EQ(s.count(), 2u);
}

TEST(Signal, SubscriptionsDropOnDisableAndDestroyAndComeBackOnEnable) {
    engine::World world;
    Signal<> s;
    auto& g = engine::GameObject::Create("listener");
    auto& l = g.AddComponent<Listening>();
    // AddComponent enables at once, before `signal` is set: cycle it once to subscribe.
    l.SetEnabled(false);
    l.signal = &s;
    l.SetEnabled(true);
    s.Raise();
    EXPECT_EQ(l.heard, 1);

    l.SetEnabled(false);
    EXPECT_TRUE(s.empty()) << "disabling the component drops its subscriptions";
    s.Raise();
    EXPECT_EQ(l.heard, 1);

    l.SetEnabled(true);
    g.SetActive(false);
    EXPECT_TRUE(s.empty()) << "deactivating its object drops them too";
    g.SetActive(true);
    EXPECT_EQ(s.count(), 1u);

    engine::Object::Destroy(g);
    // Destroy is given a step to take effect before the signal is checked.
    world.Step();
    EXPECT_TRUE(s.empty()) << "destroying it drops them";
}

TEST(Signal, SubscriptionsOutliveTheSignalSafely) {
    engine::Subscriptions subs;
    int heard = 0;
    {
        Signal<int> s;
        subs.Add(s, [&](int v) { heard += v; });
        s.Raise(2);
    }
    subs.Clear();  // the signal is gone; dropping only turns the shared flag off
    EXPECT_EQ(heard, 2);
}
