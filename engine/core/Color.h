/*
 * A small value type for colours whose arithmetic works on all four components, alpha included,
 * and never clamps; Lerp is built from those operators, so results may leave 0..1.
 */
#pragma once
// Linear RGBA colour, components 0..1 (emission may go above 1).
#include <glm/vec4.hpp>

namespace engine {

struct Color {
    float r = 1, g = 1, b = 1, a = 1;

    constexpr Color() = default;
    constexpr Color(float r_, float g_, float b_, float a_ = 1.0f) : r(r_), g(g_), b(b_), a(a_) {}

    static constexpr Color White() { return {1, 1, 1, 1}; }
    static constexpr Color Black() { return {0, 0, 0, 1}; }
    static constexpr Color Clear() { return {0, 0, 0, 0}; }
    static constexpr Color Red() { return {1, 0, 0, 1}; }
    static constexpr Color Grey() { return {0.5f, 0.5f, 0.5f, 1}; }
    /// From 0xRRGGBB.
    static constexpr Color Hex(unsigned rgb, float alpha = 1.0f) {
        // Each byte is shifted down, masked and divided by 255: 0xFF8000 gives r = 1, g = 128/255
        // (about 0.502) and b = 0. Bits above the low 24 are ignored.
        return {float((rgb >> 16) & 0xFF) / 255.0f, float((rgb >> 8) & 0xFF) / 255.0f, float(rgb & 0xFF) / 255.0f, alpha};
    }

    glm::vec4 ToVec4() const { return {r, g, b, a}; }
    friend constexpr bool operator==(const Color&, const Color&) = default;
    friend constexpr Color operator*(const Color& c, float k) { return {c.r * k, c.g * k, c.b * k, c.a * k}; }
    friend constexpr Color operator+(const Color& x, const Color& y) { return {x.r + y.r, x.g + y.g, x.b + y.b, x.a + y.a}; }
    friend constexpr Color operator-(const Color& x, const Color& y) { return {x.r - y.r, x.g - y.g, x.b - y.b, x.a - y.a}; }
    // t is not limited: going from 0 to 1 with t = 1.5 gives 1.5.
    static constexpr Color Lerp(const Color& x, const Color& y, float t) { return x + (y - x) * t; }
};

}
