#pragma once
// The road as something to stand on: a static box under the road's surface, as long and as
// wide as the road's slab, fitted again whenever the road gets a new length. Fragments of a
// broken block tumble and settle on it. Bullets fly through it: it sits on the object that
// carries the road's path, which a bullet always passes.
#include "engine/core/Component.h"
#include "engine/core/Ref.h"

namespace engine {
class BoxCollider;
class SplineComputer;
}
class RoadMesh;

class RoadCollider : public engine::Behaviour {
public:
    /// The road whose length the box follows.
    engine::Ref<engine::SplineComputer> spline;
    /// The look whose slab the box copies (the four numbers below) when set.
    engine::Ref<RoadMesh> look;
    /// The box (one on this object is used, or added, when none is set).
    engine::Ref<engine::BoxCollider> box;
    /// The box's top lies this far below the surface, world units, so what merely stands on
    /// the road (blocks, enemies, the character) does not touch it in every physics step.
    float skin = 0.01f;
    float halfWidth = 3.65f;   // world units from the centre line to the slab's side
    float thickness = 0.4f;    // the slab below the surface (y = 0)
    float runUp = 12.0f;       // road before the start, world units
    float runOut = 24.0f;      // road past the end

    /// Fits the box to the road's present length.
    void Fit();

protected:
    void Awake() override;
    void OnEnable() override;
};
