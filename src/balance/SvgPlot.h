#pragma once
// A small line chart written as SVG: a title, two labelled axes with ticks, and series of
// points drawn as lines with dots and a legend. Enough for the balance lab's two plots, with
// no plotting dependency.
#include <string>
#include <vector>

namespace Quarrow::Balance {

class SvgPlot {
public:
    struct Point {
        double x = 0.0;
        double y = 0.0;
    };
    struct Series {
        std::string name;
        std::string colour;          // any SVG colour, e.g. "#e4572e"
        std::vector<Point> points;
        bool dots = true;
        bool dashed = false;
    };

    std::string title;
    std::string xLabel;
    std::string yLabel;
    bool logY = false;               // base-2 logarithmic y axis (strengths double)
    std::vector<Series> series;
    std::vector<Point> marks;        // crosses (levels the bot could not win), drawn at the top

    std::string Render() const;
};

}
