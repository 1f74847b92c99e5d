#pragma once
// A breakable object. Demolishing it cuts the convex volume of its mesh into Voronoi cells;
// each cell becomes a fragment object of its own (mesh, convex collider, dynamic body) placed
// where that piece of the original was, and the original is hidden. Same settings and seed,
// same cut.
#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/core/Ref.h"
#include "engine/render/Mesh.h"

#include <cstdint>
#include <vector>

namespace engine {

class GameObject;
class Rigidbody;
class MeshCollider;
class Material;

/// Holds the mesh of a fragment until the renderer's mesh component draws it.
class FragmentMesh : public Component {
public:
    MeshPtr mesh;
    std::shared_ptr<Material> material;
    bool receivesFrameCallbacks() const override { return false; }
};

struct DemolitionFragment {
    GameObject* gameObject = nullptr;   // a root object in the scene, named "<original>_frag<i>"
    Rigidbody* rigidbody = nullptr;     // dynamic, on the fragment's object
    MeshCollider* collider = nullptr;   // convex, on the fragment's object
    MeshPtr mesh;                       // in the fragment's own space (origin at its centroid)
    float volume = 0.0f;                // world units³
};

class DemolitionBody : public Component {
public:
    // ---- settings (read when the body is initialised) ----
    int fragmentCount = 10;         // cells to cut, >= 1
    int patternVariation = 0;       // 0..100: 0 a regular pattern, 100 fully random
    int seed = 0;                   // same seed, same cut
    float contactBias = 0.0f;       // 0..1: fragments get smaller toward the contact point
    float depthFade = 0.0f;         // 0..1: fragments get smaller toward the surface
    /// The mesh to break, in the object's space. When none is set, the mesh of a FragmentMesh
    /// on the object is used.
    MeshPtr mesh;
    /// Where the break starts, in the object's space (the mesh's centre when not set).
    bool hasContactPoint = false;
    vec3 contactPoint{0.0f};
    /// Mass of the whole object, shared among the fragments by volume.
    float totalMass = 1.0f;

    /// Cuts the mesh now, so that Demolish only has to build objects. Settings changed later
    /// are picked up by calling it again. Returns false (and logs why) when there is no mesh or
    /// it spans no volume.
    bool Initialize();
    /// Arms the body: from now on Demolish breaks it.
    void Activate();
    /// Breaks the body: creates the fragments, hides the original (its object is deactivated),
    /// and returns the fragments. Returns nothing when not activated or already demolished.
    std::vector<DemolitionFragment> Demolish();

    bool initialized() const { return initialized_; }
    bool activated() const { return activated_; }
    bool demolished() const { return demolished_; }
    /// The cut as computed by Initialize: one mesh per cell, in the object's space.
    const std::vector<Mesh>& cellMeshes() const { return cells_; }

    bool receivesFrameCallbacks() const override { return false; }

private:
    std::vector<Mesh> cells_;
    std::vector<vec3> cellCentres_;
    std::vector<float> cellVolumes_;
    bool initialized_ = false;
    bool activated_ = false;
    bool demolished_ = false;
};

}
