// Temporary bodies so that the interface links while the cutter is being written.
#include "engine/fracture/DemolitionBody.h"
#include "engine/fracture/VoronoiCut.h"

namespace engine {
namespace fracture {
// Zero for every shape; the arguments of these bodies are unnamed because nothing reads them.
float ConvexPolyhedron::Volume() const { return 0.0f; }
vec3 ConvexPolyhedron::Centroid() const { return vec3(0.0f); }
Bounds ConvexPolyhedron::bounds() const { return {}; }
Mesh ConvexPolyhedron::ToMesh(const vec3&) const { return {}; }
// A polyhedron without faces, which empty() reports as empty since it has fewer than four.
ConvexPolyhedron ConvexHull(const std::vector<vec3>&) { return {}; }
// Hands back a full copy of the input, whatever the plane.
ConvexPolyhedron ClipByPlane(const ConvexPolyhedron& p, const vec3&, float) { return p; }
std::vector<vec3> ScatterSeeds(const ConvexPolyhedron&, const SeedSettings&) { return {}; }
std::vector<ConvexPolyhedron> VoronoiCells(const ConvexPolyhedron&, const std::vector<vec3>&) { return {}; }
}
bool DemolitionBody::Initialize() { return false; }
// Raises the flag and nothing else; Demolish returns an empty list whether it is set or not.
void DemolitionBody::Activate() { activated_ = true; }
std::vector<DemolitionFragment> DemolitionBody::Demolish() { return {}; }
}
