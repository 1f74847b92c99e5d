#pragma once
// Records every raise of a signal while it lives: how many, and with what arguments.
//   SignalSpy<int> coins(UserData::CoinsChanged);  ...  EXPECT_EQ(coins.count(), 2u);
#include "engine/signal/Signal.h"

#include <cstddef>
#include <tuple>
#include <type_traits>
#include <vector>

template <class... Args>
class SignalSpy {
public:
    explicit SignalSpy(engine::Signal<Args...>& signal) {
        subscriptions_.Add(signal, [this](Args... args) { calls.emplace_back(args...); });
    }

    std::vector<std::tuple<std::decay_t<Args>...>> calls;   // in the order raised
    size_t count() const { return calls.size(); }
    void Clear() { calls.clear(); }

private:
    engine::Subscriptions subscriptions_;
};
