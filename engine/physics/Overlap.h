#pragma once
// Exact overlap tests between oriented boxes and spheres. Trigger pairs only need to know
// whether they overlap, so the physics world answers them with these instead of computing
// contact points.
#include "engine/core/Math.h"

#include <glm/mat3x3.hpp>

namespace engine::physics {

struct OrientedBox {
    vec3 centre{0.0f};
    glm::mat3 axes{1.0f};     // columns: the box's unit axes in world space
    vec3 halfExtents{0.5f};
};

struct Sphere {
    vec3 centre{0.0f};
    float radius = 0.5f;
};

// Touching counts as overlapping.
bool Overlaps(const Sphere& a, const Sphere& b);
bool Overlaps(const OrientedBox& box, const Sphere& sphere);
bool Overlaps(const OrientedBox& a, const OrientedBox& b);

}
