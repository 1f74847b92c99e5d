// The frame's stages in their order: input, starts, fixed steps (FixedUpdate, then the services'
// step), Update and the services' update, timed routines, tweens, LateUpdate and the camera
// rig's stage, the GUI and drawing, then the destructions and the services' end of frame. One
// recorder of every callback, a routine, a tween and a service of its own watch a whole frame;
// a table pins how many fixed steps a frame takes at a frame time and a time scale.
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/tween/Tween.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace engine;

namespace {

std::vector<std::string> g_log;
float g_tweened = 0.0f;   // the tween's value: a tween outlives the object that started it

class Recorder : public Behaviour {
public:
    bool destroyInUpdate = false;

    Routine EveryFrame() {
        for (;;) {
            co_await NextFrame();
            g_log.push_back("routine");
        }
    }

protected:
    void Awake() override { g_log.push_back("Awake"); }
    void OnEnable() override { g_log.push_back("OnEnable"); }
    void Start() override {
        g_log.push_back("Start");
        StartRoutine(EveryFrame());
        DOTween::To<float>([] { return g_tweened; }, [](float v) { g_tweened = v; g_log.push_back("tween"); }, 1.0f, 100.0f);
    }
    void FixedUpdate() override { g_log.push_back("FixedUpdate"); }
    void Update() override {
        g_log.push_back("Update");
        if (destroyInUpdate) Object::Destroy(&gameObject());
    }
    void LateUpdate() override { g_log.push_back("LateUpdate"); }
    void OnGUI() override { g_log.push_back("OnGUI"); }
    void OnDisable() override { g_log.push_back("OnDisable"); }
    void OnDestroy() override { g_log.push_back("OnDestroy"); }
};

class RecordingService : public EngineService {
public:
    void OnInput() override { g_log.push_back("service input"); }
    void OnFixedStep(float) override { g_log.push_back("service step"); }
    void OnUpdate(float) override { g_log.push_back("service update"); }
    void OnLateUpdate(float) override { g_log.push_back("service late update"); }
    void OnRender() override { g_log.push_back("service render"); }
    void OnEndOfFrame() override { g_log.push_back("service end of frame"); }
};

std::vector<std::string> Taken() {
    std::vector<std::string> taken;
    taken.swap(g_log);
    return taken;
}

}

TEST(FrameOrder, EveryStageOfAFrameInItsOrder) {
    World world(Time::kFixedStep);   // one fixed step a frame
    world.engine().Service<RecordingService>();
    world.Step();
    g_log.clear();

    Recorder& recorder = GameObject::Create("recorder").AddComponent<Recorder>();
    EXPECT_EQ(Taken(), (std::vector<std::string>{"Awake", "OnEnable"})) << "creation wakes at once";

    world.Step();
    EXPECT_EQ(Taken(), (std::vector<std::string>{"service input", "Start", "FixedUpdate", "service step", "Update",
                                                 "service update", "tween", "LateUpdate", "service late update",
                                                 "OnGUI", "service render", "service end of frame"}))
        << "the first frame: the start comes after the input, the routine waits for the next frame";

    world.Step();
    EXPECT_EQ(Taken(), (std::vector<std::string>{"service input", "FixedUpdate", "service step", "Update",
                                                 "service update", "routine", "tween", "LateUpdate",
                                                 "service late update", "OnGUI", "service render",
                                                 "service end of frame"}));

    recorder.destroyInUpdate = true;
    world.Step();
    EXPECT_EQ(Taken(), (std::vector<std::string>{"service input", "FixedUpdate", "service step", "Update",
                                                 "service update", "routine", "tween", "LateUpdate",
                                                 "service late update", "OnGUI", "service render", "OnDisable",
                                                 "OnDestroy", "service end of frame"}))
        << "a destruction asked for in the frame takes effect at its end, before the services' end of frame";

    world.Step();
    EXPECT_EQ(Taken(), (std::vector<std::string>{"service input", "service step", "service update", "tween",
                                                 "service late update", "service render", "service end of frame"}))
        << "nothing of the destroyed object runs again, its routine included (its tween is not its own)";
}

TEST(FrameOrder, FixedStepsTakenForAFrameTimeAndATimeScale) {
    struct Case {
        float frameTime;       // seconds
        float timeScale;
        int frames;
        std::vector<int> steps;   // fixed steps in each frame
    };
    const Case cases[] = {
        {0.02f, 1.0f, 3, {1, 1, 1}},
        {1.0f / 60.0f, 1.0f, 4, {0, 1, 1, 1}},   // the remainder carries over from frame to frame
        {0.05f, 1.0f, 2, {2, 3}},
        {0.02f, 0.5f, 4, {0, 1, 0, 1}},
        {1.0f / 60.0f, 2.0f, 3, {1, 2, 2}},
        {0.02f, 0.0f, 3, {0, 0, 0}},             // paused: no step, however long the frames
        {0.5f, 1.0f, 1, {25}},                   // a long frame takes every step it owes
    };
    for (const Case& c : cases) {
        World world(c.frameTime);
        world.engine().Service<RecordingService>();
        Time::SetTimeScale(c.timeScale);
        std::vector<int> steps;
        for (int f = 0; f < c.frames; ++f) {
            g_log.clear();
            world.Step();
            int n = 0;
            for (const std::string& entry : g_log) n += entry == "service step";
            steps.push_back(n);
        }
        Time::SetTimeScale(1.0f);
        EXPECT_EQ(steps, c.steps) << "frames of " << c.frameTime << " s at a time scale of " << c.timeScale;
    }
    g_log.clear();
}
