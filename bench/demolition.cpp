// Breaking a road block: cutting its shape (what the first block of a break pattern pays) and
// breaking a block whose cut is already made (what every later one pays), fragments and their
// bodies included.
//   bench_demolition
#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/fracture/DemolitionBody.h"
#include "engine/fracture/detail/SharedCut.h"
#include "engine/render/MeshFilter.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/Primitives.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

using namespace engine;

// The road block's shape and one of its break patterns.
MeshPtr BlockShape() { return Primitives::SharedRoundedBox(vec3(1.05f), 0.14f, 3); }

fracture::SeedSettings Pattern(const MeshPtr& shape) {
    fracture::SeedSettings s;
    s.count = 10;
    s.patternVariation = 35;
    s.seed = 1;
    s.contactBias = 0.25f;
    s.depthFade = 0.6f;
    s.contactPoint = fracture::VolumeOf(shape)->Centroid();
    return s;
}

void BM_CutBlockShape(benchmark::State& state) {
    const MeshPtr shape = BlockShape();
    const auto settings = Pattern(shape);
    for (auto _ : state) {
        state.PauseTiming();
        fracture::ForgetCuts();
        fracture::VolumeOf(shape);   // kept per shape for good
        state.ResumeTiming();
        benchmark::DoNotOptimize(fracture::CutOf(shape, settings));
    }
    fracture::ForgetCuts();
}
BENCHMARK(BM_CutBlockShape)->Unit(benchmark::kMicrosecond);

void BM_BreakBlockWithItsCutMade(benchmark::State& state) {
    World world;
    const MeshPtr shape = BlockShape();
    const auto material = std::make_shared<Material>();
    fracture::CutOf(shape, Pattern(shape));
    for (auto _ : state) {
        state.PauseTiming();
        GameObject& block = GameObject::Create("Body");
        block.AddComponent<MeshFilter>(shape);
        block.AddComponent<MeshRenderer>(material);
        auto& body = block.AddComponent<DemolitionBody>();
        body.fragmentCount = 10;
        body.seed = 1;
        body.patternVariation = 35;
        body.contactBias = 0.25f;
        body.depthFade = 0.6f;
        body.Activate();
        state.ResumeTiming();
        const auto fragments = body.Demolish();
        world.Step();   // their bodies join the world
        state.PauseTiming();
        for (const auto& f : fragments) Object::Destroy(f.gameObject);
        Object::Destroy(&block);
        world.Step();
        state.ResumeTiming();
    }
    fracture::ForgetCuts();
}
BENCHMARK(BM_BreakBlockWithItsCutMade)->Unit(benchmark::kMicrosecond);

}
