#pragma once
// Screen-space drawing for the user interface: rectangles (plain, rounded, circles), convex
// shapes and text, recorded during the frame and drawn on top of the scene when the frame
// ends, in the order they were recorded. Coordinates are screen pixels, origin bottom left
// (as touches). Recording needs no GL, so headless runs and tests can look at the commands.
//
//   auto& d = engine::Draw2D::Get();      // in an EngineService's OnRender
//   d.Rect({10, 10, 200, 80}, Color::Hex(0x3c8dde), 16.0f);
//   d.Text("LEVEL 3", {110, 50}, 40.0f, Color::White(), TextAlign::Center, true);
#include "engine/core/ServiceOrder.h"
#include "engine/core/Engine.h"
#include "engine/core/Math.h"
#include "engine/core/Color.h"
#include "engine/render/Font.h"

#include <string>
#include <vector>

namespace engine {

struct Rect {
    float x = 0, y = 0, width = 0, height = 0;   // pixels, (x, y) the bottom-left corner
    vec2 min() const { return {x, y}; }
    vec2 max() const { return {x + width, y + height}; }
    vec2 center() const { return {x + width * 0.5f, y + height * 0.5f}; }
    bool Contains(vec2 p) const { return p.x >= x && p.y >= y && p.x <= x + width && p.y <= y + height; }
    friend bool operator==(const Rect&, const Rect&) = default;
};

/// How text sits vertically against the point given to Draw2D::Text.
enum class TextBaseline { Baseline, Middle, Top, Bottom };

struct TextStyle {
    float size = 32.0f;                    // pixels per em
    Color color = Color::White();
    TextAlign align = TextAlign::Left;
    TextBaseline baseline = TextBaseline::Baseline;
    bool bold = false;
    float outlineWidth = 0.0f;             // pixels; 0: none
    Color outlineColor = Color(0, 0, 0, 1);
    vec2 shadowOffset{0.0f};               // pixels; (0,0): no shadow
    Color shadowColor = Color(0, 0, 0, 0.5f);
};

class Draw2D : public EngineService {
public:
    /// One recorded shape: a rectangle with rounded corners, a textured glyph run, or triangles.
    struct Command {
        enum class Kind { Rect, Text, Triangles } kind = Kind::Rect;
        Rect rect;                         // Rect: the rectangle; Text: the text's bounds
        Color color = Color::White();
        float cornerRadius = 0.0f;         // pixels (Rect)
        float softness = 1.0f;             // edge smoothing, pixels (Rect)
        std::string text;                  // Text
        TextStyle style;                   // Text
        vec2 origin{0.0f};                 // Text: the anchor point given
        std::vector<vec2> points;          // Triangles: three per triangle, pixels
        Rect clip{0, 0, -1, -1};           // width < 0: no clipping
    };

    /// The engine's 2D list (created on first use). Needs an engine context.
    static Draw2D& Get();

    int order() const override { return OrderOf(ServiceOrder::Draw2D); }
    /// Empties the list at the start of every frame.
    void OnInput() override { commands_.clear(); }

    void Rect(const engine::Rect& r, Color color, float cornerRadius = 0.0f);
    void Circle(vec2 center, float radius, Color color);
    /// A filled convex polygon (points in order, either winding).
    void Polygon(const std::vector<vec2>& points, Color color);
    void Triangles(std::vector<vec2> points, Color color);
    void Text(const std::string& utf8, vec2 at, const TextStyle& style);
    void Text(const std::string& utf8, vec2 at, float size, Color color,
              TextAlign align = TextAlign::Left, bool bold = false);
    /// Text's width and height at a style (the font's ascent to descent for one line).
    static vec2 MeasureText(const std::string& utf8, float size, bool bold = false);
    /// How far the first baseline sits above the point given to Text (negative: below).
    static float BaselineShift(const TextStyle& style);

    /// Limits later commands to `r` until PopClip.
    void PushClip(const engine::Rect& r);
    void PopClip();

    const std::vector<Command>& commands() const { return commands_; }
    /// Takes the list (the renderer drawing it); leaves it empty.
    std::vector<Command> Take();
    void Clear() { commands_.clear(); }

private:
    engine::Rect currentClip() const;
    std::vector<Command> commands_;
    std::vector<engine::Rect> clips_;
};

}
