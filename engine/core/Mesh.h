#pragma once
// Mesh data: triangles with positions, normals and texture coordinates (CPU side). The
// renderer uploads a mesh when its version changes; physics and demolition read it too.
#include "engine/core/Math.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace engine {

struct Bounds {
    vec3 center{0.0f};
    vec3 extents{0.0f};  // half the size
    vec3 min() const { return center - extents; }
    vec3 max() const { return center + extents; }
    vec3 size() const { return extents * 2.0f; }
    bool Contains(const vec3& p) const {
        vec3 d = glm::abs(p - center);
        return d.x <= extents.x && d.y <= extents.y && d.z <= extents.z;
    }
};

/// A range of the index list drawn with one material slot.
struct SubMesh {
    uint32_t indexStart = 0;
    uint32_t indexCount = 0;
};

class Mesh {
public:
    std::string name;
    std::vector<vec3> vertices;
    std::vector<vec3> normals;     // one per vertex (flat shading: vertices are not shared)
    std::vector<vec2> uv;          // optional, one per vertex
    std::vector<uint32_t> indices; // three per triangle
    /// Optional split of `indices` into ranges, one per material slot. Empty: the whole list
    /// is one sub-mesh.
    std::vector<SubMesh> subMeshes;

    Mesh() = default;
    explicit Mesh(std::string meshName) : name(std::move(meshName)) {}

    size_t triangleCount() const { return indices.size() / 3; }
    size_t subMeshCount() const { return subMeshes.empty() ? 1 : subMeshes.size(); }
    /// Sub-mesh `i` (the whole list when none are set); `i` past the last gives the last.
    SubMesh subMesh(size_t i) const {
        if (subMeshes.empty()) return {0, uint32_t(indices.size())};
        return subMeshes[i < subMeshes.size() ? i : subMeshes.size() - 1];
    }
    Bounds bounds() const;
    /// Face normals for every vertex (flat shading).
    void RecalculateNormals();
    /// Call after editing the arrays so that the renderer uploads again.
    void MarkChanged() { ++version_; }
    uint64_t version() const { return version_; }

private:
    uint64_t version_ = 1;
};

using MeshPtr = std::shared_ptr<Mesh>;

}
