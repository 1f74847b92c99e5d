#pragma once
// Screen rectangles: the engine's Rect (pixels, (x, y) the bottom-left corner), shared with the
// 2D drawing list, and a few helpers the layout needs.
#include "engine/core/Math.h"
#include "engine/render/Draw2D.h"

namespace engine {

inline Rect RectFromMinMax(vec2 min, vec2 max) { return {min.x, min.y, max.x - min.x, max.y - min.y}; }
inline vec2 RectSize(const Rect& r) { return {r.width, r.height}; }

}
