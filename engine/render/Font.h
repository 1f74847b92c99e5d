#pragma once
// A font and its glyph atlas (CPU side), baked with stb_truetype as signed distances so that
// one atlas serves every size, crisp edges and outlines. The renderer uploads the atlas; the
// user interface and world labels lay text out with it.
#include "engine/core/Math.h"

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace engine {

/// Raised when a font file is missing or is not a TrueType font.
class FontError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct Glyph {
    uint32_t codepoint = 0;
    vec2 uvMin{0.0f}, uvMax{0.0f};   // atlas texture coordinates (v down: row 0 is the top)
    vec2 offset{0.0f};               // bottom-left of the quad from the pen, in em units (y up)
    vec2 size{0.0f};                 // quad size in em units
    float advance = 0.0f;            // pen advance in em units
};

/// One glyph quad of laid-out text. Positions in the caller's units, y up, origin at the
/// baseline start of the first line (after alignment).
struct GlyphQuad {
    vec2 min{0.0f}, max{0.0f};
    vec2 uvMin{0.0f}, uvMax{0.0f};
};

enum class TextAlign { Left, Center, Right };

class Font {
public:
    /// Loads a TrueType file. Throws FontError naming the file when it cannot.
    static std::shared_ptr<Font> Load(const std::string& path);
    static std::shared_ptr<Font> FromMemory(std::vector<uint8_t> ttf, std::string name);
    /// The game's fonts (DejaVu Sans, regular or bold) from the asset folder's fonts/,
    /// loaded once. Throws FontError when the file is missing.
    static Font& Default(bool bold = false);

    const std::string& name() const { return name_; }
    /// Glyph for a code point; missing ones (and glyphs the atlas has no room for) give '?'.
    const Glyph& glyph(uint32_t codepoint);
    float ascent() const { return ascent_; }     // em units above the baseline
    float descent() const { return descent_; }   // em units below (negative)
    float lineHeight() const { return lineHeight_; }
    float capHeight() const { return capHeight_; }
    float Kerning(uint32_t left, uint32_t right) const;

    /// Width of the widest line and the total height, at `pixelSize` (em size) units.
    vec2 Measure(std::string_view utf8, float pixelSize);
    /// Glyph quads for `utf8` at `pixelSize` units per em; '\n' breaks lines.
    std::vector<GlyphQuad> Layout(std::string_view utf8, float pixelSize, TextAlign align = TextAlign::Left);

    // ---- atlas ----
    int atlasWidth() const { return atlasSize_; }
    int atlasHeight() const { return atlasSize_; }
    /// One byte per texel: 128 on the outline, higher inside.
    const std::vector<uint8_t>& atlas() const { return atlas_; }
    /// Grows when glyphs are added, so the renderer knows to upload again.
    uint64_t atlasVersion() const { return atlasVersion_; }
    /// Em units of distance per 1.0 of atlas value (values read as 0..1), for outlines.
    float distanceRange() const { return distanceRange_; }
    static constexpr float kOnEdge = 128.0f / 255.0f;

    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;
    ~Font();

    static std::vector<uint32_t> DecodeUtf8(std::string_view utf8);

private:
    Font();
    struct Impl;
    std::unique_ptr<Impl> impl_;
    std::string name_;
    float ascent_ = 0.8f, descent_ = -0.2f, lineHeight_ = 1.2f, capHeight_ = 0.73f;
    int atlasSize_ = 1024;
    std::vector<uint8_t> atlas_;
    uint64_t atlasVersion_ = 1;
    float distanceRange_ = 0.1f;
    std::unordered_map<uint32_t, Glyph> glyphs_;
    bool BakeGlyph(uint32_t codepoint, Glyph& out);
};

}
