#include "engine/tween/InlineFunction.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <utility>

using engine::InlineFunction;

namespace {
// What a tween callback captures: shared state whose owners can be counted.
using Probe = std::shared_ptr<int>;
}

// The captures live inside the holder: every copy owns its own, a move hands them over, and
// whatever ends a holder (destruction, reset, assignment over it) lets its captures go.
TEST(InlineFunction, CopiesMovesAndEndsOwnTheirCaptures) {
    Probe probe = std::make_shared<int>(0);
    {
        InlineFunction<int()> f = [probe] { return ++*probe; };
        EXPECT_EQ(probe.use_count(), 2);
        InlineFunction<int()> copy = f;
        EXPECT_EQ(probe.use_count(), 3) << "a copy holds a capture of its own";
        EXPECT_EQ(copy(), 1);
        EXPECT_EQ(f(), 2) << "both reach the same shared state";

        InlineFunction<int()> moved = std::move(copy);
        EXPECT_EQ(probe.use_count(), 3) << "a move hands the capture over";
        EXPECT_FALSE(copy) << "the moved-from holder is empty";
        EXPECT_EQ(moved(), 3);

        moved = nullptr;
        EXPECT_EQ(probe.use_count(), 2);
        f = InlineFunction<int()>([] { return 7; });
        EXPECT_EQ(probe.use_count(), 1) << "assigning over a holder ends what it held";
        EXPECT_EQ(f(), 7);

        InlineFunction<int()> other = [probe] { return *probe; };
        other = f;   // copy-assigned over: the old capture goes
        EXPECT_EQ(probe.use_count(), 1);
        EXPECT_EQ(other(), 7);
        InlineFunction<int()> last = [probe] { return *probe; };
        EXPECT_EQ(probe.use_count(), 2);
    }
    EXPECT_EQ(probe.use_count(), 1) << "destroyed holders release their captures";
}

// A mutable callable keeps its state between calls, and a copy goes on from where it was made.
TEST(InlineFunction, MutableStateIsPerHolder) {
    InlineFunction<int()> counter = [n = 0]() mutable { return ++n; };
    EXPECT_EQ(counter(), 1);
    EXPECT_EQ(counter(), 2);
    const InlineFunction<int()> fork = counter;
    EXPECT_EQ(fork(), 3);
    EXPECT_EQ(fork(), 4);
    EXPECT_EQ(counter(), 3) << "the original does not see the copy's calls";
}

// Empty things wrap nothing, and calling an empty holder says so rather than crashing.
TEST(InlineFunction, EmptyFunctionsAndNullPointersWrapNothing) {
    EXPECT_FALSE(InlineFunction<void()>());
    EXPECT_FALSE(InlineFunction<void()>(std::function<void()>()));
    void (*none)() = nullptr;
    EXPECT_FALSE(InlineFunction<void()>(none));
    EXPECT_THROW(InlineFunction<void()>()(), std::bad_function_call);

    int seen = 0;
    InlineFunction<void(int)> wrapped = std::function<void(int)>([&seen](int v) { seen = v; });
    ASSERT_TRUE(wrapped);
    wrapped(5);
    EXPECT_EQ(seen, 5);
    static_assert(sizeof(std::function<void()>) <= InlineFunction<void()>::capacity,
                  "a std::function fits, so older call sites keep working");
}
