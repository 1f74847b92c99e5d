/*
 * Checks fonts and the 2D draw list without opening a window: metrics, layout, the glyph atlas,
 * UTF-8 decoding, load errors and recorded commands. Font::Default hands out shared fonts, so
 * glyphs added to an atlas by one test are still there for the next in the same process. The atlas
 * test therefore compares versions before and after a request instead of expecting fixed numbers.
 * Metrics are fractions of the text size and are multiplied by it wherever a test compares them
 * with a layout.
 */
#include "engine/core/World.h"
#include "engine/render/Draw2D.h"
#include "engine/render/Font.h"
#include "support/ScratchDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include <sys/stat.h>

namespace engine {
namespace {

TEST(Font, GameFontsLoadWithSaneMetrics) {
    for (bool bold : {false, true}) {
        Font& f = Font::Default(bold);
        EXPECT_GT(f.ascent(), 0.5f);
        // Heights are measured from the baseline upwards, so the descent is negative and ascent -
        // descent is the full extent that a line has to hold.
        EXPECT_LT(f.descent(), 0.0f);
        EXPECT_GT(f.capHeight(), 0.6f);
        EXPECT_LT(f.capHeight(), f.ascent());
        EXPECT_GE(f.lineHeight(), f.ascent() - f.descent());
    }
    // Compares addresses: the two weights must be separate fonts, not one object returned twice.
    EXPECT_NE(&Font::Default(false), &Font::Default(true));
    // Bold letters are wider.
    EXPECT_GT(Font::Default(true).Measure("MMMM", 10).x, Font::Default(false).Measure("MMMM", 10).x);
}

TEST(Font, LayoutPlacesGlyphsAlongTheBaselineAndAligns) {
    Font& f = Font::Default(true);
    auto quads = f.Layout("12 3", 100.0f);
    ASSERT_EQ(quads.size(), 3u);   // the space has no quad
    // Quads carry the distance field's padding, so neighbours overlap; their middles advance.
    auto mid = [](const GlyphQuad& q) { return (q.min.x + q.max.x) * 0.5f; };
    EXPECT_GT(mid(quads[1]) - mid(quads[0]), 40.0f);
    // This step spans the '2' and the space, hence the higher limit than for adjacent digits.
    EXPECT_GT(mid(quads[2]) - mid(quads[1]), 60.0f);   // the space in between
    for (const auto& q : quads) {
        EXPECT_LT(q.min.y, 1.0f);                    // digits sit on the baseline (padding below)
        EXPECT_GT(q.max.y, f.capHeight() * 100.0f);  // and reach the capitals' height
        EXPECT_GT(q.uvMax.x, q.uvMin.x);
        EXPECT_LT(q.uvMax.y, q.uvMin.y);             // atlas rows run downwards
    }
    float width = f.Measure("12 3", 100.0f).x;
    auto centred = f.Layout("12 3", 100.0f, TextAlign::Center);
    auto right = f.Layout("12 3", 100.0f, TextAlign::Right);
    // Alignment only shifts the quads: by half the measured width for centred text, by the full
    // width for right-aligned text.
    EXPECT_NEAR(centred[0].min.x, quads[0].min.x - width / 2, 0.01f);
    EXPECT_NEAR(right[0].min.x, quads[0].min.x - width, 0.01f);

    auto twoLines = f.Layout("1\n2", 10.0f);
    ASSERT_EQ(twoLines.size(), 2u);
    // Layout's y grows upwards, so the second line lies lower by one line height. The quads belong
    // to different digits whose bottoms may differ slightly, which the wider tolerance allows for.
    EXPECT_NEAR(twoLines[0].min.y - twoLines[1].min.y, f.lineHeight() * 10.0f, 0.3f);
    EXPECT_NEAR(f.Measure("1\n2", 10.0f).y - f.Measure("1", 10.0f).y, f.lineHeight() * 10.0f, 1e-3f);
}

TEST(Font, AtlasGrowsWithNewGlyphsAndUnknownOnesShowAsQuestionMarks) {
    Font& f = Font::Default(false);
    // Requested once first so that the next request is certainly a repeat, which must leave the
    // version alone.
    f.glyph('A');
    uint64_t before = f.atlasVersion();
    f.glyph('A');
    EXPECT_EQ(f.atlasVersion(), before);
    f.glyph(0x00E9);   // é
    EXPECT_GT(f.atlasVersion(), before);
    // This reference is still read after the next glyph() call, so adding a glyph must not move
    // those already stored.
    const Glyph& unknown = f.glyph(0x10FFFD);   // private use: not in the font
    const Glyph& q = f.glyph('?');
    // An equal atlas position means the fallback reuses the question mark's own image.
    EXPECT_EQ(unknown.uvMin, q.uvMin);
    EXPECT_EQ(unknown.advance, q.advance);
    // Inside a glyph's stroke the distance field is well past the edge value (128).
    bool inside = false;
    const Glyph& h = f.glyph('H');
    // Texture coordinates run from 0 to 1, so multiplying by the atlas size gives pixels. The size
    // is read after the glyph was requested, as adding one may change the atlas.
    int x0 = int(h.uvMin.x * float(f.atlasWidth())), x1 = int(h.uvMax.x * float(f.atlasWidth()));
    // Here uvMin.y has to be the smaller row, the opposite of the layout quads above; otherwise
    // the loop would not run and the test would fail.
    int y0 = int(h.uvMin.y * float(f.atlasHeight())), y1 = int(h.uvMax.y * float(f.atlasHeight()));
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) inside |= f.atlas()[size_t(y * f.atlasWidth() + x)] > 150;
    EXPECT_TRUE(inside);
}

// A broken sequence yields U+FFFD and decoding goes on with the next unread byte. In E2 28 A1 the
// lead byte lacks its continuation, so it becomes one mark, 28 is read as '(' and the stray A1
// becomes another mark.
TEST(Font, Utf8DecodingMarksBrokenBytes) {
    struct Case { std::string text; std::vector<uint32_t> expected; };
    // For C3 A9 the payload bits are 3 and 0x29: 3 * 64 + 0x29 = 0xE9. The literal "\x80" "A" is
    // split because A is a hex digit and would otherwise join the escape.
    for (const auto& c : {Case{"A1", {'A', '1'}}, Case{"\xC3\xA9", {0xE9}}, Case{"\xE2\x82\xAC", {0x20AC}},
                          Case{"\xF0\x9F\x98\x80", {0x1F600}}, Case{"\xC3", {0xFFFD}}, Case{"\x80" "A", {0xFFFD, 'A'}},
                          Case{"\xE2\x28\xA1", {0xFFFD, '(', 0xFFFD}}}) {
        EXPECT_EQ(Font::DecodeUtf8(c.text), c.expected) << c.text;
    }
}

TEST(Font, BadFilesRaiseFontErrorsNamingThem) {
    EXPECT_THROW(Font::Load("no/such/font.ttf"), FontError);
    const test_support::ScratchDir scratch("quarrow-font");
    const auto path = scratch / "not_a_font.ttf";
    // The temporary stream closes at the end of the statement, so the text is on disk before Load
    // reads it.
    std::ofstream(path) << "this is not a font at all";
    try {
        Font::Load(path.string());
        FAIL() << "a text file loaded as a font";
    } catch (const FontError& e) {
        EXPECT_NE(std::string(e.what()).find(path.string()), std::string::npos) << e.what();
    }
    EXPECT_THROW(Font::FromMemory({}, "empty"), FontError);

    // A pipe or a folder where a font should be is an error naming it, not a start that hangs.
    const auto pipe = scratch / "pipe.ttf";
    // Opening a pipe for reading normally waits for a writer, and none exists here, so a loader
    // that simply opened the path would block the test.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    for (const auto& odd : {pipe, scratch.path()}) {
        try {
            Font::Load(odd.string());
            FAIL() << odd << " loaded as a font";
        } catch (const FontError& e) {
            EXPECT_NE(std::string(e.what()).find(odd.string()), std::string::npos) << e.what();
        }
    }
}

// Records one command per shape, each with the clip in force when it was added.
TEST(Draw2D, RecordsShapesInOrderWithClipsAndEmptiesEachFrame) {
    World world;
    auto& d = Draw2D::Get();
    d.Rect({10, 20, 100, 40}, Color::Red(), 500.0f);   // a radius larger than the rect is clamped
    d.PushClip({0, 0, 50, 50});
    d.Circle({30, 30}, 10, Color::White());
    d.Polygon({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, Color::Black());
    d.PopClip();
    d.Text("88", {200, 100}, 40.0f, Color::White(), TextAlign::Center, true);
    d.Text("", {0, 0}, 40.0f, Color::White());   // nothing to draw: not recorded
    const auto& cmds = d.commands();
    ASSERT_EQ(cmds.size(), 4u);
    // The radius is limited to half the shorter side: min(500, 40 / 2) = 20.
    EXPECT_EQ(cmds[0].cornerRadius, 20.0f);
    // A negative clip width stands for no clip; the text drawn after PopClip must have it again.
    EXPECT_LT(cmds[0].clip.width, 0.0f);
    // A circle is stored as a rounded rect: centre 30 minus radius 10 gives 20, with sides of 20
    // and a corner radius of 10.
    EXPECT_EQ(cmds[1].rect, (Rect{20, 20, 20, 20}));
    EXPECT_EQ(cmds[1].cornerRadius, 10.0f);
    EXPECT_EQ(cmds[1].clip, (Rect{0, 0, 50, 50}));
    // Four corners become two triangles of three points each.
    EXPECT_EQ(cmds[2].points.size(), 6u);
    EXPECT_EQ(cmds[3].kind, Draw2D::Command::Kind::Text);
    EXPECT_LT(cmds[3].clip.width, 0.0f);
    // Centred text: its bounds straddle the anchor, and the baseline sits inside them.
    vec2 size = Draw2D::MeasureText("88", 40.0f, true);
    EXPECT_NEAR(cmds[3].rect.center().x, 200.0f, 0.01f);
    EXPECT_NEAR(cmds[3].rect.width, size.x, 0.01f);
    EXPECT_LT(cmds[3].rect.y, 100.0f);
    EXPECT_GT(cmds[3].rect.y + cmds[3].rect.height, 100.0f);
    world.Step();
    EXPECT_TRUE(Draw2D::Get().commands().empty());
}

}
}
