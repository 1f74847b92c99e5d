// The touch reader: which signals each frame of a touch raises, in what order, and the
// sideways distance it reports.
#include "PlayerFixture.h"

#include "engine/core/Time.h"
#include "engine/input/Input.h"

#include <map>

namespace player_test {
namespace {

// Records the reader's signals, frame by frame.
class SignalSpy {
public:
    // Keyed by the engine's frame count at the moment of the raise. A frame without signals gets
    // no entry, so an empty map means that nothing was raised in the whole test.
    std::map<uint64_t, std::vector<std::string>> frames;

    SignalSpy() {
        Watch(UserInput::OnFirstTouch, "first");
        Watch(UserInput::OnTouchBegan, "began");
        Watch(UserInput::OnTouchEnded, "ended");
        Watch(UserInput::OnTouchMoved, "moved");
        Watch(UserInput::OnTouchContinued, "continued");
    }
    // The watched signals are statics of UserInput and outlive the spy, while their handlers
    // capture `this`. Without the unsubscribe, a touch in a later test would write into a
    // destroyed object.
    ~SignalSpy() {
        for (auto* s : watched_) s->Unsubscribe(this, this);
    }
    std::vector<std::string> At(uint64_t frame) const {
        auto it = frames.find(frame);
        return it == frames.end() ? std::vector<std::string>{} : it->second;
    }

private:
    // Names are appended as each signal fires, so the vector compared in a test also checks the
    // raise order within the frame.
    void Watch(engine::Signal<>& signal, std::string name) {
        signal.Subscribe(this, this, [this, name] { frames[engine::Time::frameCount()].push_back(name); });
        watched_.push_back(&signal);
    }
    std::vector<engine::Signal<>*> watched_;
};

using Names = std::vector<std::string>;

class UserInputTest : public RunFixture {};

TEST_F(UserInputTest, TapRaisesFirstBeganContinuedThenContinuedThenEnded) {
    Reader();
    SignalSpy spy;
    engine::LogCapture log;
    Step();
    // A queued touch is read in the next step, so its frame is taken before the step runs. Step(3)
    // covers down to down + 2, the lift is read in down + 3, and down + 4 has no touch left.
    const uint64_t down = world->frame() + 1;
    TouchDown({200, 300});
    Step(3);
    TouchUp({200, 300});
    Step(2);

    EXPECT_EQ(spy.At(down), (Names{"first", "began", "continued"}));
    EXPECT_EQ(spy.At(down + 1), (Names{"continued"}));
    EXPECT_EQ(spy.At(down + 2), (Names{"continued"}));
    EXPECT_EQ(spy.At(down + 3), (Names{"ended", "continued"}));
    EXPECT_EQ(spy.At(down + 4), Names{});
    EXPECT_EQ(UserInput::MoveHorizontalDelta(), 0.0f);
    EXPECT_TRUE(log.Contains("[UserInput] touch.phase == TouchPhase.Began"));

    // A second tap of the same run is not a first touch any more.
    TouchDown({220, 300});
    Step();
    EXPECT_EQ(spy.At(world->frame()), (Names{"began", "continued"}));
    // The spy's frame lists are not enough here: the log is counted over both taps, and the exact
    // line must occur once in total.
    int firstLines = 0;
    for (auto& line : log.Texts()) firstLines += line == "[UserInput] !touchWas : OnFirstTouch?.Invoke";
    EXPECT_EQ(firstLines, 1);
}

TEST_F(UserInputTest, DeltaIsMeasuredFromTouchDownWhateverPathTheFingerTook) {
    Reader();
    SignalSpy spy;
    Step();
    TouchDown({500, 400});
    Step();
    // The path adds up to 340 pixels of travel, but the result is the last x minus the first: 380
    // - 500 = -120. The change of y from 400 to 420 adds nothing.
    for (float x : {560.0f, 610.0f, 470.0f, 380.0f}) {   // right first, then back past the start
        TouchMove({x, 420});
        Step();
        EXPECT_EQ(spy.At(world->frame()), (Names{"moved", "continued"})) << x;
    }
    EXPECT_FLOAT_EQ(UserInput::MoveHorizontalDelta(), -120.0f);

    // Holding still keeps the distance; lifting zeroes it.
    Step(5);
    EXPECT_FLOAT_EQ(UserInput::MoveHorizontalDelta(), -120.0f);
    TouchUp({380, 420});
    Step();
    EXPECT_FLOAT_EQ(UserInput::MoveHorizontalDelta(), 0.0f);
}

TEST_F(UserInputTest, CanceledTouchOnlyContinuesAndTheNextTouchDownResets) {
    Reader();
    SignalSpy spy;
    Step();
    TouchDown({300, 400});
    Step();
    TouchMove({340, 400});
    Step();
    // The cancel is queued straight on the input for the next frame, for finger 0. It raises
    // neither "ended" nor "moved", and the distance stays at 340 - 300 = 40.
    world->input().At(world->frame() + 1, {engine::InputEvent::Kind::TouchCancel, 0, vec2(340, 400)});
    Step();
    EXPECT_EQ(spy.At(world->frame()), (Names{"continued"}));
    EXPECT_FLOAT_EQ(UserInput::MoveHorizontalDelta(), 40.0f);

    // No lift came before this touch-down, so the new start point alone must clear the old 40. The
    // next move then gives 130 - 100 = 30, not a distance from x = 300.
    TouchDown({100, 400});
    Step();
    EXPECT_EQ(spy.At(world->frame()), (Names{"began", "continued"}));
    EXPECT_FLOAT_EQ(UserInput::MoveHorizontalDelta(), 0.0f);
    TouchMove({130, 400});
    Step();
    EXPECT_FLOAT_EQ(UserInput::MoveHorizontalDelta(), 30.0f);
}

TEST_F(UserInputTest, OnlyTheFirstFingerIsRead) {
    Reader();
    SignalSpy spy;
    Step();
    TouchDown({300, 400}, 0);
    Step();
    // Finger 1 lands and moves 80 pixels left while finger 0 rests. Neither may raise "began" or
    // "moved", nor change the distance.
    TouchDown({100, 200}, 1);
    Step();
    EXPECT_EQ(spy.At(world->frame()), (Names{"continued"}));
    TouchMove({20, 200}, 1);
    Step();
    EXPECT_EQ(spy.At(world->frame()), (Names{"continued"}));
    EXPECT_FLOAT_EQ(UserInput::MoveHorizontalDelta(), 0.0f);
}

TEST_F(UserInputTest, ReadsNothingWhileSwitchedOffOrWithoutATouch) {
    auto& reader = Quarrow::Scenes::BuildTouchReader();   // inactive, as authored
    SignalSpy spy;
    engine::LogCapture log;
    Step(3);
    TouchDown({300, 400});
    Step(2);
    EXPECT_TRUE(spy.frames.empty());
    EXPECT_FALSE(reader.touchWas);

    // The finger is lifted before the reader is switched on, so that its active frames start with
    // no touch. Together with `touchWas` still false, this leaves the first-touch signal unspent
    // for the tap at the end.
    TouchUp({300, 400});
    Step();
    reader.gameObject().SetActive(true);
    Step(3);
    EXPECT_TRUE(spy.frames.empty());
    EXPECT_FALSE(log.Contains("[UserInput] Input.touchCount > 0"));

    // Switched on, the next touch-down is this reader's first touch.
    TouchDown({300, 400});
    Step();
    EXPECT_EQ(spy.At(world->frame()), (Names{"first", "began", "continued"}));
    EXPECT_TRUE(log.Contains("[UserInput] Input.touchCount > 0"));
}

}
}
