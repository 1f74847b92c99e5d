#pragma once
// Procedural low-poly meshes, flat shaded (no shared vertices between faces), centred on the
// origin, outward normals. Triangles wind so that cross(b - a, c - a) points out of the mesh
// (clockwise seen from outside in the left-handed world), as Mesh::RecalculateNormals assumes. The Shared* ones are built once and shared: do not edit them;
// ask for a fresh mesh when it will change.
#include "engine/core/Mesh.h"

namespace engine {

class Primitives {
public:
    /// Axis-aligned box of `size` (world units).
    static MeshPtr Box(vec3 size = vec3(1.0f));
    /// Box of `size` with edges and corners rounded by `radius`, `segments` steps per quarter.
    static MeshPtr RoundedBox(vec3 size, float radius, int segments = 2);
    /// Upright cylinder (along y), `height` tall, `sides` around.
    static MeshPtr Cylinder(float radius = 0.5f, float height = 1.0f, int sides = 16);
    /// Upright cone, base at -height/2, tip at +height/2.
    static MeshPtr Cone(float radius = 0.5f, float height = 1.0f, int sides = 16);
    /// UV sphere with `segments` around and `rings` from pole to pole.
    static MeshPtr Sphere(float radius = 0.5f, int segments = 16, int rings = 10);
    /// Upright capsule `height` tall in total (at least 2 * radius).
    static MeshPtr Capsule(float radius = 0.5f, float height = 2.0f, int segments = 12, int rings = 4);
    /// Flat plane in xz facing +y, `size` wide (x) and deep (z), split into `subdivisions` cells.
    static MeshPtr Plane(vec2 size = vec2(10.0f), int subdivisions = 1);
    /// Camera-facing unit quad in xy facing -z (labels, particles, quads).
    static MeshPtr Quad(vec2 size = vec2(1.0f));

    /// Built once per argument set and shared; do not edit the result.
    static MeshPtr SharedBox();
    static MeshPtr SharedSphere();
    static MeshPtr SharedCylinder();
    static MeshPtr SharedCapsule();
    static MeshPtr SharedPlane();
    static MeshPtr SharedRoundedBox(vec3 size, float radius, int segments = 2);
    static MeshPtr SharedCone();
    /// Drops the cached meshes (tests).
    static void ClearCache();
};

}
