/*
 * Drives an Animator through small state machines in a stepped World and checks which state it is
 * in, which parameters it holds, which clip events ran and what pose was written. Clips built here
 * write their own time into the height of a child named "Body", so a pose can be read back as a
 * number, and an event sink on the same object counts the operations that clips call by name. A
 * test sets parameters first and then steps the world, since transitions are taken and events fire
 * during a step.
 */
#include "engine/anim/Animator.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"

#include <gtest/gtest.h>

#include <map>

using namespace engine;
using Type = AnimatorControllerParameterType;
using Mode = AnimatorConditionMode;

namespace {

// Counts the named operations that clip events call.
struct EventSink : Component {
    std::map<std::string, int> calls;
    std::function<void()> onWin;
    void Awake() override {
        for (const char* name : {"CanMeMadAgain", "Win", "Step", "Start"})
            RegisterMessage(name, [this, n = std::string(name)] {
                // Counted before the handler runs: onWin may destroy this component, so nothing
                // after that call may touch its members.
                ++calls[n];
                if (n == "Win" && onWin) onWin();
            });
    }
};

std::shared_ptr<AnimationClip> Clip(std::string name, float length, bool loop, std::vector<AnimationEvent> events = {}) {
    // The pose writes the clip time into the "Body" part, so tests can read what was applied.
    return std::make_shared<AnimationClip>(name, length, loop,
                                           [](GameObject& root, float t) {
                                               // A root with no "Body" child is left alone, so the
                                               // clip also works on a bare object.
                                               if (Transform* body = root.transform().Find("Body"))
                                                   body->SetLocalPosition({0, t, 0});
                                           },
                                           std::move(events));
}

// The runner's machine: triggers move between idle, run and dance (dance from any state),
// flags pick the strafes, the integer drives the "AnyState" pattern of a character script.
std::shared_ptr<AnimatorController> RunnerController() {
    auto c = std::make_shared<AnimatorController>();
    for (const char* t : {"RUN", "IDLE", "DANCE", "AnyState"}) c->AddParameter(t, Type::Trigger);
    for (const char* b : {"LEFT", "RIGHT", "STAY"}) c->AddParameter(b, Type::Bool);
    c->AddParameter("AnimationState", Type::Int);
    c->AddParameter("Blend", Type::Float);
    c->AddState("Idle", Clip("idle", 2.0f, true));
    // Kept by reference while more states are added, so what AddState returns has to stay valid as
    // the controller grows.
    auto& run = c->AddState("Run", Clip("run", 0.5f, true));
    c->AddState("Dance", Clip("dance", 1.0f, true));
    auto& left = c->AddState("StrafeLeft", Clip("left", 1.0f, true));
    c->AddState("Death", Clip("death", 1.0f, false));
    c->states[0].AddTransition("Run").AddCondition(Mode::If, "RUN");
    run.AddTransition("Idle").AddCondition(Mode::If, "IDLE");
    run.AddTransition("StrafeLeft").AddCondition(Mode::If, "LEFT");
    left.AddTransition("Run").AddCondition(Mode::IfNot, "LEFT");
    c->AddAnyStateTransition("Dance").AddCondition(Mode::If, "DANCE");
    // Both conditions must hold: the trigger says "choose now" and the integer says which state,
    // so 3 leads to Death, 0 to Idle, and other values match neither transition.
    c->AddAnyStateTransition("Death")
        .AddCondition(Mode::If, "AnyState")
        .AddCondition(Mode::Equals, "AnimationState", 3);
    c->AddAnyStateTransition("Idle")
        .AddCondition(Mode::If, "AnyState")
        .AddCondition(Mode::Equals, "AnimationState", 0);
    return c;
}

struct AnimatorTest : ::testing::Test {
    World world{0.02f};
    // Members are built in declaration order: the world exists before the objects, and model
    // exists before body takes its transform as parent.
    GameObject& model = GameObject::Create("Model");
    GameObject& body = GameObject::Create("Body", &model.transform());

    Animator& Make(std::shared_ptr<AnimatorController> controller) { return model.AddComponent<Animator>(controller); }
    // The state is found by asking about one known name after another, so a state missing from
    // this list reads as "?". Case matters: "Death" belongs to the runner and "death" to the boss.
    static std::string StateOf(const Animator& a) {
        for (const char* s : {"Idle", "Run", "Dance", "StrafeLeft", "Death", "mad", "death"})
            if (a.GetCurrentAnimatorStateInfo(0).IsName(s)) return s;
        return "?";
    }
};

}

TEST_F(AnimatorTest, TriggersTakeTheirTransitionOnceAndAreUsedUp) {
    Animator& a = Make(RunnerController());
    EXPECT_EQ(StateOf(a), "Idle") << "starts in the first state";
    a.SetTrigger("RUN");
    EXPECT_TRUE(a.GetTriggerState("RUN"));
    world.Step();
    EXPECT_EQ(StateOf(a), "Run");
    EXPECT_FALSE(a.GetTriggerState("RUN")) << "the transition consumed the trigger";

    // A trigger with no transition out of the current state waits until one can use it.
    a.SetTrigger("RUN");
    world.Step(5);
    EXPECT_EQ(StateOf(a), "Run");
    EXPECT_TRUE(a.GetTriggerState("RUN"));
    a.ResetTrigger("RUN");
    a.SetTrigger(Animator::StringToHash("IDLE"));
    world.Step();
    EXPECT_EQ(StateOf(a), "Idle") << "and RUN, reset, does not send it back";
    // One more step from Idle gives a leftover RUN its chance to fire.
    world.Step();
    EXPECT_EQ(StateOf(a), "Idle");

    // Dance is reachable from any state.
    a.SetTrigger("RUN");
    world.Step();
    a.SetTrigger("DANCE");
    world.Step();
    EXPECT_EQ(StateOf(a), "Dance");
}

TEST_F(AnimatorTest, FlagsIntegersAndFloatsByNameAndById) {
    Animator& a = Make(RunnerController());
    a.SetBool("LEFT", true);
    EXPECT_TRUE(a.GetBool(Animator::StringToHash("LEFT")));
    a.SetInteger(Animator::StringToHash("AnimationState"), 4);
    EXPECT_EQ(a.GetInteger("AnimationState"), 4);
    a.SetFloat("Blend", 0.25f);
    EXPECT_FLOAT_EQ(a.GetFloat(Animator::StringToHash("Blend")), 0.25f);
    EXPECT_EQ(Animator::StringToHash("RUN"), Animator::StringToHash("RUN"));
    EXPECT_NE(Animator::StringToHash("RUN"), Animator::StringToHash("IDLE"));

    a.SetTrigger("RUN");
    // LEFT is already set in Idle, which has no transition on it. RUN leads to Run first, and only
    // from there can LEFT lead on to StrafeLeft.
    world.Step(2);
    EXPECT_EQ(StateOf(a), "StrafeLeft") << "a flag holds while set: RUN, then LEFT";
    a.SetBool("LEFT", false);
    world.Step();
    EXPECT_EQ(StateOf(a), "Run");

    // The integer and the "AnyState" trigger together pick a state, as a character script does.
    struct Case { int state; const char* expected; };
    // The order matters: 4 matches no transition, so its expected Idle is simply where the case
    // before it ended.
    for (auto c : {Case{3, "Death"}, Case{0, "Idle"}, Case{4, "Idle"}}) {
        a.SetInteger("AnimationState", c.state);
        a.SetTrigger("AnyState");
        world.Step();
        EXPECT_EQ(StateOf(a), c.expected) << "AnimationState " << c.state;
    }
}

TEST_F(AnimatorTest, UnknownOrMistypedParameterWarnsOnceAndChangesNothing) {
    Animator& a = Make(RunnerController());
    LogCapture log;
    a.SetTrigger("JUMP");
    a.SetTrigger("JUMP");
    a.SetBool("RUN", true);     // a trigger, not a flag
    a.SetInteger(Animator::StringToHash("nope"), 1);
    EXPECT_EQ(a.GetInteger("nope"), 0);
    world.Step();
    EXPECT_EQ(StateOf(a), "Idle");
    // RUN has the right name but the wrong kind: had SetBool raised it, the step above would have
    // moved Idle to Run.
    EXPECT_FALSE(a.GetTriggerState("RUN"));
    // Four bad calls and one bad read give three warnings: JUMP, RUN as a flag, and "nope", whose
    // write by id and read by name count as one. Counted before the bare animator below adds its
    // own.
    int warnings = 0;
    for (auto& line : log.lines) warnings += line.level == LogLevel::Warning;
    EXPECT_EQ(warnings, 3) << "one per unknown name, however often it is used";
    EXPECT_TRUE(log.Contains("Parameter 'JUMP' does not exist"));

    Animator& bare = body.AddComponent<Animator>();
    bare.SetTrigger("RUN");   // no controller: warns, no crash
    world.Step();
}

TEST_F(AnimatorTest, SpeedsScaleStateTimeAndThePoseFollowsIt) {
    // The controller stays shared with the animator, so state speeds changed through c below take
    // effect in the running machine.
    auto c = RunnerController();
    Animator& a = Make(c);
    struct Case { float animatorSpeed, stateSpeed, seconds, normalized; };
    // Normalized time is seconds x animator speed x state speed / clip length: for the third case
    // 1 x 2 x 0.5 / 2 = 0.5.
    for (auto k : {Case{1, 1, 1.0f, 0.5f}, Case{2, 1, 1.0f, 1.0f}, Case{2, 0.5f, 1.0f, 0.5f}, Case{0, 1, 1.0f, 0.0f}}) {
        c->states[0].speed = k.stateSpeed;
        a.speed = k.animatorSpeed;
        // Play starts the state again from 0, so time from the case before does not add up.
        a.Play("Idle");
        world.StepSeconds(k.seconds);
        auto info = a.GetCurrentAnimatorStateInfo(0);
        EXPECT_NEAR(info.normalizedTime, k.normalized, 1e-3) << k.animatorSpeed << " x " << k.stateSpeed;
        EXPECT_FLOAT_EQ(info.length, 2.0f);
        EXPECT_NEAR(body.transform().localPosition().y, k.normalized * 2.0f, 2e-3) << "pose at the clip time";
    }
    // A looping clip's pose wraps; its normalized time keeps counting loops.
    a.speed = 1;
    c->states[0].speed = 1;
    a.Play("Idle");
    world.StepSeconds(5.0f);
    // 5 seconds of a 2 second clip are 2.5 loops; the pose shows only the half loop, 0.5 x 2 = 1.
    EXPECT_NEAR(a.GetCurrentAnimatorStateInfo(0).normalizedTime, 2.5f, 1e-3);
    EXPECT_NEAR(body.transform().localPosition().y, 1.0f, 2e-3);
}

TEST_F(AnimatorTest, ClipEventsCallTheObjectsOperationsOnceWhenPassed) {
    // The boss: "mad" calls CanMeMadAgain at its end and goes back to idle; "death" calls Win
    // at its end and holds its last pose.
    auto c = std::make_shared<AnimatorController>();
    c->AddParameter("mad", Type::Trigger);
    c->AddParameter("death", Type::Trigger);
    c->AddState("Idle", Clip("idle", 1.0f, true, {{0.0f, "Start"}, {0.5f, "Step"}}));
    // No condition here: reaching the end of the clip is enough to leave for Idle.
    c->AddState("mad", Clip("mad", 0.6f, false, {{0.6f, "CanMeMadAgain"}})).AddTransition("Idle").ExitTime(1.0f);
    c->AddState("death", Clip("death", 1.0f, false, {{1.0f, "Win"}}));
    c->AddAnyStateTransition("mad").AddCondition(Mode::If, "mad");
    c->AddAnyStateTransition("death").AddCondition(Mode::If, "death");
    auto& sink = model.AddComponent<EventSink>();
    Animator& a = Make(c);

    // Stops short of the third loop: Start is passed at 0 and 1, Step at 0.5 and 1.5.
    world.StepSeconds(1.9f);
    EXPECT_EQ(sink.calls["Start"], 2) << "an event at 0 fires on entry and at every loop";
    EXPECT_EQ(sink.calls["Step"], 2);

    a.SetTrigger("mad");
    world.StepSeconds(0.5f);
    EXPECT_EQ(sink.calls["CanMeMadAgain"], 0);
    world.StepSeconds(0.2f);
    EXPECT_EQ(sink.calls["CanMeMadAgain"], 1) << "at the end of the clip, before the exit transition";
    world.Step(2);
    EXPECT_EQ(StateOf(a), "Idle");

    // Win ends the level: the handler destroys the boss at once, mid-update.
    sink.onWin = [&] { Object::DestroyImmediate(&model); };
    // The plain reference sink dangles once the boss is destroyed, so this Ref, which then tests
    // false, is what gets checked afterwards.
    Ref<EventSink> alive(sink);
    a.SetTrigger("death");
    // Just short of the event at 1.0, so the boss must still be there and Win not yet called.
    world.StepSeconds(0.98f);
    ASSERT_TRUE(alive);
    EXPECT_EQ(sink.calls["Win"], 0);
    world.StepSeconds(0.1f);
    EXPECT_FALSE(alive) << "Win ran and its handler could remove the object safely";
    // The world must keep stepping after an object vanished in the middle of its update.
    world.Step(5);
}

// With posing off (a run nobody watches), the machine runs and its events fire as ever, but no
// pose is written; back on, the pose follows the state time again.
TEST_F(AnimatorTest, WithPosingOffEventsStillFireButNoPoseIsWritten) {
    auto c = std::make_shared<AnimatorController>();
    c->AddState("Idle", Clip("idle", 1.0f, true, {{0.5f, "Step"}}));
    auto& sink = model.AddComponent<EventSink>();
    Make(c);
    // The switch is static, shared by all animators, and has to be turned on again before the test
    // ends. The checks in between are EXPECTs, so a failed one still gets there.
    Animator::SetPosing(false);
    world.StepSeconds(1.3f);
    EXPECT_EQ(sink.calls["Step"], 1);
    EXPECT_EQ(body.transform().localPosition().y, 0.0f) << "nothing posed";
    Animator::SetPosing(true);
    world.StepSeconds(0.1f);
    // The state ran on unposed: 1.3 + 0.1 = 1.4 seconds, which wraps to 0.4 in the 1 second clip.
    EXPECT_NEAR(body.transform().localPosition().y, 0.4f, 0.03f) << "posed at the clip time again";
}

TEST_F(AnimatorTest, DisablingReturnsToTheDefaultStateUnlessKept) {
    Animator& a = Make(RunnerController());
    for (bool keep : {false, true}) {
        a.keepAnimatorStateOnDisable = keep;
        a.Play("Run");
        // No transition uses STAY, so it shows whether parameters survive without moving the
        // machine.
        a.SetBool("STAY", true);
        world.StepSeconds(0.2f);
        model.SetActive(false);
        const float frozen = a.GetCurrentAnimatorStateInfo(0).normalizedTime;
        world.StepSeconds(0.5f);
        if (keep) {
            EXPECT_FLOAT_EQ(a.GetCurrentAnimatorStateInfo(0).normalizedTime, frozen) << "hidden: not advanced";
        }
        model.SetActive(true);
        // Without keep, both the state and the parameters go back to their defaults; with it, both
        // are as they were before the object was hidden.
        EXPECT_EQ(StateOf(a), keep ? "Run" : "Idle") << "keep " << keep;
        EXPECT_EQ(a.GetBool("STAY"), keep);
    }
}
