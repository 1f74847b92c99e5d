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
