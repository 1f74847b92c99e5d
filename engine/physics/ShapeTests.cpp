// The exact tests between two shapes, made once their boxes overlap.
#include "engine/physics/detail/ShapeTests.h"

#include "engine/physics/Overlap.h"
#include "engine/physics/detail/Entries.h"

#include <BulletCollision/NarrowPhaseCollision/btGjkEpa2.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace engine::detail::physics {
namespace {

bool IsPrimitive(const btCollisionShape* s) {
    return s->getShapeType() == BOX_SHAPE_PROXYTYPE || s->getShapeType() == SPHERE_SHAPE_PROXYTYPE;
}

engine::physics::Sphere SphereOf(const btCollisionShape* s, const btTransform& t) {
    return {ToGlm(t.getOrigin()), static_cast<const btSphereShape*>(s)->getRadius()};
}

// The columns of the rotation are the box's axes in the world. Bullet keeps a box's inner extents
// less the margin, so the margin is asked for to get the full size.
engine::physics::OrientedBox BoxOf(const btCollisionShape* s, const btTransform& t) {
    const btMatrix3x3& m = t.getBasis();
    engine::physics::OrientedBox box;
    box.centre = ToGlm(t.getOrigin());
    box.axes = glm::mat3(ToGlm(m.getColumn(0)), ToGlm(m.getColumn(1)), ToGlm(m.getColumn(2)));
    box.halfExtents = ToGlm(static_cast<const btBoxShape*>(s)->getHalfExtentsWithMargin());
    return box;
}

// Two boxes that both lie along the world's axes overlap exactly when their bounding boxes do.
bool AlignedBoxesOverlap(const btCollisionShape* a, const btTransform& ta, const btCollisionShape* b, const btTransform& tb) {
    // Boxes that just share a face count as overlapping, as the comparisons include equality.
    btVector3 loA, hiA, loB, hiB;
    a->getAabb(ta, loA, hiA);
    b->getAabb(tb, loB, hiB);
    return loA.x() <= hiB.x() && loB.x() <= hiA.x() && loA.y() <= hiB.y() && loB.y() <= hiA.y() && loA.z() <= hiB.z() &&
           loB.z() <= hiA.z();
}
}  // namespace

// Takes the cheapest test that is exact for the pair: spheres and boxes have their own, and other
// convex shapes go through GJK. A pair with a shape that is not convex is answered with false.
bool ShapesTouch(const btCollisionShape* a, const btTransform& ta, const btCollisionShape* b, const btTransform& tb) {
    if (IsPrimitive(a) && IsPrimitive(b)) {
        const bool sa = a->getShapeType() == SPHERE_SHAPE_PROXYTYPE;
        const bool sb = b->getShapeType() == SPHERE_SHAPE_PROXYTYPE;
        if (sa && sb) return engine::physics::Overlaps(SphereOf(a, ta), SphereOf(b, tb));
        if (sa) return engine::physics::Overlaps(BoxOf(b, tb), SphereOf(a, ta));
        if (sb) return engine::physics::Overlaps(BoxOf(a, ta), SphereOf(b, tb));
        if (AxisAligned(ta.getBasis()) && AxisAligned(tb.getBasis())) return AlignedBoxesOverlap(a, ta, b, tb);
        return engine::physics::Overlaps(BoxOf(a, ta), BoxOf(b, tb));
    }
    if (!a->isConvex() || !b->isConvex()) return false;
    // A hull: the distance between the shapes' cores, less their margins. When the cores
    // themselves overlap there is no distance to give, and the shapes overlap.
    const auto* ca = static_cast<const btConvexShape*>(a);
    const auto* cb = static_cast<const btConvexShape*>(b);
    btGjkEpaSolver2::sResults result;
    if (!btGjkEpaSolver2::Distance(ca, ta, cb, tb, tb.getOrigin() - ta.getOrigin(), result)) return true;
    // Margins of 0.04 each make cores 0.07 apart touch, and cores 0.09 apart not.
    return result.distance <= ca->getMargin() + cb->getMargin();
}

// Each face holds a normal and its plane's distance from the origin. The hull lies behind all of
// its planes, so one plane with the ball wholly in front settles Apart, and a centre behind every
// plane settles Touching. In between, near an edge or corner, plane distances can fall short of
// the real distance, hence Unsure. An empty face list ends as Touching. No part of the scale may
// be zero.
BallVerdict BallAgainstFaces(const btVector3& centre, float radius, const std::vector<vec4>& faces, const vec3& scale,
                             const btTransform& hullPose) {
    // In the hull's own space, before its scale, where the planes were given.
    const vec3 u = ToGlm(hullPose.invXform(centre)) / scale;
    const bool unscaled = scale == vec3(1.0f);
    const float reach = radius + kHullMargin;
    float deepest = -std::numeric_limits<float>::infinity();
    for (const vec4& f : faces) {
        const vec3 n(f);
        float beyond = glm::dot(n, u) - f.w;
        // With normal (1, 0, 0), plane at 1, scale 2 and the centre at x = 5, u is 2.5 and beyond
        // is 1.5; divided by 0.5 that gives 3, the distance from 5 to the scaled plane at 2.
        if (!unscaled) beyond /= glm::length(n / scale);  // the plane's distance after the scale
        if (beyond > reach) return BallVerdict::Apart;
        deepest = std::max(deepest, beyond);
    }
    return deepest <= 0.0f ? BallVerdict::Touching : BallVerdict::Unsure;
}

// Narrows the stretch t0 to t1 of the segment lying between the box's planes, axis by axis;
// nothing left means a miss. From x = -1 to 3 against a box from 0 to 1, the stretch is 0.25 to
// 0.5. A segment wholly inside meets the box.
bool SegmentMeetsBox(const btVector3& from, const btVector3& to, const btVector3& lo, const btVector3& hi) {
    float t0 = 0.0f, t1 = 1.0f;
    for (int axis = 0; axis < 3; ++axis) {
        const float d = to[axis] - from[axis];
        // Too little movement on this axis to divide by: the segment is between the two planes all
        // along, or misses.
        if (std::abs(d) < 1e-12f) {
            if (from[axis] < lo[axis] || from[axis] > hi[axis]) return false;
            continue;
        }
        float ta = (lo[axis] - from[axis]) / d, tb = (hi[axis] - from[axis]) / d;
        // A segment running backwards along the axis meets the far plane first.
        if (ta > tb) std::swap(ta, tb);
        t0 = std::max(t0, ta);
        t1 = std::min(t1, tb);
        if (t0 > t1) return false;
    }
    return true;
}

}
