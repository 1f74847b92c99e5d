// What the renderer's CPU side costs for a busy run-scene frame: 200 numbered blocks (two
// material slots and a label each) and 300 bullets in flight, over a road and the ground.
// Times the renderer's work on the main thread (scene walk and batching, then GL submission);
// the GPU finishes outside the timed part. Needs a display or SDL's offscreen driver; without
// either the benchmark reports an error. Counters: draw calls and instances per frame.
#include "engine/core/Camera.h"
#include "engine/core/Screen.h"
#include "engine/core/World.h"
#include "engine/platform/Drivers.h"
#include "engine/platform/detail/GlWindow.h"
#include "engine/render/MeshFilter.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/Primitives.h"
#include "engine/render/detail/Renderer.h"
#include "engine/render/TextLabel.h"

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <chrono>
#include <string>

using namespace engine;

namespace {

void BuildRunScene() {
    auto& cam = GameObject::Create("Camera");
    cam.transform().SetLocalPosition({0, 9, -10});
    cam.transform().SetLocalEulerAngles({30, 0, 0});
    cam.AddComponent<Camera>().farClipPlane = 400.0f;
    auto ground = [](const char* name, vec2 size, Color c, vec3 at) {
        auto& g = GameObject::Create(name);
        g.transform().SetLocalPosition(at);
        g.AddComponent<MeshFilter>(Primitives::Plane(size));
        g.AddComponent<MeshRenderer>(std::make_shared<Material>(name, c));
    };
    ground("Ground", vec2(300), Color::Hex(0x7bc96f), {0, -0.01f, 100});
    ground("Road", vec2(8, 300), Color::Hex(0xe8e4da), {0, 0, 100});

    MeshPtr blockMesh = Primitives::SharedRoundedBox(vec3(1.5f), 0.2f, 3);
    auto frame = std::make_shared<Material>("Frame", Color::White());
    std::vector<MaterialPtr> values;
    for (unsigned hex : {0xf25c54u, 0xf7b267u, 0x4ea8deu, 0x9b5de5u, 0x00bb7fu, 0xffd23fu})
        values.push_back(std::make_shared<Material>("Value", Color::Hex(hex)));
    for (int i = 0; i < 200; ++i) {
        auto& b = GameObject::Create("Block");
        b.transform().SetLocalPosition({-3.2f + float(i % 5) * 1.6f, 0.75f, 4.0f + float(i / 5) * 3.0f});
        b.AddComponent<MeshFilter>(blockMesh);
        auto& r = b.AddComponent<MeshRenderer>();
        r.sharedMaterials = {frame, values[size_t(i) % values.size()]};
        r.castShadow = true;
        if (i % 7 == 0) {   // a block that was hit flashes with its own material
            r.material().EnableKeyword("_EMISSION");
            r.material().SetColor("_EmissionColor", Color(0.3f, 0.3f, 0.3f));
        }
        auto& label = GameObject::Create("Label", &b.transform());
        label.transform().SetLocalPosition({0, 0, -0.76f});
        auto& t = label.AddComponent<TextLabel>(std::to_string(1 + i * 7 % 120));
        t.size = 0.6f;
        t.facing = TextFacing::Fixed;
    }
    MeshPtr bulletMesh = Primitives::SharedSphere();
    auto bullet = std::make_shared<Material>("Bullet", Color::Hex(0xffee88));
    bullet->EnableKeyword("_EMISSION");
    bullet->SetColor("_EmissionColor", Color(0.6f, 0.5f, 0.1f));
    for (int i = 0; i < 300; ++i) {
        auto& b = GameObject::Create("Bullet");
        b.transform().SetLocalPosition({-2.0f + float(i % 5), 0.8f, 1.0f + float(i / 5) * 0.5f});
        b.transform().SetLocalScale(0.25f);
        b.AddComponent<MeshFilter>(bulletMesh);
        b.AddComponent<MeshRenderer>(bullet);
    }
}

void RenderSubmit(benchmark::State& state) {
    std::unique_ptr<GlWindow> window;
    try {
        window = GlWindow::Open(540, 960, /*hidden*/ true, /*vsync*/ false);
    } catch (const DisplayUnavailable& e) {
        state.SkipWithError(e.what());
        return;
    }
    World world;
    Screen::SetSize(window->drawableWidth(), window->drawableHeight());
    Renderer& renderer = world.engine().Service<Renderer>();
    renderer.SetViewport(window->drawableWidth(), window->drawableHeight());
    renderer.SetInstancing(state.range(0) != 0);
    BuildRunScene();
    world.Step(3);   // uploads and glyphs out of the way
    glFinish();

    const bool prepareOnly = state.range(1) != 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        renderer.Prepare();
        if (!prepareOnly) {
            renderer.Submit();
            renderer.OnEndOfFrame();
        }
        auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        if (prepareOnly) renderer.Submit();   // keeps the frame honest; not timed
        glFinish();
    }
    const RenderStats& s = renderer.stats();
    state.counters["drawCalls"] = s.drawCalls;
    state.counters["instances"] = s.instances;
    state.counters["labels"] = s.labels;
    state.counters["shadows"] = s.shadows;
    state.SetLabel(std::string(state.range(0) ? "instanced" : "one draw per object") +
                   (prepareOnly ? ", scene walk and batching only" : ", with GL submission"));
    renderer.ReleaseGpuResources();
}

}

// Args: instancing on/off; 1 = time Prepare only (the renderer's own CPU work, what stays when
// a GPU does the drawing), 0 = Prepare and Submit (with Mesa's software renderer this includes
// its vertex processing, which runs on the calling thread).
BENCHMARK(RenderSubmit)->Args({1, 1})->Args({1, 0})->Args({0, 1})->Args({0, 0})->UseManualTime()->Unit(benchmark::kMicrosecond);
