// The path library under a level's load: evaluating the road, projecting onto it, and a frame
// with many followers and positioners standing on it.
#include "engine/core/World.h"
#include "engine/path/SplineComputer.h"
#include "engine/path/SplineFollower.h"
#include "engine/path/SplinePositioner.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

using namespace engine;

namespace {

// A bending road of `length` world units with a point every 30.
std::vector<SplinePoint> Road(float length) {
    std::vector<SplinePoint> points;
    int count = int(std::ceil(length / 30.0f)) + 2;
    for (int i = 0; i < count; ++i) {
        float z = length * float(i) / float(count - 1);
        points.emplace_back(vec3(6.0f * std::sin(z * 0.05f), 0.0f, z));
    }
    return points;
}

void BM_Evaluate(benchmark::State& state) {
    World world;
    auto& road = GameObject::Create("road").AddComponent<SplineComputer>();
    road.SetPoints(Road(3000.0f));
    SplineSample s;
    double p = 0.0;
    for (auto _ : state) {
        road.Evaluate(p, s);
        benchmark::DoNotOptimize(s);
        p += 0.000618;
        if (p > 1.0) p -= 1.0;
    }
}
BENCHMARK(BM_Evaluate);

void BM_Project(benchmark::State& state) {
    World world;
    auto& road = GameObject::Create("road").AddComponent<SplineComputer>();
    road.SetPoints(Road(3000.0f));
    float z = 0.0f;
    for (auto _ : state) {
        benchmark::DoNotOptimize(road.Project(vec3(1.0f, 0.5f, z)));
        z = z > 3000.0f ? 0.0f : z + 7.3f;
    }
}
BENCHMARK(BM_Project)->Unit(benchmark::kMicrosecond);

// Rebuilding the table when a level resizes its road.
void BM_SetPoints(benchmark::State& state) {
    World world;
    auto& road = GameObject::Create("road").AddComponent<SplineComputer>();
    auto points = Road(float(state.range(0)));
    for (auto _ : state) road.SetPoints(points);
}
BENCHMARK(BM_SetPoints)->Arg(300)->Arg(3000)->Unit(benchmark::kMicrosecond);

// A frame with `range` runners following the road and as many blocks placed on it.
void BM_FollowersFrame(benchmark::State& state) {
    World world;
    auto& road = GameObject::Create("road").AddComponent<SplineComputer>();
    road.SetPoints(Road(3000.0f));
    const int count = int(state.range(0));
    for (int i = 0; i < count; ++i) {
        auto& f = GameObject::Create("enemy").AddComponent<SplineFollower>();
        f.SetSpline(&road);
        f.startPercent = double(i) / count;
        f.followSpeed = 5.0f;
        f.wrapMode = SplineFollower::Wrap::Loop;
        auto& p = GameObject::Create("block").AddComponent<SplinePositioner>();
        p.SetSpline(&road);
        p.SetPercent(double(i) / count);
    }
    world.Step();
    for (auto _ : state) world.Step();
    state.counters["ns_per_follower"] = benchmark::Counter(double(state.iterations()) * count,
                                                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_FollowersFrame)->Arg(300)->Unit(benchmark::kMicrosecond);

}
