#pragma once
// Inside the physics world: the exact tests between two shapes that the trigger sweep and the
// queries make once boxes overlap. Engine-internal.
#include "engine/core/Math.h"

#include <btBulletDynamicsCommon.h>

#include <cmath>
#include <vector>

namespace engine::detail::physics {

// Every axis of the pose along a world axis (no turn, or turns by right angles): a box so posed
// is its own bounding box.
inline bool AxisAligned(const btMatrix3x3& m) {
    for (int row = 0; row < 3; ++row) {
        int along = 0;
        for (int column = 0; column < 3; ++column) along += std::abs(m[row][column]) > 1e-6f;
        if (along != 1) return false;
    }
    return true;
}
inline bool IsAlignedBox(const btCollisionObject& o) {
    return o.getCollisionShape()->getShapeType() == BOX_SHAPE_PROXYTYPE && AxisAligned(o.getWorldTransform().getBasis());
}

// Whether two convex shapes (boxes, spheres, hulls) at these poses overlap; touching counts.
bool ShapesTouch(const btCollisionShape* a, const btTransform& ta, const btCollisionShape* b, const btTransform& tb);
// A ball against a convex hull given by its face planes (xyz outward normal, w offset, in the
// hull's space before `scale`), at the hull's pose: apart when a face plane has the ball wholly
// beyond it (with the hull's margin), touching when its centre is behind every face, unsure
// otherwise (near an edge or a corner, where only the exact distance can tell).
enum class BallVerdict { Apart, Touching, Unsure };
BallVerdict BallAgainstFaces(const btVector3& centre, float radius, const std::vector<vec4>& faces, const vec3& scale,
                             const btTransform& hullPose);
// Whether the segment from `from` to `to` meets the box (starting inside counts).
bool SegmentMeetsBox(const btVector3& from, const btVector3& to, const btVector3& lo, const btVector3& hi);

}
