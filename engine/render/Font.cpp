#include "engine/render/Font.h"

namespace engine {

struct Font::Impl {};

Font::Font() = default;
Font::~Font() = default;

std::shared_ptr<Font> Font::Load(const std::string& path) { throw FontError("font: cannot load " + path + " yet"); }
std::shared_ptr<Font> Font::FromMemory(std::vector<uint8_t>, std::string name) { throw FontError("font: cannot load " + name + " yet"); }
Font& Font::Default(bool) { throw FontError("font: no default font yet"); }
const Glyph& Font::glyph(uint32_t codepoint) { return glyphs_[codepoint]; }
float Font::Kerning(uint32_t, uint32_t) const { return 0.0f; }
vec2 Font::Measure(std::string_view, float) { return {}; }
std::vector<GlyphQuad> Font::Layout(std::string_view, float, TextAlign) { return {}; }
std::vector<uint32_t> Font::DecodeUtf8(std::string_view s) { return {s.begin(), s.end()}; }
bool Font::BakeGlyph(uint32_t, Glyph&) { return false; }

}
