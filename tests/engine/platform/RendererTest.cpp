/*
 * Renders small scenes off screen and checks what reaches the frame buffer. A test builds its
 * objects with the RenderTest helpers, calls Frame() to step the world and read the pixels back,
 * then samples colours at fractions of the image. The renderer's stats describe the latest frame,
 * so they have to be read after the Frame() they belong to and before the next. Several tests
 * render twice, changing one thing in between, so that the difference can only come from that
 * change.
 */
#include "RenderFixture.h"

#include "engine/core/Application.h"
#include "engine/fx/ParticleEffect.h"
#include "engine/render/Draw2D.h"
#include "engine/render/ParticleRenderer.h"
#include "engine/render/TextLabel.h"
#include "support/ScratchDir.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>

namespace engine::testing {
namespace {

// The limits are loose because lighting dims or tints a surface; red only has to dominate clearly.
bool IsRed(const Color& c) { return c.r > 0.5f && c.g < 0.25f && c.b < 0.25f; }

TEST_F(RenderTest, RedBoxInTheMiddleOfAGreyPlaneShowsRedAtTheCentre) {
    PlainSettings();
    MakeCamera();
    MakeMesh("Ground", Primitives::Plane(vec2(30.0f)), Color::Grey());
    // The box spans y 0 to 2 and z -1 to 1, so it stands on the plane. The line from the camera at
    // (0, 6, -9) to the origin meets its front face, z = -1, at y = 6/9 = 0.67.
    MakeMesh("Box", Primitives::Box(vec3(2.0f)), Color::Red(), {0, 1, 0});
    FrameImage img = Frame();
    ASSERT_EQ(img.width, window->drawableWidth());
    // The camera looks at the origin, so the box covers the middle of the frame.
    Color centre = At(img, 0.5f, 0.5f);
    EXPECT_TRUE(IsRed(centre)) << centre.r << " " << centre.g << " " << centre.b;
    // Low on the screen lies the grey ground, lit but not coloured.
    Color ground = At(img, 0.5f, 0.9f);
    // Nearly equal red and green means no tint; the next check rules out black, which would pass
    // this one too.
    EXPECT_NEAR(ground.r, ground.g, 0.08f);
    EXPECT_GT(ground.r, 0.2f);
    EXPECT_FALSE(IsRed(ground));
}


// Counts pixels that differ from `background` by more than a little in any channel.
int ChangedPixels(const FrameImage& img, Color background, int x0 = 0, int y0 = 0, int x1 = -1, int y1 = -1) {
    // A negative end means the image's edge. Ends are exclusive, so 0 to 80 covers rows 0 to 79.
    if (x1 < 0) x1 = img.width;
    if (y1 < 0) y1 = img.height;
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            Color c = img.At(x, y);
            // The three differences are added before the comparison: 0.04 in each channel makes
            // 0.12 and counts, though no single channel moved far.
            if (std::abs(c.r - background.r) + std::abs(c.g - background.g) + std::abs(c.b - background.b) > 0.1f) ++n;
        }
    return n;
}

// Draws through a service defined in the test, which puts its text into each frame from OnRender.
TEST_F(RenderTest, ScreenTextDrawsWhereItWasPut) {
    auto& s = PlainSettings();
    struct Writer : EngineService {
        int order() const override { return 1100; }
        void OnRender() override {
            TextStyle st;
            st.size = 48;
            st.bold = true;
            st.baseline = TextBaseline::Middle;
            // Draw2D's y grows upwards while image rows count downwards, so height - 40 puts the
            // middle of the text near row 40, inside the rows 0 to 79 checked below.
            Draw2D::Get().Text("42", {20.0f, float(Screen::height()) - 40.0f}, st);
        }
    };
    // The returned reference is not needed; asking for the service is what makes it part of the
    // engine, so this has to come before Frame().
    world->engine().Service<Writer>();
    FrameImage img = Frame();   // no camera: the background and the text only
    const int h = img.height;
    // Top-left corner (rows from the top): the text; the rest stays background.
    EXPECT_GT(ChangedPixels(img, s.clearColor, 0, 0, img.width / 2, 80), 200);
    // Starting at row 90 leaves a margin below the text, so a soft edge near row 80 does not
    // decide the result.
    EXPECT_EQ(ChangedPixels(img, s.clearColor, 0, 90, img.width, h), 0);
    EXPECT_EQ(ChangedPixels(img, s.clearColor, img.width / 2 + 20, 0, img.width, 80), 0);
}

TEST_F(RenderTest, WorldLabelDrawsOverItsBlock) {
    PlainSettings();
    MakeCamera({0, 0, -6}, {0, 0, 0});
    auto& block = MakeMesh("Block", Primitives::Box(vec3(3.0f)), Color::Hex(0x2244cc));
    // The reference frame is taken before the label exists; everything that differs later is due
    // to the label.
    FrameImage plain = Frame();
    auto& label = GameObject::Create("Label", &block.transform());
    // The block's front face is at z = -1.5. The extra 0.05 keeps the text in front of it, so the
    // two do not compete for the same depth.
    label.transform().SetLocalPosition({0, 0, -1.55f});
    auto& text = label.AddComponent<TextLabel>("8");
    text.size = 1.2f;
    text.facing = TextFacing::Fixed;
    FrameImage labelled = Frame();
    EXPECT_EQ(renderer->stats().labels, 1);
    // The white figure turns blue pixels light in the middle of the block, nowhere else.
    int lighter = 0, elsewhere = 0;
    for (int y = 0; y < plain.height; ++y)
        for (int x = 0; x < plain.width; ++x) {
            Color a = plain.At(x, y), b = labelled.At(x, y);
            // Red is the telling channel: the block's is only 0x22 of 0xff, about 0.13, while
            // white text brings it close to 1.
            bool changed = b.r - a.r > 0.3f;
            // In a 180 by 320 image this is less than 45 columns and less than 40 rows from the
            // centre.
            bool middle = std::abs(x - plain.width / 2) < plain.width / 4 && std::abs(y - plain.height / 2) < plain.height / 8;
            (middle ? lighter : elsewhere) += changed ? 1 : 0;
        }
    EXPECT_GT(lighter, 100);
    EXPECT_EQ(elsewhere, 0);
}

TEST_F(RenderTest, CameraFacingLabelTurnsWithTheCamera) {
    auto& s = PlainSettings();
    // Seen from the side, a label fixed to face -z is edge-on; one facing the camera is not.
    MakeCamera({-6, 0, 0}, {0, 0, 0});
    auto& go = GameObject::Create("Label");
    auto& text = go.AddComponent<TextLabel>("888");
    text.size = 1.5f;
    text.facing = TextFacing::Fixed;
    // The same label is drawn both times and only its facing changes, so the two counts compare
    // directly.
    int edgeOn = ChangedPixels(Frame(), s.clearColor);
    text.facing = TextFacing::Camera;
    int facing = ChangedPixels(Frame(), s.clearColor);
    EXPECT_LT(edgeOn, 20);
    EXPECT_GT(facing, 500);
}

// Zero speed and a disabled shape leave the particles stacked at the origin, and the long lifetime
// keeps them alive through the three frames. With playOnAwake off, the only ones present are those
// from Emit.
TEST_F(RenderTest, ParticlesDrawAsSoftQuadsBlendedByAlphaOrAdded) {
    auto& s = PlainSettings();
    // A neutral grey makes both blend modes readable: covering it pulls red down towards 0, adding
    // blue to it leaves red at 0.4.
    s.clearColor = Color(0.4f, 0.4f, 0.4f);
    MakeCamera({0, 0, -6}, {0, 0, 0});
    auto& go = GameObject::Create("Sparks");
    auto& fx = go.AddComponent<ParticleEffect>();
    fx.main.playOnAwake = false;
    fx.main.startSpeed = 0.0f;
    fx.main.startSize = 2.5f;
    fx.main.startLifetime = 100.0f;
    fx.main.startColor = Color(0.0f, 0.0f, 1.0f, 1.0f);
    fx.shape.enabled = false;
    fx.Emit(3);
    ASSERT_EQ(fx.particleCount(), 3);
    Color blended = At(Frame(), 0.5f, 0.5f);
    EXPECT_EQ(renderer->stats().particles, 3);
    EXPECT_GT(blended.b, 0.9f);   // opaque blue in the middle of the disc
    EXPECT_LT(blended.r, 0.1f);
    // 0.9 of the way out (1.125 of the 3.46 units that half the view spans): the soft rim.
    Color rim = At(Frame(), 0.5f, 0.5f + 0.5f * 1.125f / 3.464f);
    // At the rim the quad is partly transparent, so more of the grey, and with it more red, shows
    // through.
    EXPECT_GT(rim.r, blended.r);

    go.AddComponent<ParticleRenderer>(ParticleBlend::Additive);
    Color added = At(Frame(), 0.5f, 0.5f);
    EXPECT_NEAR(added.r, 0.4f, 0.03f);   // adds blue light to the grey behind
    // Blue is 0.4 from the background plus the particles' light, which saturates at 1.
    EXPECT_GT(added.b, 0.95f);
}

// Draws sixty boxes from one mesh and expects one call with instancing and one call per box
// without.
TEST_F(RenderTest, RepeatedMeshesShareOneDrawCall) {
    PlainSettings();
    MakeCamera({0, 20, -20}, {0, 0, 0});
    MeshPtr box = Primitives::SharedBox();
    auto red = std::make_shared<Material>("Red", Color::Red());
    for (int i = 0; i < 60; ++i) {
        // Integer division makes rows of ten: i = 23 gives x = 3 - 5 = -2 and z = 2 * 1.5 = 3.
        auto& r = MakeMesh("Block", box, Color::White(), {float(i % 10) - 5.0f, 0.5f, float(i / 10) * 1.5f});
        // Own copies and different colours still batch: colour travels with the instance.
        if (i % 2) r.SetSharedMaterial(red);
        else r.material().color = Color(0.1f, 0.9f, float(i) / 60.0f);
    }
    Frame();
    EXPECT_EQ(renderer->stats().drawCalls, 1);
    EXPECT_EQ(renderer->stats().instances, 60);
    renderer->SetInstancing(false);
    Frame();
    EXPECT_EQ(renderer->stats().drawCalls, 60);
}

// The box has a single submesh, and a slot past the last one falls back to it. Slot 1 therefore
// draws the whole box a second time at the same depth, and that later pass has to win over the
// white one.
TEST_F(RenderTest, LaterMaterialSlotDrawsOverAOnePieceMesh) {
    PlainSettings();
    MakeCamera({0, 0, -5}, {0, 0, 0});
    auto& r = MakeMesh("Block", Primitives::Box(vec3(2.0f)), Color::White());
    r.SetMaterial(1, std::make_shared<Material>("Blue", Color(0, 0, 1)));
    Color c = At(Frame(), 0.5f, 0.5f);
    EXPECT_GT(c.b, 0.3f);
    EXPECT_LT(c.r, 0.1f);
    EXPECT_LT(c.g, 0.1f);
    EXPECT_EQ(renderer->stats().drawCalls, 2);
}

TEST_F(RenderTest, EmissionShowsOnlyWithTheKeyword) {
    PlainSettings();
    MakeCamera({0, 0, -5}, {0, 0, 0});
    auto& r = MakeMesh("Block", Primitives::Box(vec3(2.0f)), Color(0.05f, 0.05f, 0.05f));
    Material& m = r.material();
    // Setting the colour alone must change nothing. The base colour is nearly black, so lighting
    // cannot be mistaken for emission.
    m.SetColor("_EmissionColor", Color(0.9f, 0.0f, 0.0f));
    Color off = At(Frame(), 0.5f, 0.5f);
    m.EnableKeyword("_EMISSION");
    Color on = At(Frame(), 0.5f, 0.5f);
    EXPECT_LT(off.r, 0.15f);
    EXPECT_GT(on.r, 0.85f);
    EXPECT_LT(on.g, 0.15f);
}

// Both materials are unlit, so the expected colours follow from the blend alone.
TEST_F(RenderTest, TransparentMaterialBlendsWithWhatIsBehind) {
    PlainSettings();
    MakeCamera({0, 0, -5}, {0, 0, 0});
    auto& back = MakeMesh("Back", Primitives::Box(vec3(6.0f, 6.0f, 0.2f)), Color(0, 1, 0), {0, 0, 3});
    back.material().unlit = true;
    auto& glass = MakeMesh("Glass", Primitives::Box(vec3(2.0f)), Color(1, 0, 0, 0.5f));
    glass.material().unlit = true;
    glass.material().transparent = true;
    Color c = At(Frame(), 0.5f, 0.5f);
    // Half red over full green gives 0.5 and 0.5. If the glass blended twice, for its front and
    // back faces, red would reach 0.75 and fail.
    EXPECT_NEAR(c.r, 0.5f, 0.06f);
    EXPECT_NEAR(c.g, 0.5f, 0.06f);
    // The glass ends at about 0.28 of the height and the back at about 0.17, so 0.22 falls between
    // the two.
    Color edge = At(Frame(), 0.5f, 0.22f);   // above the glass: the green back only
    EXPECT_NEAR(edge.g, 1.0f, 0.02f);
}

TEST_F(RenderTest, BlobShadowDarkensTheGroundUnderACaster) {
    PlainSettings();
    // The small z offset keeps the view from being exactly vertical, where a look-at rotation has
    // no defined sideways direction.
    MakeCamera({0, 12, -0.01f}, {0, 0, 0});   // looking straight down
    MakeMesh("Ground", Primitives::Plane(vec2(40.0f)), Color::White());
    auto& ball = MakeMesh("Ball", Primitives::Sphere(0.5f), Color::White(), {0, 1.5f, 0});
    ball.castShadow = true;
    ball.shadowRadius = 1.5f;
    FrameImage img = Frame();
    EXPECT_EQ(renderer->stats().shadows, 1);
    // Just outside the ball's disc but inside the shadow, against far ground.
    Color near = img.At(img.width / 2 + int(float(img.width) * 0.09f), img.height / 2);
    Color far = At(img, 0.05f, 0.5f);
    EXPECT_LT(near.r, far.r - 0.08f);
    ball.castShadow = false;
    FrameImage none = Frame();
    EXPECT_EQ(renderer->stats().shadows, 0);
    // The same pixel now matches the far ground, which proves the darkness came from the shadow
    // and not from the ball.
    EXPECT_NEAR(none.At(img.width / 2 + int(float(img.width) * 0.09f), img.height / 2).r, far.r, 0.02f);
}

TEST_F(RenderTest, FogTurnsFarObjectsToTheFogColour) {
    auto& s = PlainSettings();
    s.fog = true;
    s.fogStart = 5;
    s.fogEnd = 30;
    s.fogColor = Color(1, 1, 1);
    MakeCamera({0, 0, -5}, {0, 0, 0});
    // Black and unlit, so any brightness on the box comes from the fog.
    auto& box = MakeMesh("Box", Primitives::Box(vec3(1.0f)), Color(0, 0, 0.0f));
    box.material().unlit = true;
    Color near = At(Frame(), 0.5f, 0.5f);
    // The near face was 4.5 from the camera, before fogStart. Moved and scaled by 8, it is at z =
    // 36, a distance of 41 and past fogEnd.
    box.transform().SetLocalPosition({0, 0, 40});
    box.transform().SetLocalScale(8.0f);
    Color far = At(Frame(), 0.5f, 0.5f);
    EXPECT_LT(near.r, 0.05f);
    EXPECT_GT(far.r, 0.95f);
}

TEST_F(RenderTest, EditedMeshIsUploadedAgain) {
    PlainSettings();
    MakeCamera({0, 0, -5}, {0, 0, 0});
    MeshPtr mesh = Primitives::Box(vec3(0.2f));
    auto& r = MakeMesh("Shard", mesh, Color::Red());
    r.material().unlit = true;
    // The small box ends just above the centre, at about 0.48 of the height, so the sample at 0.3
    // sees background. The rebuilt one reaches up to about 0.13 and covers it.
    EXPECT_FALSE(IsRed(At(Frame(), 0.5f, 0.3f)));
    EXPECT_EQ(renderer->stats().uploads, 1);
    Frame();
    // Uploads are counted per frame; an unchanged mesh is drawn from the copy already on the GPU.
    EXPECT_EQ(renderer->stats().uploads, 0);
    *mesh = *Primitives::Box(vec3(3.0f));   // a fragment rebuilt in place
    // The mesh object stays the same, so the new contents have to be announced. Mark after
    // assigning, since the assignment overwrites the whole object.
    mesh->MarkChanged();
    EXPECT_TRUE(IsRed(At(Frame(), 0.5f, 0.3f)));
    EXPECT_EQ(renderer->stats().uploads, 1);
}

TEST_F(RenderTest, MeshWithoutNormalsIsLitByItsFaces) {
    PlainSettings();
    MakeCamera({3, 4, -5}, {0, 0, 0});
    auto& r = MakeMesh("Box", Primitives::Box(vec3(2.0f)), Color::White());
    FrameImage lit = Frame();
    auto bare = std::make_shared<Mesh>(*Primitives::Box(vec3(2.0f)));
    bare->normals.clear();   // a mesh built at run time may come without them
    // Only the mesh is swapped; camera, material and transform stay, so equal pixels mean equal
    // normals.
    r.GetComponent<MeshFilter>()->mesh = bare;
    FrameImage computed = Frame();
    EXPECT_TRUE(bare->normals.empty());   // the renderer did not edit the mesh
    for (float fy : {0.4f, 0.5f, 0.6f}) {   // top, front and side faces
        Color a = At(lit, 0.5f, fy), b = At(computed, 0.5f, fy);
        EXPECT_NEAR(a.r, b.r, 0.01f) << fy;
    }
}

TEST_F(RenderTest, ScreenshotIsAPngOfTheFrame) {
    PlainSettings();
    MakeCamera();
    MakeMesh("Box", Primitives::Box(vec3(2.0f)), Color::Red(), {0, 1, 0});
    Frame();
    const test_support::ScratchDir scratch("quarrow-render");
    const auto path = scratch / "shot.png";
    ASSERT_TRUE(renderer->SaveScreenshot(path.string()));
    int w = 0, h = 0, n = 0;
    // The last argument forces four bytes per pixel whatever the file holds; n receives the file's
    // own channel count.
    unsigned char* data = stbi_load(path.string().c_str(), &w, &h, &n, 4);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(w, window->drawableWidth());
    EXPECT_EQ(h, window->drawableHeight());
    // Row h/2, column w/2: at 180 by 320 that is (160 * 180 + 90) * 4 = 115560 bytes in.
    const unsigned char* centre = data + (size_t(h / 2) * size_t(w) + size_t(w / 2)) * 4;
    EXPECT_GT(centre[0], 128);
    EXPECT_LT(centre[1], 64);
    stbi_image_free(data);
    // A path that cannot be written is reported by the return value, not by an exception.
    EXPECT_FALSE(renderer->SaveScreenshot("no/such/folder/shot.png"));
}

}
}
