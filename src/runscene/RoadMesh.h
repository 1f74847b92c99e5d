#pragma once
// The road's look: a slab with kerbs, lane dashes and a finish stripe, built as one mesh along
// the road's path and built again whenever the level builder gives the road a new length.
// The road runs straight along +z from the origin, as the level builder lays it out.
#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "engine/core/Mesh.h"

#include <vector>

namespace engine {
class MeshFilter;
class SplineComputer;
class Transform;
}

class RoadMesh : public engine::Behaviour {
public:
    /// The road whose length the mesh follows.
    engine::Ref<engine::SplineComputer> spline;
    /// Where the mesh goes (a MeshFilter on this object is used when none is set).
    engine::Ref<engine::MeshFilter> meshFilter;
    /// The ground under the road, stretched with it (optional).
    engine::Ref<engine::Transform> ground;

    float halfWidth = 3.3f;      // world units from the centre line to the kerb's inner edge
    float finishSquare = 0.55f;  // world units, a square of the finish line's chequer
    float kerbWidth = 0.35f;     // world units
    float kerbHeight = 0.12f;    // above the road's surface
    float kerbPiece = 1.5f;      // world units per coloured kerb piece
    float thickness = 0.4f;      // the slab below the surface (y = 0)
    float runUp = 12.0f;         // road before the start, world units
    float runOut = 24.0f;        // road past the end, where the finale stands
    /// Sideways places of the dashed lines between the block lanes, world units.
    std::vector<float> laneMarks{-1.8f, -0.6f, 0.6f, 1.8f};
    float dashLength = 2.0f;     // world units
    float dashGap = 3.0f;
    /// The finish stripe lies this many road units before the road's end (where the run stops).
    float finishBeforeEnd = 0.0f;

    /// Material slots of the mesh, in order.
    enum Slot { kSurface = 0, kKerbLight = 1, kKerbDark = 2, kMarking = 3, kSlotCount = 4 };

    /// The mesh for a road `length` world units long.
    engine::MeshPtr Build(float length) const;
    /// Builds the mesh for the road's present length.
    void Fit();
    /// The length the mesh was last built for.
    float builtLength() const { return builtLength_; }

protected:
    void Awake() override;
    void OnEnable() override;

private:
    float builtLength_ = -1.0f;
};
