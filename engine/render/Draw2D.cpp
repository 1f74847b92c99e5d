/*
 * Records interface shapes and text as a list of commands, each stamped with the clip rectangle in
 * force when it was added. Circle and Polygon reduce to Rect and Triangles, while Text stores the
 * string and style along with measured bounds. Take hands the list over and leaves an empty one.
 * Text metrics come from the default font, with fixed fallback values when it cannot be loaded.
 */
#include "engine/render/Draw2D.h"

#include <algorithm>
#include <cmath>

namespace engine {

Draw2D& Draw2D::Get() { return Engine::Current().Service<Draw2D>(); }

// The newest rectangle counts alone; it is not cut against the ones beneath it.
engine::Rect Draw2D::currentClip() const { return clips_.empty() ? engine::Rect{0, 0, -1, -1} : clips_.back(); }

void Draw2D::Rect(const engine::Rect& r, Color color, float cornerRadius) {
    Command c;
    c.kind = Command::Kind::Rect;
    c.rect = r;
    c.color = color;
    // A 200x80 rectangle with radius 60 gets 40, half its shorter side; a negative radius becomes
    // 0.
    c.cornerRadius = std::max(0.0f, std::min(cornerRadius, std::min(r.width, r.height) * 0.5f));
    c.clip = currentClip();
    commands_.push_back(std::move(c));
}

void Draw2D::Circle(vec2 center, float radius, Color color) {
    Rect({center.x - radius, center.y - radius, radius * 2.0f, radius * 2.0f}, color, radius);
}

void Draw2D::Polygon(const std::vector<vec2>& points, Color color) {
    if (points.size() < 3) return;
    std::vector<vec2> tris;
    tris.reserve((points.size() - 2) * 3);
    // A fan around the first point, which is why the shape must be convex: four points give
    // triangles 0-1-2 and 0-2-3.
    for (size_t i = 1; i + 1 < points.size(); ++i) {
        tris.push_back(points[0]);
        tris.push_back(points[i]);
        tris.push_back(points[i + 1]);
    }
    Triangles(std::move(tris), color);
}

void Draw2D::Triangles(std::vector<vec2> points, Color color) {
    // Drops points that do not make a whole triangle: 7 become 6.
    points.resize(points.size() / 3 * 3);
    if (points.empty()) return;
    Command c;
    c.kind = Command::Kind::Triangles;
    c.color = color;
    vec2 lo = points[0], hi = points[0];
    for (const vec2& p : points) {
        lo = glm::min(lo, p);
        hi = glm::max(hi, p);
    }
    c.rect = {lo.x, lo.y, hi.x - lo.x, hi.y - lo.y};
    c.points = std::move(points);
    c.clip = currentClip();
    commands_.push_back(std::move(c));
}

void Draw2D::Text(const std::string& utf8, vec2 at, const TextStyle& style) {
    if (utf8.empty() || style.size <= 0.0f) return;
    Command c;
    c.kind = Command::Kind::Text;
    c.text = utf8;
    c.style = style;
    c.color = style.color;
    c.origin = at;
    // The bounds are for hit tests and the tests; drawing lays the text out again.
    vec2 size = MeasureText(utf8, style.size, style.bold);
    float x = at.x;
    if (style.align == TextAlign::Center) x -= size.x * 0.5f;
    else if (style.align == TextAlign::Right) x -= size.x;
    float ascent = 0.93f;
    try {
        ascent = Font::Default(style.bold).ascent();
    } catch (const FontError&) {
    }
    // The top lies one ascent above the first baseline, and further lines extend the box down. For
    // TextBaseline::Top the shift and the ascent cancel, leaving top at at.y.
    float top = at.y + BaselineShift(style) + ascent * style.size;
    c.rect = {x, top - size.y, size.x, size.y};
    c.clip = currentClip();
    commands_.push_back(std::move(c));
}

void Draw2D::Text(const std::string& utf8, vec2 at, float size, Color color, TextAlign align, bool bold) {
    TextStyle s;
    s.size = size;
    s.color = color;
    s.align = align;
    s.bold = bold;
    Text(utf8, at, s);
}

vec2 Draw2D::MeasureText(const std::string& utf8, float size, bool bold) {
    try {
        return Font::Default(bold).Measure(utf8, size);
    } catch (const FontError&) {
        // No font file: a rough guess keeps layout going (nothing can be drawn anyway).
        return {size * 0.6f * float(Font::DecodeUtf8(utf8).size()), size * 1.2f};
    }
}

// At size 40 with the fallback metrics, Middle gives -14.6 (half the capital height) and Bottom
// gives 9.6, since descent is negative.
float Draw2D::BaselineShift(const TextStyle& style) {
    float ascent = 0.93f, descent = -0.24f, cap = 0.73f;
    try {
        Font& f = Font::Default(style.bold);
        ascent = f.ascent();
        descent = f.descent();
        cap = f.capHeight();
    } catch (const FontError&) {
    }
    switch (style.baseline) {
        case TextBaseline::Top: return -ascent * style.size;
        case TextBaseline::Bottom: return -descent * style.size;
        case TextBaseline::Middle: return -cap * style.size * 0.5f;
        case TextBaseline::Baseline: break;
    }
    return 0.0f;
}

void Draw2D::PushClip(const engine::Rect& r) { clips_.push_back(r); }

// An extra pop does nothing. The stack is not emptied with the commands, so a push without a pop
// stays in force in later frames.
void Draw2D::PopClip() {
    if (!clips_.empty()) clips_.pop_back();
}

std::vector<Draw2D::Command> Draw2D::Take() {
    std::vector<Command> out;
    out.swap(commands_);
    return out;
}

}
