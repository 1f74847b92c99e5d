/*
 * Checks the list helpers, then the component whose buttons call them and log the results.
 * Rotation and swap change the caller's list and point the output at it, while the neighbour and
 * random draws return their result and leave the source alone. Where a draw has more than one
 * possible outcome the generator is seeded first, so a run can be repeated.
 */
#include "kit/ExtensionExample.h"
#include "util/LinQExtentsion.h"

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/core/World.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>

namespace {

using IntList = std::vector<int32_t>;

// An object to point at; two of them can hold the same id and still be different objects.
struct Thing {
    int id;
};

}

TEST(LinQExtentsion, RotationAndSwapWorkInPlaceAndHandBackTheSameList) {
    IntList list{1, 2, 3};
    IntList* result = nullptr;
    LinQExtentsion::MoveFirstToEndOfList(list, result);
    EXPECT_EQ(list, (IntList{2, 3, 1}));
    EXPECT_EQ(result, &list) << "the output reference is the list itself, not a copy";

    IntList single{7};
    LinQExtentsion::MoveFirstToEndOfList(single, result);
    EXPECT_EQ(single, IntList{7});

    struct Case { int first, second; IntList expected; };
    // Swapping 0 with 2 gives the same list as 2 with 0, and swapping an index with itself changes
    // nothing.
    for (const Case& c : {Case{0, 2, {3, 2, 1}}, Case{1, 1, {1, 2, 3}}, Case{2, 0, {3, 2, 1}}}) {
        IntList l{1, 2, 3};
        // Cleared for each case, so a pointer left by an earlier call cannot pass the check below.
        result = nullptr;
        LinQExtentsion::SwapElements(l, c.first, c.second, result);
        EXPECT_EQ(l, c.expected) << c.first << " <-> " << c.second;
        EXPECT_EQ(result, &l);
    }
}

TEST(LinQExtentsion, IndicesOutsideTheListRaiseAndLeaveItUnchanged) {
    IntList empty;
    IntList* result = nullptr;
    EXPECT_THROW(LinQExtentsion::MoveFirstToEndOfList(empty, result), std::out_of_range);
    EXPECT_THROW(LinQExtentsion::GetRandomElement(empty), std::out_of_range);

    struct Case { int first, second; };
    // Each position gets an index one past the end and a negative one. In {0, 3} the first index
    // is valid, so a helper that wrote before checking the second would alter the list.
    for (Case c : {Case{0, 3}, Case{3, 0}, Case{-1, 1}, Case{1, -1}}) {
        IntList l{1, 2, 3};
        EXPECT_THROW(LinQExtentsion::SwapElements(l, c.first, c.second, result), std::out_of_range)
            << c.first << " <-> " << c.second;
        EXPECT_EQ(l, (IntList{1, 2, 3})) << "both indices are checked before anything is written";
    }
}

TEST(LinQExtentsion, ClosestElementsAreTheTwoNeighboursOfAnInnerIndex) {
    IntList list{10, 20, 30, 40};
    EXPECT_EQ(LinQExtentsion::FindClosestElements(list, 2), (IntList{20, 40}));
    EXPECT_EQ(LinQExtentsion::FindClosestElements(list, 1), (IntList{10, 30}));
    // The ends 0 and 3 have only one neighbour and count as out of range too. The extreme values
    // are there because id + 1 or id - 1 would overflow in a 32-bit check.
    for (int id : {0, 3, -1, 4, 100, INT32_MAX, INT32_MIN})
        EXPECT_THROW(LinQExtentsion::FindClosestElements(list, id), std::out_of_range) << "id " << id;
}

TEST(LinQExtentsion, ClosestElementsLeaveOutNullReferences) {
    Thing a{1}, b{2};
    std::vector<Thing*> refs{&a, nullptr, &b, nullptr};
    // The element at index 1 is itself null, which does not matter: only its neighbours are looked
    // at.
    EXPECT_EQ(LinQExtentsion::FindClosestElements(refs, 1), (std::vector<Thing*>{&a, &b}));
    // Both neighbours are null, which gives an empty list and no exception.
    EXPECT_EQ(LinQExtentsion::FindClosestElements(refs, 2), (std::vector<Thing*>{}));

    std::vector<std::shared_ptr<Thing>> shared{nullptr, std::make_shared<Thing>(Thing{3}), std::make_shared<Thing>(Thing{4})};
    auto one = LinQExtentsion::FindClosestElements(shared, 1);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0]->id, 4);
}

TEST(LinQExtentsion, RandomElementCoversTheWholeListAndArray) {
    engine::Random::InitState(7);
    IntList list{1, 2, 3, 4};
    std::array<int, 4> array{5, 6, 7, 8};
    std::set<int> fromList, fromArray;
    // With four values, 400 draws miss one of them with a chance of about 0.75 to the power 400,
    // which is practically zero.
    for (int i = 0; i < 400; ++i) {
        fromList.insert(LinQExtentsion::GetRandomElement(list));
        fromArray.insert(LinQExtentsion::GetRandomElement(array));
    }
    EXPECT_EQ(fromList, (std::set<int>{1, 2, 3, 4}));
    EXPECT_EQ(fromArray, (std::set<int>{5, 6, 7, 8}));
    EXPECT_THROW(LinQExtentsion::GetRandomElement(std::array<int, 0>{}), std::out_of_range);
}

TEST(LinQExtentsion, RandomListInBothModes) {
    engine::Random::InitState(11);
    // A single value makes the result certain whatever the seed, and a repeatable draw may ask for
    // more elements than the list has.
    EXPECT_EQ(LinQExtentsion::GetRadomListFromValues(IntList{9}, 5, RandomListMode::repeatable), (IntList{9, 9, 9, 9, 9}));

    // Kept in ascending order, because each draw is sorted before it is compared with this list.
    IntList source{4, 8, 15, 16, 23, 42};
    for (int round = 0; round < 20; ++round) {
        IntList drawn = LinQExtentsion::GetRadomListFromValues(source, 6, RandomListMode::nonRepeatable);
        std::sort(drawn.begin(), drawn.end());
        EXPECT_EQ(drawn, source) << "all of a list of distinct values is a permutation of it";
    }
    // Five elements but three distinct values, so a draw of three must hold each value exactly
    // once.
    IntList three = LinQExtentsion::GetRadomListFromValues(IntList{1, 1, 2, 2, 3}, 3, RandomListMode::nonRepeatable);
    std::sort(three.begin(), three.end());
    EXPECT_EQ(three, (IntList{1, 2, 3})) << "equal values count once";

    // Object references are unique by identity, not by what they hold.
    Thing a{1}, b{1};
    auto refs = LinQExtentsion::GetRadomListFromValues(std::vector<Thing*>{&a, &b}, 2, RandomListMode::nonRepeatable);
    EXPECT_EQ(std::set<Thing*>(refs.begin(), refs.end()), (std::set<Thing*>{&a, &b}));

    // An amount of zero or less gives an empty list before the source matters: even an empty
    // source does not raise.
    for (int amount : {0, -3})
        for (RandomListMode mode : {RandomListMode::repeatable, RandomListMode::nonRepeatable}) {
            EXPECT_TRUE(LinQExtentsion::GetRadomListFromValues(IntList{}, amount, mode).empty()) << amount;
            EXPECT_TRUE(LinQExtentsion::GetRadomListFromValues(source, amount, mode).empty()) << amount;
        }
}

TEST(LinQExtentsion, RandomListRaisesWhenItCannotBeDrawn) {
    // Returns a text in each case, so a missing exception shows up as a mismatch; an exception of
    // another type passes through and fails the test.
    auto messageOf = [](const IntList& list, int amount) -> std::string {
        try {
            LinQExtentsion::GetRadomListFromValues(list, amount, RandomListMode::nonRepeatable);
        } catch (const UniqueValuesError& e) {
            return e.what();
        }
        return "no error";
    };
    // Three elements cannot give four, and none cannot give one: both end in the same message.
    EXPECT_EQ(messageOf({1, 2, 3}, 4), LinQExtentsion::kTooManyUniqueValuesMessage);
    EXPECT_EQ(messageOf({}, 1), LinQExtentsion::kTooManyUniqueValuesMessage);
    // Enough elements but too few distinct ones: an error instead of a draw that never ends.
    EXPECT_NE(messageOf({5, 5, 5, 6}, 3).find("only 2 distinct values"), std::string::npos);

    // A repeatable draw has no limit on the amount, but it needs at least one element to draw
    // from, and the error is of a different type.
    EXPECT_THROW(LinQExtentsion::GetRadomListFromValues(IntList{}, 1, RandomListMode::repeatable), std::out_of_range);
}

TEST(ExtensionExample, ButtonsLogTheirResults) {
    // The world has to exist before the game object is created, and it outlives the reference to
    // the component.
    engine::World world;
    auto& example = engine::GameObject::Create("example").AddComponent<ExtensionExample>();
    example.someList = {10, 20, 30, 40};

    {
        // Each capture has a block of its own, so it holds only the lines of the button pressed
        // inside it.
        engine::LogCapture log;
        example.idForClosestElement = 2;
        example.NewListFromClosestId();
        EXPECT_EQ(log.Texts(), (std::vector<std::string>{"Closest elements, current element is 30", "20", "40"}));
    }
    {
        engine::LogCapture log;
        example.idForClosestElement = 0;
        EXPECT_THROW(example.NewListFromClosestId(), std::out_of_range);
        EXPECT_TRUE(log.lines.empty()) << "a bad index ends the button before anything is logged";
    }
    {
        engine::LogCapture log;
        example.amount = 2;
        example.repetableElements = RandomListMode::repeatable;
        // With one element the random draw is known in advance: amount 2 logs the heading and then
        // 5 twice.
        example.someList = {5};
        example.RandomListFromCurrent();
        EXPECT_EQ(log.Texts(), (std::vector<std::string>{"Random Elemetns : ", "5", "5"}));
    }
    {
        engine::LogCapture log;
        example.GetRandomValueFromList();
        EXPECT_EQ(log.Texts(), std::vector<std::string>{"5"});
    }

    example.someList = {1, 2, 3};
    example.MoveFirstElementToEnd();
    example.swapFirstId = 0;
    example.swapSecondId = 1;
    example.SwapElements();
    // Moving the first element gives {2, 3, 1}; swapping indices 0 and 1 of that gives {3, 2, 1}.
    EXPECT_EQ(example.someList, (IntList{3, 2, 1}));

    example.amount = 0;
    EXPECT_EQ(example.AmountValidationMessage(), std::optional<std::string>("Значение должно быть больше 0"));
    // The smallest amount that passes; no message means the value is accepted.
    example.amount = 1;
    EXPECT_EQ(example.AmountValidationMessage(), std::nullopt);
}
