/*
 * Computes a mesh's bounding box and rebuilds its normals from the triangle list, reading
 * positions through the indices, which must all lie within the vertex array.
 */
#include "engine/core/Mesh.h"

#include <algorithm>
#include <limits>

namespace engine {

Bounds Mesh::bounds() const {
    if (vertices.empty()) return {};
    vec3 lo(std::numeric_limits<float>::max()), hi(std::numeric_limits<float>::lowest());
    for (const vec3& v : vertices) {
        lo = glm::min(lo, v);
        hi = glm::max(hi, v);
    }
    return {(lo + hi) * 0.5f, (hi - lo) * 0.5f};
}

void Mesh::RecalculateNormals() {
    normals.assign(vertices.size(), vec3(0.0f));
    for (size_t i = 0; i + 2 < indices.size(); i += 3) {
        const vec3& a = vertices[indices[i]];
        const vec3& b = vertices[indices[i + 1]];
        const vec3& c = vertices[indices[i + 2]];
        // Left unnormalized: its length is twice the triangle's area, so larger faces weigh more
        // at a shared vertex.
        vec3 n = glm::cross(b - a, c - a);
        for (int k = 0; k < 3; ++k) normals[indices[i + size_t(k)]] += n;
    }
    for (vec3& n : normals) {
        float len = glm::length(n);
        // Unused vertices and zero-area triangles sum to nearly nothing; they get up instead of a
        // division by zero.
        n = len > 1e-12f ? n / len : vec3(0, 1, 0);
    }
    MarkChanged();
}

}
