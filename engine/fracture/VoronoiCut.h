#pragma once
// The geometry of demolition: convex polyhedra, their hull from a point cloud, clipping by a
// plane, and the Voronoi cells of a convex volume for a set of seed points.
#include "engine/core/Math.h"
#include "engine/render/Mesh.h"

#include <cstdint>
#include <vector>

namespace engine::fracture {

/// A closed convex polyhedron: vertices and faces (each face a loop of vertex indices,
/// counter-clockwise seen from outside).
struct ConvexPolyhedron {
    std::vector<vec3> vertices;
    std::vector<std::vector<uint32_t>> faces;

    bool empty() const { return faces.size() < 4; }
    float Volume() const;
    vec3 Centroid() const;   // of the solid
    Bounds bounds() const;
    /// Triangles with flat normals (vertices not shared between faces), in the polyhedron's space.
    Mesh ToMesh(const vec3& offset = vec3(0.0f)) const;
};

/// The convex hull of the points (duplicates and interior points dropped). Empty when the
/// points span no volume.
ConvexPolyhedron ConvexHull(const std::vector<vec3>& points);

/// The part of `poly` on the side of the plane where dot(normal, p) <= offset.
ConvexPolyhedron ClipByPlane(const ConvexPolyhedron& poly, const vec3& normal, float offset);

/// How seed points are spread inside the volume.
struct SeedSettings {
    int count = 10;               // cells wanted, >= 1
    int patternVariation = 0;     // 0..100: 0 a jittered grid, 100 fully random
    uint32_t seed = 0;            // same seed (and settings), same points
    float contactBias = 0.0f;     // 0..1: how much seeds gather toward `contactPoint`
    float depthFade = 0.0f;       // 0..1: how much seeds keep away from the volume's middle
    vec3 contactPoint{0.0f};      // where the break starts, in the volume's space
};

/// `settings.count` seed points inside `volume`, deterministic for the settings.
std::vector<vec3> ScatterSeeds(const ConvexPolyhedron& volume, const SeedSettings& settings);

/// The Voronoi cell of every seed, clipped to `volume`. Cells of seeds outside the volume, or
/// that vanish, are left out, so the result may hold fewer cells than seeds.
std::vector<ConvexPolyhedron> VoronoiCells(const ConvexPolyhedron& volume, const std::vector<vec3>& seeds);

}
