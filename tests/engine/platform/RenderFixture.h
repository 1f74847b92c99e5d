#pragma once
// A hidden GL window with a headless world whose frame draws through the renderer, and a
// few scene builders. Tests skip with a clear message when no display can be opened.
#include "engine/core/Camera.h"
#include "engine/core/Screen.h"
#include "engine/core/World.h"
#include "engine/platform/Drivers.h"
#include "engine/platform/detail/GlWindow.h"
#include "engine/render/MeshFilter.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/Primitives.h"
#include "engine/render/RenderSettings.h"
#include "engine/render/detail/Renderer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace engine::testing {

class RenderTest : public ::testing::Test {
protected:
    static constexpr int kWidth = 180, kHeight = 320;

    void SetUp() override {
        try {
            window = GlWindow::Open(kWidth, kHeight, /*hidden*/ true, /*vsync*/ false);
        } catch (const DisplayUnavailable& e) {
            GTEST_SKIP() << "no display for rendering tests (run under xvfb-run): " << e.what();
        }
        world = std::make_unique<World>();   // (a world starts at the default screen size)
        Screen::SetSize(window->drawableWidth(), window->drawableHeight());
        renderer = &world->engine().Service<Renderer>();
        renderer->SetViewport(window->drawableWidth(), window->drawableHeight());
    }

    void TearDown() override {
        if (renderer) renderer->ReleaseGpuResources();
        world.reset();
        window.reset();
        Screen::SetSize(Screen::kDefaultWidth, Screen::kDefaultHeight);
    }

    /// A camera behind and above the origin, looking at it.
    Camera& MakeCamera(vec3 position = {0, 6, -9}, vec3 target = {0, 0, 0}) {
        auto& go = GameObject::Create("Camera");
        go.transform().SetLocalPosition(position);
        go.transform().LookAt(target);
        return go.AddComponent<Camera>();
    }

    MeshRenderer& MakeMesh(const std::string& name, MeshPtr mesh, Color color, vec3 position = {0, 0, 0}) {
        auto& go = GameObject::Create(name);
        go.transform().SetLocalPosition(position);
        go.AddComponent<MeshFilter>(std::move(mesh));
        return go.AddComponent<MeshRenderer>(std::make_shared<Material>(name, color));
    }

    /// The screen-sized settings used by most tests: no fog, plain grey background.
    RenderSettings& PlainSettings() {
        auto& s = GameObject::Create("Settings").AddComponent<RenderSettings>();
        s.fog = false;
        s.clearColor = Color(0.2f, 0.2f, 0.25f);
        return s;
    }

    FrameImage Frame() {
        world->Step();
        return renderer->ReadPixels();
    }

    /// Pixel at a fraction of the image, (0,0) the top left.
    static Color At(const FrameImage& img, float fx, float fy) {
        return img.At(int(fx * float(img.width - 1)), int(fy * float(img.height - 1)));
    }

    std::unique_ptr<GlWindow> window;
    std::unique_ptr<World> world;
    Renderer* renderer = nullptr;
};

}
