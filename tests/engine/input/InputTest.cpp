/*
 * Feeds scripted touches and keys into a world and checks how the static Input queries report them
 * frame by frame. A scripted event shows after the next Step, so each test scripts, steps and then
 * reads.
 */
#include "engine/core/World.h"
#include "engine/input/Input.h"

#include <gtest/gtest.h>

using namespace engine;

TEST(Input, ScriptedTouchGoesThroughItsPhases) {
    World world;
    world.TouchDown({100, 200});
    world.Step();
    ASSERT_EQ(Input::touchCount(), 1);
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Began);
    EXPECT_TRUE(Input::GetMouseButtonDown(0)) << "the first finger is the pointer";
    world.Step();
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Stationary);
    EXPECT_FALSE(Input::GetMouseButtonDown(0));
    EXPECT_TRUE(Input::GetMouseButton(0));
    world.TouchMove({130, 200});
    world.Step();
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Moved);
    EXPECT_EQ(Input::GetTouch(0).deltaPosition, vec2(30, 0));
    world.TouchUp({130, 200});
    world.Step();
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Ended);
    EXPECT_TRUE(Input::GetMouseButtonUp(0));
    // An ended touch is reported for one frame and then dropped, after which index 0 is out of
    // range.
    world.Step();
    EXPECT_EQ(Input::touchCount(), 0);
    EXPECT_THROW(Input::GetTouch(0), std::out_of_range);
}

TEST(Input, TapWithinOneFrameStillShowsBegan) {
    World world;
    world.TouchDown({10, 10});
    world.TouchUp({10, 10});
    world.Step();
    ASSERT_EQ(Input::touchCount(), 1);
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Began);
    // The release is held back to this frame, so code that polls for Began cannot miss a quick
    // tap.
    world.Step();
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Ended);
}

TEST(Input, SecondFingerAndKeys) {
    World world;
    world.TouchDown({10, 10}, 0);
    world.TouchDown({50, 50}, 1);
    // Keys are scripted by frame number; this is the frame that the next Step runs.
    world.input().Key(world.frame() + 1, KeyCode::Space, true);
    world.Step();
    EXPECT_EQ(Input::touchCount(), 2);
    EXPECT_EQ(Input::GetTouch(1).fingerId, 1);
    EXPECT_TRUE(Input::GetKeyDown(KeyCode::Space));
    world.Step();
    EXPECT_TRUE(Input::GetKey(KeyCode::Space));
    EXPECT_FALSE(Input::GetKeyDown(KeyCode::Space));
}

TEST(Input, ClaimedTouchIsHiddenUntilItLifts) {
    World world;
    world.TouchDown({10, 10});
    world.Step();
    Input::ClaimTouch(0);
    // No step in between: a claim hides the touch, and the pointer made from it, at once.
    EXPECT_EQ(Input::touchCount(), 0);
    EXPECT_FALSE(Input::GetMouseButtonDown(0));
    world.Step();
    EXPECT_EQ(Input::touchCount(), 0);
    EXPECT_FALSE(Input::GetMouseButton(0));
}
