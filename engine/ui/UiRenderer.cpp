/*
 * Translates the draw list into 2D drawing commands, item by item in list order, so later items
 * cover earlier ones. Texts get an alignment, a baseline and line breaks worked out from their
 * rectangle; images become a rounded rectangle, a circle or a sprite built from several
 * overlapping shapes. The list is built afresh on each recorded frame.
 */
#include "engine/ui/detail/UiRenderer.h"

#include "engine/render/Draw2D.h"

#include <algorithm>

namespace engine {

namespace detail_ui {
bool RendererReady();
}

namespace {

Color Mul(const Color& c, float r, float g, float b) { return {c.r * r, c.g * g, c.b * b, c.a}; }

// A ringed disc, gold under a white tint: a darker rim, the face, and a raised inner ring.
void RingedDisc(Draw2D& d, vec2 c, float radius, const Color& tint) {
    // Painted from the largest disc inwards, each covering the middle of the one before. At radius
    // 100 the rim shows from 86 to 100, the face from 62 to 86 and the inner ring from 52 to 62.
    d.Circle(c, radius, Mul(tint, 0.80f, 0.52f, 0.08f));
    d.Circle(c, radius * 0.86f, Mul(tint, 1.00f, 0.78f, 0.16f));
    d.Circle(c, radius * 0.62f, Mul(tint, 0.93f, 0.66f, 0.10f));
    d.Circle(c, radius * 0.52f, Mul(tint, 1.00f, 0.83f, 0.25f));
    d.Circle(c + vec2(-0.35f, 0.35f) * radius, radius * 0.14f, Color(1, 1, 1, tint.a * 0.6f));
}

// A pointer, a pointing hand in a box of side `s` whose bottom-left is `o`: the index finger up,
// its tip at the top centre.
void Pointer(Draw2D& d, vec2 o, float s, const Color& fill) {
    auto part = [&](float x, float y, float w, float h, const Color& c, float grow) {
        float g = grow * s;
        // Half the shorter side makes the ends round, also when grown: at `s` 100 the 22 wide
        // index finger has radius 11; grown by 3.5 it is 29 wide with radius 14.5.
        d.Rect({o.x + x * s - g, o.y + y * s - g, w * s + 2 * g, h * s + 2 * g}, c, std::min(w, h) * s * 0.5f + g);
    };
    auto shape = [&](const Color& c, float grow) {
        part(0.39f, 0.42f, 0.22f, 0.58f, c, grow);   // index finger
        part(0.22f, 0.00f, 0.62f, 0.55f, c, grow);   // palm
        part(0.58f, 0.34f, 0.17f, 0.30f, c, grow);   // middle finger knuckle
        part(0.70f, 0.27f, 0.15f, 0.28f, c, grow);   // ring finger knuckle
        part(0.06f, 0.20f, 0.30f, 0.16f, c, grow);   // thumb
    };
    // The whole dark shape goes first; outlining part by part would leave dark edges inside the
    // hand.
    shape(Color(0.15f, 0.15f, 0.2f, fill.a * 0.8f), 0.035f);
    shape(fill, 0.0f);
}

void RecordText(Draw2D& d, const UiDrawItem& item) {
    TextStyle style;
    style.size = item.fontSize;
    style.color = item.color;
    style.bold = item.bold;
    if (item.outline) {
        style.outlineWidth = item.outlineWidth;
        style.outlineColor = item.outlineColor;
    }
    if (item.shadow) {
        style.shadowOffset = item.shadowOffset;
        style.shadowColor = item.shadowColor;
    }
    int anchor = int(item.alignment);
    // The value 5, for example, gives column 2 and row 1: right, middle. With y pointing up, the
    // upper row sits at `r.y + r.height`.
    int column = anchor % 3, row = anchor / 3;   // row 0 upper, 1 middle, 2 lower
    const Rect& r = item.rect;
    vec2 at;
    style.align = column == 0 ? TextAlign::Left : column == 1 ? TextAlign::Center : TextAlign::Right;
    at.x = column == 0 ? r.x : column == 1 ? r.x + r.width * 0.5f : r.x + r.width;
    style.baseline = row == 0 ? TextBaseline::Top : row == 1 ? TextBaseline::Middle : TextBaseline::Bottom;
    at.y = row == 0 ? r.y + r.height : row == 1 ? r.y + r.height * 0.5f : r.y;
    d.Text(item.wordWrap ? UiRenderer::Wrap(item.text, r.width, item.fontSize, item.bold) : item.text, at, style);
}

}  // namespace

std::string UiRenderer::Wrap(const std::string& text, float width, float fontSize, bool bold) {
    if (width <= 0.0f || Draw2D::MeasureText(text, fontSize, bold).x <= width) return text;
    std::string out, line;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find_first_of(" \n", start);
        if (end == std::string::npos) end = text.size();
        std::string word = text.substr(start, end - start);
        std::string tried = line.empty() ? word : line + " " + word;
        // A word wider than the limit gets a line of its own, uncut; without the check for an
        // empty line, a blank one would come before it.
        if (!line.empty() && Draw2D::MeasureText(tried, fontSize, bold).x > width) {
            out += line + "\n";
            line = word;
        } else {
            line = tried;
        }
        if (end < text.size() && text[end] == '\n') {
            out += line + "\n";
            line.clear();
        }
        start = end + 1;
    }
    return out + line;
}

void UiRenderer::Record(const std::vector<UiDrawItem>& items, Draw2D& d) {
    for (const UiDrawItem& item : items) {
        const Rect& r = item.rect;
        if (item.kind == UiDrawItem::Kind::Text) {
            RecordText(d, item);
            continue;
        }
        // Round shapes use the shorter side: a 200×100 image gives a circle of radius 50 in its
        // middle.
        float side = std::min(r.width, r.height);
        vec2 centre = r.center();
        switch (item.shape) {
            case ImageShape::Rectangle: d.Rect(r, item.color, item.cornerRadius); break;
            case ImageShape::Circle: d.Circle(centre, side * 0.5f, item.color); break;
            case ImageShape::RingedDisc: RingedDisc(d, centre, side * 0.5f, item.color); break;
            case ImageShape::Pointer: Pointer(d, centre - vec2(side * 0.5f), side, item.color); break;
        }
    }
}

void UiRenderer::OnRender() {
    // Returning here also skips building the list, so this call leaves the button tints as they
    // were.
    if (!alwaysRecord_ && !detail_ui::RendererReady()) return;
    Record(BuildUiDrawList(), Draw2D::Get());
}

}
