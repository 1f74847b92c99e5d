/*
 * Checks when coroutine bodies started on a Behaviour run, pause, end and fail, by stepping a
 * World by hand and reading what the bodies left behind. Waiter logs a label with the game time at
 * which it ran, while Faulty counts ticks or throws. StartRoutine drives a body up to its first
 * wait and World steps drive it from there, so the tests compare logs before and after a step. The
 * engine's running count shows whether a stopped or failed routine was dropped.
 */
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace engine;

namespace {

class Waiter : public Behaviour {
public:
    std::vector<std::pair<std::string, float>> log;
    Routine Waits(double seconds) {
        log.push_back({"begin", Time::time()});
        co_await Wait(seconds);
        log.push_back({"end", Time::time()});
    }
    // Has no end of its own, so it stays in the running count until something outside stops it.
    Routine Ticks() {
        for (;;) {
            log.push_back({"tick", Time::time()});
            co_await NextFrame();
        }
    }
};

}

TEST(Routine, BodyRunsAtOnceUpToFirstWaitAndZeroWaitResumesNextFrame) {
    World world;
    world.Step();
    auto& w = GameObject::Create("w").AddComponent<Waiter>();
    w.StartRoutine(w.Waits(0));
    ASSERT_EQ(w.log.size(), 1u) << "runs to the first wait inside StartRoutine";
    world.Step();
    ASSERT_EQ(w.log.size(), 2u) << "a wait of 0 s resumes in the next frame";
}

TEST(Routine, WaitCountsScaledGameTime) {
    World world;
    auto& w = GameObject::Create("w").AddComponent<Waiter>();
    Time::SetTimeScale(0.5f);
    w.StartRoutine(w.Waits(1.0));
    world.StepSeconds(1.9f);  // 0.95 s of game time
    EXPECT_EQ(w.log.size(), 1u);
    // Another 0.2 s at half scale adds 0.1 s, taking game time from 0.95 s to 1.05 s and past the
    // 1 s wait.
    world.StepSeconds(0.2f);
    ASSERT_EQ(w.log.size(), 2u);
    EXPECT_NEAR(w.log[1].second, 1.0f, 0.01f);
    // The scale is set by a static call and not on this World, so it is put back to 1.
    Time::SetTimeScale(1.0f);
}

TEST(Routine, DeactivationAndDestructionStopRoutines) {
    World world;
    auto& g = GameObject::Create("w");
    auto& w = g.AddComponent<Waiter>();
    w.StartRoutine(w.Ticks());
    world.Step(2);
    size_t ticks = w.log.size();
    g.SetActive(false);
    world.Step(3);
    EXPECT_EQ(w.log.size(), ticks);
    g.SetActive(true);
    world.Step(2);
    EXPECT_EQ(w.log.size(), ticks) << "a stopped routine does not come back on reactivation";
    w.StartRoutine(w.Ticks());
    EXPECT_EQ(world.engine().routines().runningCount(), 1u);
    Object::Destroy(g);
    world.Step();
    EXPECT_EQ(world.engine().routines().runningCount(), 0u);
}

TEST(Routine, StopAllRoutines) {
    World world;
    auto& w = GameObject::Create("w").AddComponent<Waiter>();
    w.StartRoutine(w.Ticks());
    w.StartRoutine(w.Waits(5));
    w.StopAllRoutines();
    EXPECT_EQ(world.engine().routines().runningCount(), 0u);
}

namespace {
class Faulty : public Behaviour {
public:
    int ticks = 0;
    Routine ThrowsAfter(double seconds) {
        co_await Wait(seconds);
        throw std::runtime_error("the wave table is empty");
    }
    Routine ThrowsAtOnce() {
        throw std::runtime_error("no spawn point");
        // Never reached, but it makes the function a coroutine. Without it the throw would leave
        // the plain call while StartRoutine's argument is still being evaluated.
        co_return;
    }
    Routine Ticks() {
        for (;;) {
            ++ticks;
            co_await NextFrame();
        }
    }
};
}

// An exception inside a routine ends that routine only (logged with its owner); the process
// and the other routines go on.
TEST(Routine, ExceptionIsLoggedWithItsOwnerAndStopsOnlyThatRoutine) {
    World world;
    LogCapture log;
    auto& f = GameObject::Create("Spawner (2)").AddComponent<Faulty>();
    f.StartRoutine(f.Ticks());
    f.StartRoutine(f.ThrowsAfter(0.05));
    f.StartRoutine(f.ThrowsAtOnce());
    EXPECT_TRUE(log.Contains("no spawn point"));
    ASSERT_NO_THROW(world.Step(10));
    EXPECT_EQ(world.engine().routines().runningCount(), 1u) << "the ticking routine goes on";
    // One tick runs inside StartRoutine and one in each of the ten steps, failures of the other
    // two notwithstanding.
    EXPECT_EQ(f.ticks, 11);
    ASSERT_EQ(log.lines.size(), 2u);
    for (const auto& line : log.lines) {
        EXPECT_EQ(line.level, LogLevel::Error);
        EXPECT_NE(line.text.find("Faulty"), std::string::npos) << line.text;
        EXPECT_NE(line.text.find("\"Spawner (2)\""), std::string::npos) << line.text;
    }
    EXPECT_NE(log.lines[1].text.find("the wave table is empty"), std::string::npos);
}
