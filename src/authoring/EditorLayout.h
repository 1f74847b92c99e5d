#pragma once
// Where the editor's panels sit in its window and the 3D view between them. The view is the
// game's area of the window (the window driver draws the scene and reports the mouse there),
// so a click, a pick and an object's number all meet at the same pixel at any window size.
//
//   +-------------------- menu bar ---------------------+
//   | hierarchy |        3D view          |  inspector  |
//   | palette   |                         |             |
//   +------------------- status line -------------------+
#include "engine/core/Math.h"
#include "engine/platform/Drivers.h"

#include <algorithm>
#include <cmath>

namespace Quarrow::Authoring {

struct EditorLayout {
    // window points
    static constexpr float kMenuHeight = 22.0f;
    static constexpr float kStatusHeight = 28.0f;
    static constexpr float kHierarchyWidth = 250.0f;
    static constexpr float kInspectorWidth = 400.0f;

    /// The 3D view in window points, origin top left (ImGui's), at least a point each way.
    struct Rect {
        float x = 0.0f, y = 0.0f, width = 1.0f, height = 1.0f;
        bool Contains(engine::vec2 p) const { return p.x >= x && p.x < x + width && p.y >= y && p.y < y + height; }
    };
    static Rect View(float windowWidth, float windowHeight) {
        Rect r;
        r.x = kHierarchyWidth;
        r.y = kMenuHeight;
        r.width = std::max(1.0f, windowWidth - kHierarchyWidth - kInspectorWidth);
        r.height = std::max(1.0f, windowHeight - kMenuHeight - kStatusHeight);
        return r;
    }
    /// The same in drawable pixels from the bottom left: the game's area for the window driver.
    static engine::GameArea ViewArea(int width, int height, float pixelsPerPoint) {
        const float s = pixelsPerPoint > 0.0f ? pixelsPerPoint : 1.0f;
        const Rect r = View(float(width) / s, float(height) / s);
        engine::GameArea a;
        a.x = int(std::lround(r.x * s));
        a.width = std::max(1, int(std::lround(r.width * s)));
        a.height = std::max(1, int(std::lround(r.height * s)));
        a.y = std::max(0, height - int(std::lround((r.y + r.height) * s)));
        return a;
    }

    /// A window point (ImGui's mouse) as a pixel of the view (origin bottom left), and back.
    static engine::vec2 ToView(const Rect& view, float pixelsPerPoint, engine::vec2 point) {
        return {(point.x - view.x) * pixelsPerPoint, (view.y + view.height - point.y) * pixelsPerPoint};
    }
    static engine::vec2 ToWindow(const Rect& view, float pixelsPerPoint, engine::vec2 pixel) {
        return {view.x + pixel.x / pixelsPerPoint, view.y + view.height - pixel.y / pixelsPerPoint};
    }
};

}
