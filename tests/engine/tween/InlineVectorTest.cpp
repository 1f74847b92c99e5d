#include "engine/tween/InlineVector.h"
#include "engine/tween/Ease.h"

#include <gtest/gtest.h>

#include <vector>

using engine::InlineVector;

namespace {

struct Key {
    int id = 0;
    float value = 0.0f;
};

std::vector<int> Ids(const InlineVector<Key, 3>& v) {
    std::vector<int> ids;
    for (const Key& k : v) ids.push_back(k.id);
    return ids;
}

}

// Up to the inline room the items stay inside; past it they move to the heap with their order,
// and a copy that fits is inline again, whatever its source was.
TEST(InlineVector, KeepsItsItemsInsideUpToItsRoomAndInOrderPastIt) {
    InlineVector<Key, 3> v{{1, 0.5f}, {2}, {3}};
    EXPECT_TRUE(v.isInline());
    v.push_back({4});
    v.emplace_back(5, 2.5f);
    EXPECT_FALSE(v.isInline());
    EXPECT_EQ(Ids(v), (std::vector<int>{1, 2, 3, 4, 5}));
    EXPECT_EQ(v.back().value, 2.5f);

    InlineVector<Key, 3> copy = v;
    EXPECT_EQ(Ids(copy), Ids(v));
    copy = {{7}, {8}};
    EXPECT_EQ(Ids(copy), (std::vector<int>{7, 8})) << "a heap vector given fewer items keeps only them";
    InlineVector<Key, 3> small = copy;
    EXPECT_TRUE(small.isInline());

    InlineVector<Key, 3> moved = std::move(v);
    EXPECT_EQ(Ids(moved), (std::vector<int>{1, 2, 3, 4, 5}));
    EXPECT_TRUE(v.empty());
    v = moved;   // a moved-from vector is usable again
    EXPECT_EQ(Ids(v), Ids(moved));
    moved = std::move(small);
    EXPECT_EQ(Ids(moved), (std::vector<int>{7, 8}));
    const auto& same = moved;
    moved = same;
    EXPECT_EQ(Ids(moved), (std::vector<int>{7, 8})) << "assigned to itself";
}

// Pushing an item of the vector itself when it must grow reads the item before the move.
TEST(InlineVector, PushingItsOwnItemWhileGrowingCopiesTheItem) {
    InlineVector<Key, 3> v{{1}, {2}, {3}};
    v.push_back(v[0]);
    v.push_back(v[3]);
    EXPECT_EQ(Ids(v), (std::vector<int>{1, 2, 3, 1, 1}));
    v.resize(7);
    EXPECT_EQ(v[6].id, 0);
    v.clear();
    EXPECT_TRUE(v.empty());
    EXPECT_GE(v.capacity(), 7u) << "clearing keeps the room";
}

// The shipped curves and effects' keys fit inside, so an effect copied from its template
// copies them without the heap.
TEST(InlineVector, ShippedCurvesFitInside) {
    const auto curve = engine::AnimationCurve::Linear(0.0f, 1.0f, 1.0f, 0.25f);
    const engine::AnimationCurve copy = curve;
    EXPECT_TRUE(copy.keys.isInline());
    EXPECT_FLOAT_EQ(copy.Evaluate(0.5f), curve.Evaluate(0.5f));
    engine::AnimationCurve longer(engine::AnimationCurve::Keys{{0, 0}, {1, 1}, {2, 0}, {3, 1}, {4, 0}});
    EXPECT_FALSE(longer.keys.isInline());
    EXPECT_FLOAT_EQ(longer.Evaluate(4.0f), 0.0f);
    EXPECT_FLOAT_EQ(longer.Evaluate(3.0f), 1.0f);
}
