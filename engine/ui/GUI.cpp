/*
 * Collects text labels into one global buffer stamped with a frame number and engine. Adding a
 * label first passes through a check that empties the buffer when that stamp is out of date, while
 * reading compares the stamp without clearing. Automatic layout estimates a label's size, advances
 * a running height in the same buffer, then adds the label like any other.
 */
#include "engine/ui/GUI.h"

#include "engine/core/Engine.h"
#include "engine/core/Time.h"
#include "engine/ui/detail/UiRenderer.h"

#include <algorithm>
#include <cmath>

namespace engine {

Color GUI::color = Color::White();

namespace {

struct GuiFrame {
    const Engine* engine = nullptr;   // frame numbers start again with every engine
    // The largest value matches no ordinary frame number, so the first label triggers a reset.
    uint64_t frame = ~uint64_t(0);
    std::vector<GUILabelCall> labels;
    float layoutY = 0;   // next automatic label's top
};

GuiFrame g_frame;
GUISkin g_skin;

const Engine* CurrentEngine() { return Engine::HasCurrent() ? &Engine::Current() : nullptr; }

GuiFrame& Current() {
    uint64_t now = Time::frameCount();
    if (g_frame.frame != now || g_frame.engine != CurrentEngine()) {
        g_frame.frame = now;
        g_frame.engine = CurrentEngine();
        g_frame.labels.clear();
        g_frame.layoutY = 0;
        if (Engine::HasCurrent()) Engine::Current().Service<UiRenderer>();
    }
    return g_frame;
}

constexpr float kLayoutMargin = 4.0f;

}  // namespace

GUISkin& GUI::skin() { return g_skin; }

void GUI::Label(const Rect& position, std::string_view text) { Label(position, text, g_skin.label); }

void GUI::Label(const Rect& position, std::string_view text, const GUIStyle& style) {
    GUILabelCall call;
    call.rect = position;
    call.text = std::string(text);
    const Color& s = style.textColor;
    // Multiplied now and stored, so changing the global colour later leaves labels already
    // collected as they were.
    call.color = Color(color.r * s.r, color.g * s.g, color.b * s.b, color.a * s.a);
    call.fontSize = style.fontSize > 0 ? style.fontSize : kDefaultFontSize;
    call.alignment = style.alignment;
    call.bold = style.bold;
    Current().labels.push_back(std::move(call));
}

const std::vector<GUILabelCall>& GUI::frameLabels() {
    static const std::vector<GUILabelCall> none;
    // Old labels stay in the buffer until the next label is added, so a stale stamp must yield the
    // empty list.
    return g_frame.frame == Time::frameCount() && g_frame.engine == CurrentEngine() ? g_frame.labels : none;
}

vec2 GUI::CalcSize(std::string_view text, int fontSize) {
    // Close enough for layout with the game's sans-serif font; the renderer measures exactly.
    size_t lines = 1, longest = 0, run = 0;
    for (char c : text) {
        if (c == '\n') {
            ++lines;
            longest = std::max(longest, run);
            run = 0;
        } else if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) {
            ++run;   // count UTF-8 code points, not bytes
        }
    }
    // The last line has no newline to close it. For "ab", newline, "cde" at size 14, longest is 3
    // and lines is 2, giving 26 by 35 pixels; empty text still gets one line's height.
    longest = std::max(longest, run);
    float size = float(fontSize > 0 ? fontSize : kDefaultFontSize);
    return {std::ceil(float(longest) * size * 0.6f), std::ceil(float(lines) * size * 1.25f)};
}

void GUI::Reset() {
    g_frame = GuiFrame{};
    g_skin = GUISkin{};
    color = Color::White();
}

void GUILayout::Label(std::string_view text) { Label(text, GUI::skin().label); }

void GUILayout::Label(std::string_view text, const GUIStyle& style) {
    GuiFrame& f = Current();
    vec2 size = GUI::CalcSize(text, style.fontSize);
    Rect r{kLayoutMargin, kLayoutMargin + f.layoutY, size.x, size.y};
    // Advance after placing: one-line labels at size 14 are 18 pixels high, so their tops fall at
    // 4, 22, 40.
    f.layoutY += size.y;
    GUI::Label(r, text, style);
}

}
