/*
 * Turns TrueType bytes into a font whose glyphs are baked into a distance-field atlas on first
 * use, and lays text out with them. Loading sets up the stb font info, the em-unit metrics and an
 * empty atlas. Layout decodes UTF-8 and asks glyph() for each character, which bakes on a cache
 * miss and bumps the atlas version. Measure works from the font's metrics alone and leaves the
 * atlas untouched. Metrics stay in em units until the pixel size multiplies them.
 */
#include "engine/render/Font.h"

#include "engine/core/Application.h"
#include "engine/core/Files.h"

#define STBTT_STATIC
#define STB_TRUETYPE_IMPLEMENTATION
#include <stb_truetype.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <optional>
#include <map>

namespace engine {
namespace {

// The atlas holds glyphs baked at kBakeSize pixels per em with kPadding pixels of distance
// field around them; one pixel of distance moves the stored value by kDistScale.
constexpr int kBakeSize = 48;
constexpr int kPadding = 8;
constexpr float kDistScale = 128.0f / float(kPadding);

}

// The parsed info points into ttf, so those bytes must stay in place and unchanged for as long as
// the font lives.
struct Font::Impl {
    std::vector<uint8_t> ttf;
    stbtt_fontinfo info{};
    float scale = 1.0f;          // font units to em (pixels at size 1)
    float bakeScale = 1.0f;      // font units to atlas pixels
    // Where the next glyph goes, and the tallest glyph in the current row. Starting at 1 leaves an
    // empty texel along the atlas border.
    int penX = 1, penY = 1, rowHeight = 0;
    // Keyed by glyph index pair, not code points, so characters that share a glyph share an entry.
    std::map<std::pair<int, int>, float> kerning;
};

Font::Font() : impl_(std::make_unique<Impl>()) {}
Font::~Font() = default;

std::shared_ptr<Font> Font::Load(const std::string& path) {
    // Read as every content file is: a regular file only (a pipe or a device never blocks the
    // start), never through a link, and no larger than any font the game ships could be.
    constexpr size_t kLargestFont = 32u << 20;
    std::optional<std::string> text;
    try {
        text = files::ReadWhole(path, kLargestFont);
    } catch (const files::Unreadable& e) {
        // An unreadable file and a missing one both reach the caller as FontError, so there is one
        // type to catch.
        throw FontError("font: " + std::string(e.what()));
    }
    if (!text) throw FontError("font: cannot open " + path + " (no such file)");
    return FromMemory(std::vector<uint8_t>(text->begin(), text->end()), path);
}

std::shared_ptr<Font> Font::FromMemory(std::vector<uint8_t> ttf, std::string name) {
    // The constructor is private, which std::make_shared cannot reach.
    std::shared_ptr<Font> font(new Font());
    Impl& im = *font->impl_;
    // Must come before stbtt_InitFont, which keeps the data pointer it is given.
    im.ttf = std::move(ttf);
    // Looking up the offset can read a 12-byte header, so shorter input is turned into the error
    // below without being read.
    int offset = im.ttf.size() >= 12 ? stbtt_GetFontOffsetForIndex(im.ttf.data(), 0) : -1;
    if (offset < 0 || !stbtt_InitFont(&im.info, im.ttf.data(), offset))
        throw FontError("font: " + name + " is not a TrueType font");
    font->name_ = std::move(name);
    im.scale = stbtt_ScaleForMappingEmToPixels(&im.info, 1.0f);
    im.bakeScale = stbtt_ScaleForMappingEmToPixels(&im.info, float(kBakeSize));
    int ascent = 0, descent = 0, gap = 0;
    stbtt_GetFontVMetrics(&im.info, &ascent, &descent, &gap);
    font->ascent_ = float(ascent) * im.scale;
    font->descent_ = float(descent) * im.scale;
    font->lineHeight_ = float(ascent - descent + gap) * im.scale;
    int x0, y0, x1, y1;
    // A font without an 'H' keeps the default cap height from the header.
    if (stbtt_GetCodepointBox(&im.info, 'H', &x0, &y0, &x1, &y1)) font->capHeight_ = float(y1) * im.scale;
    // Zero is the far-outside value of the distance field, so unused texels draw as empty.
    font->atlas_.assign(size_t(font->atlasSize_) * size_t(font->atlasSize_), 0);
    // One pixel of distance is 16 steps of the byte, so the full range of 255 steps spans 255 / 16
    // = 15.9 atlas pixels, or about 0.33 em at 48 pixels per em.
    font->distanceRange_ = 1.0f / (kDistScale * float(kBakeSize)) * 255.0f;
    return font;
}

Font& Font::Default(bool bold) {
    static std::shared_ptr<Font> fonts[2];
    std::shared_ptr<Font>& slot = fonts[bold ? 1 : 0];
    // If Load throws, the slot stays empty and the next call tries again.
    if (!slot) slot = Load(Application::assetPath() + (bold ? "/fonts/DejaVuSans-Bold.ttf" : "/fonts/DejaVuSans.ttf"));
    return *slot;
}

// Places glyphs left to right in rows, each row as tall as its tallest glyph. Returns false when
// the font lacks the character or the atlas has no room, and glyph() then substitutes '?'.
bool Font::BakeGlyph(uint32_t codepoint, Glyph& out) {
    Impl& im = *impl_;
    int index = stbtt_FindGlyphIndex(&im.info, int(codepoint));
    // Index 0 is the font's missing-glyph shape.
    if (index == 0 && codepoint != 0) return false;
    int advance = 0, bearing = 0;
    stbtt_GetGlyphHMetrics(&im.info, index, &advance, &bearing);
    out.codepoint = codepoint;
    out.advance = float(advance) * im.scale;
    int w = 0, h = 0, xoff = 0, yoff = 0;
    unsigned char* sdf = stbtt_GetGlyphSDF(&im.info, im.bakeScale, index, kPadding, 128, kDistScale, &w, &h, &xoff, &yoff);
    if (!sdf) return true;  // a space: advance only
    // Start a new row when the glyph and its one-texel gap do not fit: at penX 984 a glyph 40 wide
    // needs 1025 of 1024 texels, so it wraps. The gap keeps filtering from picking up a neighbour.
    if (im.penX + w + 1 > atlasSize_) {
        im.penX = 1;
        im.penY += im.rowHeight + 1;
        im.rowHeight = 0;
    }
    if (im.penY + h + 1 > atlasSize_) {
        stbtt_FreeSDF(sdf, nullptr);
        return false;  // full
    }
    for (int y = 0; y < h; ++y)
        std::copy_n(sdf + size_t(y) * size_t(w), size_t(w), atlas_.begin() + ptrdiff_t((im.penY + y) * atlasSize_ + im.penX));
    stbtt_FreeSDF(sdf, nullptr);
    const float inv = 1.0f / float(atlasSize_);
    out.uvMin = {float(im.penX) * inv, float(im.penY) * inv};
    out.uvMax = {float(im.penX + w) * inv, float(im.penY + h) * inv};
    // stb measures yoff downwards from the baseline to the top row, so the bottom edge is yoff +
    // h, negated for y up. With yoff -43 and h 51 the quad starts 8 pixels below the baseline, at
    // -8 / 48 = -0.17 em.
    out.offset = {float(xoff) / float(kBakeSize), -float(yoff + h) / float(kBakeSize)};
    out.size = {float(w) / float(kBakeSize), float(h) / float(kBakeSize)};
    im.penX += w + 1;
    im.rowHeight = std::max(im.rowHeight, h);
    ++atlasVersion_;
    return true;
}

// Returned references stay valid as the cache grows, because std::unordered_map does not move its
// elements on a rehash.
const Glyph& Font::glyph(uint32_t codepoint) {
    auto it = glyphs_.find(codepoint);
    if (it != glyphs_.end()) return it->second;
    Glyph g;
    if (BakeGlyph(codepoint, g)) return glyphs_.emplace(codepoint, g).first->second;
    // Ends the recursion below: when '?' itself cannot be baked, an empty glyph with no advance is
    // cached for it.
    if (codepoint == '?') return glyphs_.emplace(codepoint, Glyph{}).first->second;
    // Unknown or no room: show a question mark in its place (cached under this code point).
    const Glyph& q = glyph('?');
    return glyphs_.emplace(codepoint, q).first->second;
}

// Although const, this fills the cache behind impl_ on a miss.
float Font::Kerning(uint32_t left, uint32_t right) const {
    int a = stbtt_FindGlyphIndex(&impl_->info, int(left)), b = stbtt_FindGlyphIndex(&impl_->info, int(right));
    auto key = std::make_pair(a, b);
    auto it = impl_->kerning.find(key);
    if (it != impl_->kerning.end()) return it->second;
    float k = float(stbtt_GetGlyphKernAdvance(&impl_->info, a, b)) * impl_->scale;
    impl_->kerning.emplace(key, k);
    return k;
}

// The lead byte gives the sequence length and its first bits, and each continuation byte adds six
// more. For C3 A9 the lead leaves 3, and 3 * 64 + 0x29 = 0xE9.
std::vector<uint32_t> Font::DecodeUtf8(std::string_view s) {
    std::vector<uint32_t> out;
    out.reserve(s.size());
    size_t i = 0;
    while (i < s.size()) {
        auto c = uint8_t(s[i]);
        size_t extra = 0;
        uint32_t cp = c;
        if (c < 0x80) extra = 0;
        else if ((c >> 5) == 0x6) extra = 1, cp = c & 0x1Fu;
        else if ((c >> 4) == 0xE) extra = 2, cp = c & 0x0Fu;
        else if ((c >> 3) == 0x1E) extra = 3, cp = c & 0x07u;
        else extra = size_t(-1);
        // The marker for a bad lead byte is tested first, since adding it to i would wrap around.
        // A sequence cut off by the end of the text fails here too.
        bool ok = extra != size_t(-1) && i + extra < s.size();
        for (size_t k = 1; ok && k <= extra; ++k) {
            auto cc = uint8_t(s[i + k]);
            ok = (cc >> 6) == 0x2;
            cp = (cp << 6) | (cc & 0x3Fu);
        }
        if (!ok) {
            out.push_back(0xFFFD);  // a broken byte shows as one replacement mark
            // Skip just one byte, so a valid character right after a broken lead is still decoded.
            ++i;
            continue;
        }
        out.push_back(cp);
        i += extra + 1;
    }
    return out;
}

vec2 Font::Measure(std::string_view utf8, float pixelSize) {
    std::vector<uint32_t> cps = DecodeUtf8(utf8);
    float width = 0, line = 0;
    int lines = 1;
    uint32_t prev = 0;
    for (uint32_t cp : cps) {
        if (cp == '\n') {
            width = std::max(width, line);
            line = 0;
            prev = 0;
            ++lines;
            continue;
        }
        int index = stbtt_FindGlyphIndex(&impl_->info, int(cp));
        if (index == 0) index = stbtt_FindGlyphIndex(&impl_->info, '?');
        int advance = 0, bearing = 0;
        stbtt_GetGlyphHMetrics(&impl_->info, index, &advance, &bearing);
        if (prev) line += Kerning(prev, cp);
        line += float(advance) * impl_->scale;
        prev = cp;
    }
    width = std::max(width, line);
    // The first line counts from ascent to descent, each further one a full line height. With
    // ascent 0.8, descent -0.2 and line height 1.2, two lines at size 20 are (1.0 + 1.2) * 20 = 44
    // high. Empty text still counts as one line.
    float height = (ascent_ - descent_) + lineHeight_ * float(lines - 1);
    return vec2(width, height) * pixelSize;
}

std::vector<GlyphQuad> Font::Layout(std::string_view utf8, float pixelSize, TextAlign align) {
    std::vector<uint32_t> cps = DecodeUtf8(utf8);
    std::vector<GlyphQuad> out;
    out.reserve(cps.size());
    size_t lineStart = 0;
    float penX = 0, penY = 0;
    uint32_t prev = 0;
    auto finishLine = [&] {
        float shift = align == TextAlign::Left ? 0.0f : align == TextAlign::Center ? -penX * 0.5f : -penX;
        for (size_t k = lineStart; k < out.size(); ++k) {
            out[k].min.x += shift;
            out[k].max.x += shift;
        }
        lineStart = out.size();
    };
    for (uint32_t cp : cps) {
        if (cp == '\n') {
            // Must run before penX is reset, as the shift is taken from it.
            finishLine();
            penX = 0;
            penY -= lineHeight_ * pixelSize;
            prev = 0;
            continue;
        }
        const Glyph& g = glyph(cp);
        if (prev) penX += Kerning(prev, cp) * pixelSize;
        // Spaces get no quad but still advance the pen, so there can be fewer quads than
        // characters.
        if (g.size.x > 0 && g.size.y > 0) {
            GlyphQuad q;
            q.min = vec2(penX, penY) + g.offset * pixelSize;
            q.max = q.min + g.size * pixelSize;
            // Atlas rows run top to bottom; the quad's top edge takes the glyph's top row.
            q.uvMin = {g.uvMin.x, g.uvMax.y};
            q.uvMax = {g.uvMax.x, g.uvMin.y};
            out.push_back(q);
        }
        penX += g.advance * pixelSize;
        prev = cp;
    }
    // The last line has no '\n' after it to trigger its alignment.
    finishLine();
    return out;
}

}
