/*
 * Builds the chart as one SVG string in a single pass. Render first finds the data range, then
 * widens it to round axis limits, and from those makes the two mappings, sx and sy, that place
 * everything drawn from data. Elements are appended back to front: background, grid lines, frame,
 * series with their legend rows, and the crosses last. The ranges must be settled before the
 * mappings are used, as both divide by the width of their range.
 */
#include "balance/SvgPlot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace Quarrow::Balance {

namespace {

constexpr double kWidth = 760, kHeight = 440;
// The right margin is wide because the legend stands there. What remains for the plot is 520 by
// 330.
constexpr double kLeft = 70, kRight = 170, kTop = 50, kBottom = 60;

// One decimal is enough for pixel positions and keeps the file small.
std::string Number(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", v);
    return text;
}

// Shortest form for labels: 20 gives "20", not "20.0".
std::string TickText(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", v);
    return text;
}

// Each source character is looked at once, so the ampersands added here are not escaped again.
// Quotes stay as they are, since the result is placed between tags, not in attributes.
std::string Escaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '&') out += "&amp;";
        else if (c == '<') out += "&lt;";
        else if (c == '>') out += "&gt;";
        else out += c;
    }
    return out;
}

// Round tick steps: 1, 2 or 5 times a power of ten, about six ticks over the range.
double TickStep(double range) {
    // The lower bound keeps log10 away from zero when the range is empty.
    const double raw = std::max(range, 1e-9) / 6.0;
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    // A range of 100 gives raw 16.7 and power 10; 10 is too small, 20 fits, so ticks fall at 0,
    // 20, 40 and so on to 100.
    for (double m : {1.0, 2.0, 5.0, 10.0})
        if (raw <= m * power) return m * power;
    return 10.0 * power;
}

}

std::string SvgPlot::Render() const {
    // The limits start inverted, so a minimum still above its maximum later means that no point
    // was seen.
    double xMin = 1e300, xMax = -1e300, yMin = 1e300, yMax = -1e300;
    auto take = [&](const Point& p) {
        xMin = std::min(xMin, p.x), xMax = std::max(xMax, p.x);
        yMin = std::min(yMin, p.y), yMax = std::max(yMax, p.y);
    };
    for (const Series& s : series)
        for (const Point& p : s.points) take(p);
    // Marks widen only the x range; their y is ignored because they are drawn at a fixed height.
    for (const Point& p : marks) xMin = std::min(xMin, p.x), xMax = std::max(xMax, p.x);
    if (xMin > xMax) xMin = 0, xMax = 1;
    if (yMin > yMax) yMin = 1, yMax = 2;
    if (logY) {
        // Limits move outwards to powers of two: data from 3 to 100 gets an axis from 2 to 128.
        // The axis never starts below 1 and spans at least one doubling, so sy does not divide by
        // zero.
        yMin = std::exp2(std::floor(std::log2(std::max(yMin, 1.0))));
        yMax = std::exp2(std::ceil(std::log2(std::max(yMax, yMin * 2))));
    } else {
        // A linear axis includes zero, and its top is rounded up to a whole tick: data up to 47
        // has a step of 10 and ends at 50.
        yMin = std::min(yMin, 0.0);
        const double step = TickStep(yMax - yMin);
        yMax = std::ceil(yMax / step) * step;
        // Happens when all values are zero, for example.
        if (yMax <= yMin) yMax = yMin + 1;
    }
    // A single x value would otherwise make sx divide by zero.
    if (xMax <= xMin) xMax = xMin + 1;

    const double plotW = kWidth - kLeft - kRight, plotH = kHeight - kTop - kBottom;
    auto sx = [&](double x) { return kLeft + (x - xMin) / (xMax - xMin) * plotW; };
    auto sy = [&](double y) {
        // On the log axis, values below yMin are drawn on the bottom edge, which also keeps zero
        // and negatives out of log2.
        const double t = logY ? (std::log2(std::max(y, yMin)) - std::log2(yMin)) / (std::log2(yMax) - std::log2(yMin))
                              : (y - yMin) / (yMax - yMin);
        // SVG y grows downwards, so the fraction is turned over.
        return kTop + (1.0 - t) * plotH;
    };

    std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + Number(kWidth) + "\" height=\"" + Number(kHeight) +
                      "\" viewBox=\"0 0 " + Number(kWidth) + " " + Number(kHeight) +
                      "\" font-family=\"DejaVu Sans, sans-serif\" font-size=\"12\">\n";
    svg += "<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n";
    svg += "<text x=\"" + Number(kLeft) + "\" y=\"28\" font-size=\"16\" font-weight=\"bold\">" + Escaped(title) + "</text>\n";

    // Grid and ticks.
    const double xStep = std::max(1.0, TickStep(xMax - xMin));
    // Ticks fall on multiples of the step, which is at least 1: x from 1 to 30 gives 5, 10, up to
    // 30. The small tolerance keeps the last tick despite rounding in the additions.
    for (double x = std::ceil(xMin / xStep) * xStep; x <= xMax + 1e-9; x += xStep) {
        svg += "<line x1=\"" + Number(sx(x)) + "\" y1=\"" + Number(kTop) + "\" x2=\"" + Number(sx(x)) + "\" y2=\"" +
               Number(kTop + plotH) + "\" stroke=\"#eeeeee\"/>\n";
        svg += "<text x=\"" + Number(sx(x)) + "\" y=\"" + Number(kTop + plotH + 18) + "\" text-anchor=\"middle\">" +
               TickText(x) + "</text>\n";
    }
    std::vector<double> yTicks;
    if (logY)
        for (double y = yMin; y <= yMax * 1.0001; y *= 2) yTicks.push_back(y);
    else
        for (double y = yMin, step = TickStep(yMax - yMin); y <= yMax + 1e-9; y += step) yTicks.push_back(y);
    for (double y : yTicks) {
        svg += "<line x1=\"" + Number(kLeft) + "\" y1=\"" + Number(sy(y)) + "\" x2=\"" + Number(kLeft + plotW) + "\" y2=\"" +
               Number(sy(y)) + "\" stroke=\"#eeeeee\"/>\n";
        svg += "<text x=\"" + Number(kLeft - 8) + "\" y=\"" + Number(sy(y) + 4) + "\" text-anchor=\"end\">" +
               TickText(y) + "</text>\n";
    }
    svg += "<rect x=\"" + Number(kLeft) + "\" y=\"" + Number(kTop) + "\" width=\"" + Number(plotW) + "\" height=\"" + Number(plotH) +
           "\" fill=\"none\" stroke=\"#444444\"/>\n";
    svg += "<text x=\"" + Number(kLeft + plotW / 2) + "\" y=\"" + Number(kHeight - 16) + "\" text-anchor=\"middle\">" +
           Escaped(xLabel) + "</text>\n";
    svg += "<text transform=\"translate(18 " + Number(kTop + plotH / 2) + ") rotate(-90)\" text-anchor=\"middle\">" +
           Escaped(yLabel) + "</text>\n";

    // Series and legend.
    double legendY = kTop + 10;
    for (const Series& s : series) {
        std::string points;
        for (const Point& p : s.points) points += Number(sx(p.x)) + "," + Number(sy(p.y)) + " ";
        svg += "<polyline fill=\"none\" stroke=\"" + s.colour + "\" stroke-width=\"2\"" +
               (s.dashed ? " stroke-dasharray=\"6 4\"" : "") + " points=\"" + points + "\"/>\n";
        if (s.dots)
            for (const Point& p : s.points)
                svg += "<circle cx=\"" + Number(sx(p.x)) + "\" cy=\"" + Number(sy(p.y)) + "\" r=\"3\" fill=\"" + s.colour + "\"/>\n";
        svg += "<line x1=\"" + Number(kLeft + plotW + 14) + "\" y1=\"" + Number(legendY) + "\" x2=\"" + Number(kLeft + plotW + 34) +
               "\" y2=\"" + Number(legendY) + "\" stroke=\"" + s.colour + "\" stroke-width=\"3\"/>\n";
        svg += "<text x=\"" + Number(kLeft + plotW + 40) + "\" y=\"" + Number(legendY + 4) + "\">" + Escaped(s.name) + "</text>\n";
        legendY += 20;
    }
    for (const Point& p : marks) {
        // Crosses sit just under the top edge of the plot, whatever the mark's y.
        const double x = sx(p.x), y = kTop + 8;
        svg += "<path d=\"M" + Number(x - 5) + " " + Number(y - 5) + " L" + Number(x + 5) + " " + Number(y + 5) + " M" +
               Number(x - 5) + " " + Number(y + 5) + " L" + Number(x + 5) + " " + Number(y - 5) +
               "\" stroke=\"#c0392b\" stroke-width=\"2\"/>\n";
    }
    // legendY now points below the last series row, so this note follows the legend.
    if (!marks.empty())
        svg += "<text x=\"" + Number(kLeft + plotW + 14) + "\" y=\"" + Number(legendY + 4) + "\" fill=\"#c0392b\">x: not won</text>\n";
    svg += "</svg>\n";
    return svg;
}

}
