#pragma once
// A breakable object. Demolishing it cuts the convex volume of its mesh into Voronoi cells;
// each cell becomes a fragment object of its own (mesh, materials, convex collider, dynamic
// body) placed where that piece of the original was, and the original is hidden. Small pieces
// may collide as boxes instead (see boxBelow), which are far cheaper to simulate than hulls. Same mesh,
// settings and seed: same cut. The cut is made when it is first needed (usually as the body
// breaks) and shared with every body that breaks the same mesh with the same settings.
#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/fracture/detail/SharedCut.h"
#include "engine/core/Mesh.h"

#include <memory>

#include <vector>

namespace engine {

class GameObject;
class Rigidbody;
class Collider;

struct DemolitionFragment {
    GameObject* gameObject = nullptr;   // a root object of the scene, "<original>_frag<i>"
    Rigidbody* rigidbody = nullptr;     // dynamic, on the fragment's object
    Collider* collider = nullptr;       // on the fragment's object: the piece's convex hull, or a box
    MeshPtr mesh;                       // in the fragment's own space (origin at the piece's centre)
    float volume = 0.0f;                // world units³
};

class DemolitionBody : public Component {
public:
    // ---- settings (read by Initialize) ----
    int fragmentCount = 10;         // pieces to cut, >= 1
    int patternVariation = 0;       // 0..100: 0 an even spread of pieces, 100 fully random
    int seed = 0;                   // same seed, same cut
    float contactBias = 0.0f;       // 0..1: pieces get smaller toward the contact point
    float depthFade = 0.0f;         // 0..1: pieces get smaller toward the surface
    /// Where the break starts, in the object's space; the mesh's centre when not set.
    bool hasContactPoint = false;
    vec3 contactPoint{0.0f};
    /// The mesh to break, in the object's space. When none is set, the MeshFilter's on the object.
    MeshPtr mesh;
    /// Mass per world unit³ of the fragments.
    float density = 1.0f;
    /// Pieces smaller than this share of the whole's volume collide as a box (the piece's
    /// extent along its own axes, around its centre) instead of their hull; 0: none does.
    float boxBelow = 0.0f;

    /// Takes the settings as they are now and checks that there is something to break; the
    /// cut itself waits until it is needed. Call again after changing the settings. False
    /// (with a logged reason) when there is no mesh or it spans no volume.
    bool Initialize();
    /// Arms the body (initialising it first when needed): from now on Demolish breaks it.
    void Activate();
    /// Asks for the cut of the settings Initialize took to be made at the end of a coming frame
    /// (one cut a frame, shared cuts once), rather than when the body breaks.
    void CutAhead();
    /// Breaks the body: cuts the mesh (or takes the shared cut), creates the fragments, hides
    /// the original (its object is deactivated) and returns the fragments. Returns none when
    /// not activated or already demolished.
    std::vector<DemolitionFragment> Demolish();
    /// The same, with the fragments put into `out` (emptied first, its storage reused).
    void Demolish(std::vector<DemolitionFragment>& out);

    bool initialized() const { return initialized_; }
    bool activated() const { return activated_; }
    bool demolished() const { return demolished_; }
    /// The cut for the settings taken by Initialize (made now if it was not yet): one mesh per
    /// piece, each around its own centre. Empty before Initialize.
    const std::vector<MeshPtr>& pieceMeshes() const;
    /// Each piece's centre and volume in the object's (unscaled) space.
    const std::vector<vec3>& pieceCentres() const;
    const std::vector<float>& pieceVolumes() const;
    /// Volume of the mesh's convex hull in the object's (unscaled) space.
    float wholeVolume() const;

private:
    const fracture::Cut& TheCut() const;

    MeshPtr source_;                                   // what Initialize found to break
    fracture::SeedSettings settings_;                  // the settings Initialize took
    mutable std::shared_ptr<const fracture::Cut> cut_;
    bool initialized_ = false;
    bool activated_ = false;
    bool demolished_ = false;
};

}
