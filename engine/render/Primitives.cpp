#include "engine/render/Primitives.h"

namespace engine {

// Placeholder bodies: every builder returns an empty mesh until the builders land.
MeshPtr Primitives::Box(vec3) { return std::make_shared<Mesh>("Box"); }
MeshPtr Primitives::RoundedBox(vec3, float, int) { return std::make_shared<Mesh>("RoundedBox"); }
MeshPtr Primitives::Cylinder(float, float, int) { return std::make_shared<Mesh>("Cylinder"); }
MeshPtr Primitives::Cone(float, float, int) { return std::make_shared<Mesh>("Cone"); }
MeshPtr Primitives::Sphere(float, int, int) { return std::make_shared<Mesh>("Sphere"); }
MeshPtr Primitives::Capsule(float, float, int, int) { return std::make_shared<Mesh>("Capsule"); }
MeshPtr Primitives::Plane(vec2, int) { return std::make_shared<Mesh>("Plane"); }
MeshPtr Primitives::Quad(vec2) { return std::make_shared<Mesh>("Quad"); }
MeshPtr Primitives::SharedBox() { static MeshPtr m = Box(); return m; }
MeshPtr Primitives::SharedSphere() { static MeshPtr m = Sphere(); return m; }
MeshPtr Primitives::SharedCylinder() { static MeshPtr m = Cylinder(); return m; }
MeshPtr Primitives::SharedCapsule() { static MeshPtr m = Capsule(); return m; }
MeshPtr Primitives::SharedPlane() { static MeshPtr m = Plane(); return m; }
MeshPtr Primitives::SharedRoundedBox(vec3 size, float radius, int segments) { return RoundedBox(size, radius, segments); }
MeshPtr Primitives::SharedCone() { static MeshPtr m = Cone(); return m; }
void Primitives::ClearCache() {}

}
