/*
 * Creates two holders of one type in turn and watches their shared instance pointer, which moves
 * to the newer holder and becomes empty once that one is destroyed. A template carries the steps,
 * and each test applies it to one holder type.
 */
#include "content/ColorLibraryHolder.h"
#include "content/SoHolders.h"

#include "engine/core/World.h"

#include <gtest/gtest.h>

using namespace Quarrow;

namespace {

// Both holders follow one rule; the test runs it for each.
template <class Holder>
void LatestHolderIsTheInstanceUntilItIsDestroyed() {
    engine::World world;
    Holder& first = engine::GameObject::Create("first").AddComponent<Holder>();
    EXPECT_EQ(Holder::instance.get(), &first);

    Holder& second = engine::GameObject::Create("second").AddComponent<Holder>();
    EXPECT_EQ(Holder::instance.get(), &second) << "a later holder replaces the earlier one";

    engine::Object::Destroy(second.gameObject());
    // The step lets the requested destruction take effect before the pointer is read; the first
    // holder is still alive then.
    world.Step();
    EXPECT_FALSE(Holder::instance) << "a destroyed holder counts as none, with no fall-back to the first";
}

}

TEST(SoHolders, LatestHolderIsTheInstanceUntilItIsDestroyed) { LatestHolderIsTheInstanceUntilItIsDestroyed<SO::SoHolders>(); }

TEST(ColorLibraryHolder, LatestHolderIsTheInstanceUntilItIsDestroyed) {
    LatestHolderIsTheInstanceUntilItIsDestroyed<MetaUpgrade::ColorLibraryHolder>();
}
