// What a frame of the engine costs with many objects in the scene: idle components, routines
// that wait, and templates made and destroyed every frame (the level builder and the bullet
// fan lean on the last). Counters report the cost per component / routine / template.
#include "engine/core/Prefab.h"
#include "engine/core/World.h"
#include "engine/routine/Routine.h"

#include <benchmark/benchmark.h>

#include <vector>

using namespace engine;

namespace {

// A component with every frame callback and nothing to do in them.
class Idle : public Behaviour {
public:
    void FixedUpdate() override {}
    void Update() override {}
    void LateUpdate() override {}
};

// A component that only sits there (its object is in the scene, its callbacks are the base's).
class Plain : public Component {};

template <class C>
void IdleComponents(benchmark::State& state) {
    World world;
    const int count = int(state.range(0));
    for (int i = 0; i < count; ++i) GameObject::Create("idle").AddComponent<C>();
    world.Step();  // starts
    for (auto _ : state) world.Step();
    state.counters["ns_per_component"] = benchmark::Counter(double(state.iterations()) * count,
                                                            benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Per frame: 10,000 idle components (the frame's fixed overhead is included).
void BM_IdleComponents(benchmark::State& state) { IdleComponents<Idle>(state); }
BENCHMARK(BM_IdleComponents)->Arg(10000)->Unit(benchmark::kMicrosecond);
void BM_PlainComponents(benchmark::State& state) { IdleComponents<Plain>(state); }
BENCHMARK(BM_PlainComponents)->Arg(10000)->Unit(benchmark::kMicrosecond);

// Empty frames: the fixed cost the counts above include.
void BM_EmptyFrame(benchmark::State& state) {
    World world;
    world.Step();
    for (auto _ : state) world.Step();
}
BENCHMARK(BM_EmptyFrame)->Unit(benchmark::kMicrosecond);

class Waiter : public Behaviour {
public:
    Routine WaitLong() {
        while (true) co_await Wait(1e9);
    }
    Routine EveryFrame() {
        while (true) co_await NextFrame();
    }
};

// Per frame: routines that wait a long time (the timed spawns, delayed effects).
void BM_WaitingRoutines(benchmark::State& state) {
    World world;
    const int count = int(state.range(0));
    for (int i = 0; i < count; ++i) {
        auto& w = GameObject::Create("waiter").AddComponent<Waiter>();
        w.StartRoutine(w.WaitLong());
    }
    world.Step();
    for (auto _ : state) world.Step();
    state.counters["ns_per_routine"] = benchmark::Counter(double(state.iterations()) * count,
                                                          benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_WaitingRoutines)->Arg(1000)->Unit(benchmark::kMicrosecond);

// Per frame: routines that resume every frame.
void BM_ResumingRoutines(benchmark::State& state) {
    World world;
    const int count = int(state.range(0));
    for (int i = 0; i < count; ++i) {
        auto& w = GameObject::Create("waiter").AddComponent<Waiter>();
        w.StartRoutine(w.EveryFrame());
    }
    world.Step();
    for (auto _ : state) world.Step();
    state.counters["ns_per_routine"] = benchmark::Counter(double(state.iterations()) * count,
                                                          benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ResumingRoutines)->Arg(1000)->Unit(benchmark::kMicrosecond);

// A block-like template: a root with a behaviour and two children (model and effect).
class Holder : public Behaviour {
public:
    Ref<Transform> model;
    void Awake() override { model = transform().Find("model"); }
};

Prefab<Holder> ThreeObjectTemplate() {
    return MakePrefab("block", [] () -> Holder& {
        auto& root = GameObject::Create("block");
        auto& holder = root.AddComponent<Holder>();
        GameObject::Create("model", &root.transform()).AddComponent<Idle>();
        GameObject::Create("effect", &root.transform());
        return holder;
    });
}

// Per frame: 1,000 templates made under a parent, then destroyed at the end of the frame, in a
// scene that already holds a level's worth of objects.
void BM_InstantiateDestroy(benchmark::State& state) {
    World world;
    const int count = int(state.range(0));
    auto prefab = ThreeObjectTemplate();
    auto& parent = GameObject::Create("level");
    for (int i = 0; i < 300; ++i) Instantiate(prefab, &parent.transform());
    std::vector<Holder*> made;
    made.reserve(size_t(count));
    world.Step();
    for (auto _ : state) {
        made.clear();
        for (int i = 0; i < count; ++i)
            made.push_back(&Instantiate(prefab, &parent.transform(), vec3(0, 0, float(i)), quat(1, 0, 0, 0)));
        for (Holder* h : made) Object::Destroy(&h->gameObject());
        world.Step();
    }
    state.counters["ns_per_template"] = benchmark::Counter(double(state.iterations()) * count,
                                                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_InstantiateDestroy)->Arg(1000)->Unit(benchmark::kMicrosecond);

// The same as roots, destroyed at once (the level builder clears the road this way), one
// batch a frame.
void BM_InstantiateDestroyImmediate(benchmark::State& state) {
    World world;
    const int count = int(state.range(0));
    auto prefab = ThreeObjectTemplate();
    std::vector<Holder*> made;
    made.reserve(size_t(count));
    world.Step();
    for (auto _ : state) {
        made.clear();
        for (int i = 0; i < count; ++i) made.push_back(&Instantiate(prefab));
        for (Holder* h : made) Object::DestroyImmediate(&h->gameObject());
        world.Step();
    }
    state.counters["ns_per_template"] = benchmark::Counter(double(state.iterations()) * count,
                                                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_InstantiateDestroyImmediate)->Arg(1000)->Unit(benchmark::kMicrosecond);

}
