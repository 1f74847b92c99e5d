/*
 * Answers pairs with a sphere by comparing squared distances, which needs no square root, and box
 * pairs by searching for an axis that separates them. The functions share no state. Box axes must
 * be unit length and square to one another, and sizes not negative, or the projections mean
 * nothing.
 */
#include "engine/physics/Overlap.h"

#include <cmath>

namespace engine::physics {

bool Overlaps(const Sphere& a, const Sphere& b) {
    vec3 d = a.centre - b.centre;
    float r = a.radius + b.radius;
    // Radii 1 and 2 with centres 3 apart give 9 <= 9, a touch.
    return glm::dot(d, d) <= r * r;
}

bool Overlaps(const OrientedBox& box, const Sphere& sphere) {
    vec3 d = sphere.centre - box.centre;
    vec3 local(glm::dot(d, box.axes[0]), glm::dot(d, box.axes[1]), glm::dot(d, box.axes[2]));
    // A centre inside the box clamps to itself, leaving distance zero, so it overlaps.
    vec3 closest = glm::clamp(local, -box.halfExtents, box.halfExtents);
    vec3 off = local - closest;
    return glm::dot(off, off) <= sphere.radius * sphere.radius;
}

// Separating axis test over the 15 candidate axes (face normals of both, and their cross
// products), with a small epsilon on the rotation terms so near-parallel edges stay robust.
bool Overlaps(const OrientedBox& a, const OrientedBox& b) {
    constexpr float kEps = 1e-6f;
    float R[3][3], AbsR[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            R[i][j] = glm::dot(a.axes[i], b.axes[j]);
            AbsR[i][j] = std::fabs(R[i][j]) + kEps;
        }
    vec3 d = b.centre - a.centre;
    float t[3] = {glm::dot(d, a.axes[0]), glm::dot(d, a.axes[1]), glm::dot(d, a.axes[2])};
    const vec3& ea = a.halfExtents;
    const vec3& eb = b.halfExtents;
    for (int i = 0; i < 3; ++i) {
        float ra = ea[i];
        float rb = eb[0] * AbsR[i][0] + eb[1] * AbsR[i][1] + eb[2] * AbsR[i][2];
        if (std::fabs(t[i]) > ra + rb) return false;
    }
    for (int j = 0; j < 3; ++j) {
        float ra = ea[0] * AbsR[0][j] + ea[1] * AbsR[1][j] + ea[2] * AbsR[2][j];
        float rb = eb[j];
        // The offset is held in a's frame, so R carries it onto b's axis.
        if (std::fabs(t[0] * R[0][j] + t[1] * R[1][j] + t[2] * R[2][j]) > ra + rb) return false;
    }
    for (int i = 0; i < 3; ++i) {
        int i1 = (i + 1) % 3, i2 = (i + 2) % 3;
        for (int j = 0; j < 3; ++j) {
            int j1 = (j + 1) % 3, j2 = (j + 2) % 3;
            float ra = ea[i1] * AbsR[i2][j] + ea[i2] * AbsR[i1][j];
            float rb = eb[j1] * AbsR[i][j2] + eb[j2] * AbsR[i][j1];
            // The cross product is not normalised: its length scales both sides alike.
            if (std::fabs(t[i2] * R[i1][j] - t[i1] * R[i2][j]) > ra + rb) return false;
        }
    }
    return true;
}

}
