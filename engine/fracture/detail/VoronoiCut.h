#pragma once
// The geometry of demolition: convex polyhedra, their hull from a point cloud, clipping by a
// plane, and the Voronoi cells of a convex volume for a set of seed points.
#include "engine/core/Math.h"
#include "engine/core/Mesh.h"

#include <cstdint>
#include <vector>

namespace engine::fracture {

/// A closed convex polyhedron as a list of faces, each a convex loop of points ordered so that
/// cross(b - a, c - a) points out of the solid.
struct ConvexPolyhedron {
    std::vector<std::vector<vec3>> faces;

    bool empty() const { return faces.size() < 4; }
    /// Volume, units³ (0 when empty).
    float Volume() const;
    /// Centre of mass of the solid (uniform density).
    vec3 Centroid() const;
    Bounds bounds() const;
    /// Distinct corner points.
    std::vector<vec3> Corners() const;
    /// Is `p` inside or on the surface (within `tolerance`)?
    bool Contains(const vec3& p, float tolerance = 1e-5f) const;
    /// Flat-shaded triangles with `offset` subtracted from every point, wound like the
    /// engine's meshes (cross(b - a, c - a) points out).
    Mesh ToMesh(const vec3& offset = vec3(0.0f)) const;
};

/// The convex hull of the points (duplicates and interior points dropped). Empty when the
/// points span no volume.
ConvexPolyhedron ConvexHull(const std::vector<vec3>& points);

/// The part of `poly` where dot(normal, p) <= offset, closed by a cap on the plane.
ConvexPolyhedron ClipByPlane(const ConvexPolyhedron& poly, const vec3& normal, float offset);

/// How seed points are spread inside the volume.
struct SeedSettings {
    int count = 10;               // cells wanted, >= 1
    int patternVariation = 0;     // 0..100: 0 an even (low-discrepancy) spread, 100 fully random
    uint32_t seed = 0;            // same seed and settings, same points
    float contactBias = 0.0f;     // 0..1: how far seeds are drawn toward `contactPoint`
    float depthFade = 0.0f;       // 0..1: how far seeds are pushed out toward the surface
    vec3 contactPoint{0.0f};      // where the break starts, in the volume's space
};

/// `settings.count` distinct seed points inside `volume`, the same for the same settings.
std::vector<vec3> ScatterSeeds(const ConvexPolyhedron& volume, const SeedSettings& settings);

/// The Voronoi cell of every seed, clipped to `volume`. Cells that vanish are left out, so the
/// result may hold fewer cells than seeds. Together the cells fill the volume.
std::vector<ConvexPolyhedron> VoronoiCells(const ConvexPolyhedron& volume, const std::vector<vec3>& seeds);

}
