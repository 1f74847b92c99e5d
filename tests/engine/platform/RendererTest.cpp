#include "RenderFixture.h"

#include "engine/core/Application.h"
#include "engine/render/Draw2D.h"
#include "engine/render/TextLabel.h"

#include <cstdlib>

namespace engine::testing {
namespace {

bool IsRed(const Color& c) { return c.r > 0.5f && c.g < 0.25f && c.b < 0.25f; }

TEST_F(RenderTest, RedBoxInTheMiddleOfAGreyPlaneShowsRedAtTheCentre) {
    PlainSettings();
    MakeCamera();
    MakeMesh("Ground", Primitives::Plane(vec2(30.0f)), Color::Grey());
    MakeMesh("Box", Primitives::Box(vec3(2.0f)), Color::Red(), {0, 1, 0});
    Image img = Frame();
    ASSERT_EQ(img.width, window->drawableWidth());
    // The camera looks at the origin, so the box covers the middle of the frame.
    Color centre = At(img, 0.5f, 0.5f);
    EXPECT_TRUE(IsRed(centre)) << centre.r << " " << centre.g << " " << centre.b;
    // Low on the screen lies the grey ground, lit but not coloured.
    Color ground = At(img, 0.5f, 0.9f);
    EXPECT_NEAR(ground.r, ground.g, 0.08f);
    EXPECT_GT(ground.r, 0.2f);
    EXPECT_FALSE(IsRed(ground));
}


}
}
