/*
 * Checks tweens and sequences by stepping a World a known number of frames and comparing the
 * driven value with one worked out by hand. A tween reads its start through a getter and writes
 * through a setter, and the World's steps advance it, so no test updates a tween itself. The
 * fixture's fixed frame length turns seconds into whole frames. The TweenLoops tests vary the
 * frame rate instead, because there a loop's end may fall between two frames.
 */
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/tween/Tween.h"

#include <gtest/gtest.h>

using namespace engine;

namespace {
struct TweenTest : ::testing::Test {
    World world{0.02f};   // 50 frames a second: 1 s is exactly 50 frames
    float value = 0;
    // The lambdas capture the fixture, so tweens made here all drive the same `value`; a test that
    // starts a new one first lets the previous one finish or kills it.
    Tween ValueTo(float to, float duration) {
        return DOTween::To<float>([this] { return value; }, [this](float v) { value = v; }, to, duration);
    }
};
}

TEST_F(TweenTest, CompletesAfterItsDurationWithLinearAndDefaultEase) {
    bool done = false;
    ValueTo(10, 1.0f).SetEase(Ease::Linear).OnComplete([&] { done = true; });
    world.Step(25);
    EXPECT_NEAR(value, 5.0f, 1e-4);
    world.Step(25);
    EXPECT_FLOAT_EQ(value, 10.0f);
    EXPECT_TRUE(done);

    value = 0;
    ValueTo(1, 1.0f);  // default OutQuad: ahead of linear halfway
    world.Step(25);
    // OutQuad is 1 - (1 - t)^2, which gives 1 - 0.25 = 0.75 at t = 0.5.
    EXPECT_NEAR(value, 0.75f, 1e-4);
}

TEST_F(TweenTest, RelativeDelayAndKill) {
    value = 2;
    // Relative makes 3 an offset from the starting 2, so the end is 5. The delay takes the first
    // 25 frames and the move the next 50.
    Tween t = ValueTo(3, 1.0f).SetRelative().SetDelay(0.5f).SetEase(Ease::Linear);
    world.Step(25);
    EXPECT_FLOAT_EQ(value, 2.0f) << "waits out its delay";
    world.Step(50);
    EXPECT_FLOAT_EQ(value, 5.0f);

    value = 0;
    bool completed = false;
    Tween k = ValueTo(1, 1.0f).OnComplete([&] { completed = true; });
    world.Step(10);
    k.Kill();
    float frozen = value;
    world.Step(50);
    EXPECT_FLOAT_EQ(value, frozen);
    EXPECT_FALSE(completed);

    Tween c = ValueTo(7, 1.0f).OnComplete([&] { completed = true; });
    world.Step(1);
    // Passing true differs from the plain Kill above in two ways: the value jumps to its end and
    // OnComplete runs.
    c.Kill(true);
    EXPECT_FLOAT_EQ(value, 7.0f) << "kill with completion jumps to the end";
    EXPECT_TRUE(completed);
}

TEST_F(TweenTest, LoopsRestartYoyoIncremental) {
    struct Case { LoopType type; float afterOneAndAHalf; float atEnd; };
    // After 75 frames the second loop is halfway. Restart is going up again and Yoyo is coming
    // down, so both read 5. Incremental builds on the previous loop's end and reads 10 + 5 = 15,
    // then 30 after three loops.
    for (auto c : {Case{LoopType::Restart, 5, 10}, Case{LoopType::Yoyo, 5, 10}, Case{LoopType::Incremental, 15, 30}}) {
        value = 0;
        ValueTo(10, 1.0f).SetEase(Ease::Linear).SetLoops(3, c.type);
        world.Step(75);
        EXPECT_NEAR(value, c.afterOneAndAHalf, 1e-3) << int(c.type);
        world.Step(75);
        // Yoyo ends its third loop going forward again, at the end value.
        EXPECT_NEAR(value, c.atEnd, 1e-3) << int(c.type);
    }
}

TEST_F(TweenTest, SequenceAppendsJoinsAndCallsBack) {
    auto& g = GameObject::Create("moved");
    float other = 0;
    std::vector<std::string> calls;
    Sequence s = DOTween::MakeSequence();
    s.Append(DOMoveX(g.transform(), 4, 1.0f).SetEase(Ease::Linear))
        .Join(DOTween::To<float>([&] { return other; }, [&](float v) { other = v; }, 1, 0.5f).SetEase(Ease::Linear))
        .AppendCallback([&] { calls.push_back("between"); })
        .Append(DOMoveX(g.transform(), 0, 1.0f).SetEase(Ease::Linear));
    s.tween().OnComplete([&] { calls.push_back("done"); });
    // The joined 0.5 s tween shares the first second and the callback takes no time, so the two
    // moves alone make up 1 + 1 = 2 s.
    EXPECT_FLOAT_EQ(s.tween().Duration(), 2.0f);
    world.Step(25);
    EXPECT_NEAR(g.transform().position().x, 2.0f, 1e-4);
    EXPECT_NEAR(other, 1.0f, 1e-4) << "the joined tween ran alongside the first";
    // Frame 75 is 1.5 s in: the callback at 1 s has run and the second move is halfway from 4 back
    // to 0.
    world.Step(50);
    EXPECT_NEAR(g.transform().position().x, 2.0f, 1e-4) << "the second move starts from where the first ended";
    EXPECT_EQ(calls, (std::vector<std::string>{"between"}));
    world.Step(25);
    EXPECT_EQ(calls, (std::vector<std::string>{"between", "done"}));
}

TEST_F(TweenTest, TweenDiesQuietlyWithItsTarget) {
    auto& g = GameObject::Create("gone");
    bool completed = false;
    Tween t = DOMoveX(g.transform(), 4, 1.0f).OnComplete([&] { completed = true; });
    world.Step(5);
    Object::Destroy(g);
    // Runs well past the tween's 50 frames, so a tween that had survived its target would have
    // completed by now.
    world.Step(60);
    EXPECT_FALSE(t.IsActive());
    EXPECT_FALSE(completed);
}

TEST_F(TweenTest, RotateTakesTheShortWayOrTheAnglesDirectly) {
    auto& g = GameObject::Create("r");
    // From 0 to 270 the short way is -90 degrees, so halfway is -45, which reads as 315.
    DORotate(g.transform(), {0, 270, 0}, 1.0f).SetEase(Ease::Linear);
    world.Step(25);
    EXPECT_NEAR(g.transform().eulerAngles().y, 315, 1e-2) << "270 is reached going backwards through 315";
    world.Step(25);
    // Back to 0 so that the second rotation covers the full 270 degrees and stands at 135 halfway.
    g.transform().SetEulerAngles({0, 0, 0});
    DORotate(g.transform(), {0, 270, 0}, 1.0f, RotateMode::FastBeyond360).SetEase(Ease::Linear);
    world.Step(25);
    EXPECT_NEAR(g.transform().eulerAngles().y, 135, 1e-2);
}

TEST(Ease, CurvesAndEnumsHitTheirEnds) {
    for (Ease e : {Ease::Linear, Ease::OutQuad, Ease::InOutSine, Ease::OutBack, Ease::OutBounce, Ease::InElastic}) {
        EXPECT_FLOAT_EQ(Evaluate(e, 0), 0) << int(e);
        EXPECT_FLOAT_EQ(Evaluate(e, 1), 1) << int(e);
    }
    AnimationCurve c = AnimationCurve::Linear(0, 0, 2, 4);
    EXPECT_NEAR(c.Evaluate(1), 2, 1e-5);
    // Time 5 lies past the last key at time 2, so the curve holds that key's value.
    EXPECT_FLOAT_EQ(c.Evaluate(5), 4);
}

// A frame that crosses the end of a loop still ends that loop: a yoyo sequence turns back from
// its end value, and a callback at the end of a looping sequence fires at every loop's end.
TEST(TweenLoops, EveryLoopEndsAndCallsBackAtAnyFrameRate) {
    // A 0.35 s loop is 7 frames at 20 fps and 21 at 60, but 10.5 at 30 and 50.4 at 144, so the
    // loop end falls both on and between frames.
    for (int fps : {20, 30, 60, 144}) {
        struct Case { LoopType type; std::vector<float> loopEnds; float final; };
        for (const auto& c : {Case{LoopType::Restart, {10, 10, 10}, 10}, Case{LoopType::Yoyo, {10, 0, 10}, 10}}) {
            World world(1.0f / float(fps));
            float value = 0;
            int atEnd = 0, completions = 0;
            std::vector<float> loopEnds;
            Sequence s = DOTween::MakeSequence();
            s.Append(DOTween::To<float>([&] { return value; }, [&](float v) { value = v; }, 10, 0.35f).SetEase(Ease::Linear))
                .AppendCallback([&] { ++atEnd; });
            // Records the value at the moment a loop ends. It must be the exact end value, not one
            // already carried into the next loop by the rest of the frame.
            s.tween().SetLoops(3, c.type).OnStepComplete([&] { loopEnds.push_back(value); }).OnComplete([&] {
                ++completions;
            });
            // Three loops take 1.05 s, so the extra time would also reveal a second completion.
            world.StepSeconds(2.0f);
            const std::string label = std::to_string(fps) + " fps, loop type " + std::to_string(int(c.type));
            // Yoyo goes forward, back, forward, and the callback sits at the far end, so it fires
            // on the two forward legs.
            EXPECT_EQ(atEnd, c.type == LoopType::Yoyo ? 2 : 3) << label << " (a yoyo's return leg ends at the start)";
            EXPECT_EQ(completions, 1) << label;
            ASSERT_EQ(loopEnds.size(), 3u) << label;
            for (size_t i = 0; i < 3; ++i) EXPECT_NEAR(loopEnds[i], c.loopEnds[i], 1e-3) << label << " loop " << i;
            EXPECT_NEAR(value, c.final, 1e-3) << label;
        }
    }
}

TEST(TweenLoops, YoyoSequenceComesBackToItsStart) {
    for (int fps : {20, 30, 60, 144}) {
        World world(1.0f / float(fps));
        float value = 0;
        Sequence s = DOTween::MakeSequence();
        s.Append(DOTween::To<float>([&] { return value; }, [&](float v) { value = v; }, 4, 0.3f).SetEase(Ease::Linear));
        s.tween().SetLoops(2, LoopType::Yoyo);
        world.StepSeconds(0.45f);
        // 0.45 s is the 0.3 s way out plus half of the way back, so 4 has dropped to 2. The
        // tolerance is the distance covered in one frame, 4 / 0.3 / fps, plus rounding.
        EXPECT_NEAR(value, 2.0f, 4.0f / 0.3f / float(fps) + 1e-3) << fps << " fps: half way back";
        world.StepSeconds(0.5f);
        EXPECT_NEAR(value, 0.0f, 1e-4) << fps << " fps";
    }
}
