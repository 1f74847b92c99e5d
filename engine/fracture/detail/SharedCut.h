#pragma once
// Cuts are made once and shared: every body that breaks the same mesh with the same settings
// gets the same pieces, so a level full of blocks of one shape cuts that shape once per set of
// settings, and only when the first of them breaks. Main thread only, like the rest of a scene.
#include "engine/core/Math.h"
#include "engine/fracture/detail/VoronoiCut.h"
#include "engine/core/Mesh.h"

#include <cstddef>
#include <memory>
#include <vector>

namespace engine::fracture {

/// A mesh's convex volume cut into pieces. Each piece is given around its own centre.
struct Cut {
    std::vector<MeshPtr> meshes;               // flat-shaded, one per piece
    std::vector<std::shared_ptr<const std::vector<vec3>>> hulls;  // the corners of each piece (its collider's points)
    // Each piece's faces as planes around its centre: xyz the outward normal, w the offset no
    // corner lies beyond (dot(normal, corner) <= w). Shared by every collider of that piece.
    std::vector<std::shared_ptr<const std::vector<vec4>>> faces;
    std::vector<vec3> centres;                 // each piece's centre in the mesh's space
    std::vector<float> volumes;                // units³ in the mesh's space
    float wholeVolume = 0.0f;                  // of the mesh's convex hull
};

/// The convex hull of the mesh's vertices, worked out once per mesh (and again after the mesh
/// changes). Empty when the mesh spans no volume.
std::shared_ptr<const ConvexPolyhedron> VolumeOf(const MeshPtr& mesh);

/// The cut of `mesh` by `settings` (seeds scattered in its convex volume, one Voronoi cell a
/// piece). Made on the first call, shared by the later ones; null when the mesh spans no
/// volume. The last `kKeptCuts` cuts asked for are kept.
std::shared_ptr<const Cut> CutOf(const MeshPtr& mesh, const SeedSettings& settings);
inline constexpr size_t kKeptCuts = 64;
/// Whether that cut is kept now (CutOf would share it rather than make it).
bool IsCut(const MeshPtr& mesh, const SeedSettings& settings);
/// Whether two settings give the same cut.
bool SameSettings(const SeedSettings& a, const SeedSettings& b);

/// How many cuts are kept now, and forgetting them all (tests that count cuts).
size_t KeptCutCount();
void ForgetCuts();

}
