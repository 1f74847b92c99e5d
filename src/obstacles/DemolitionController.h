#pragma once
// Breaks a block's mesh into physical fragments that are blown apart, shrink after a second
// and vanish a second later.
#include "engine/core/Component.h"
#include "engine/core/Ref.h"

#include <memory>

namespace engine {
class DemolitionBody;
class Material;
}

namespace Quarrow::Controllers {

class DemolitionController : public engine::Behaviour {
public:
    /// The demolition body on the same object.
    engine::Ref<engine::DemolitionBody> rigid;

    // How fragments are thrown and how long they last (seconds of game time).
    static constexpr float kMinForce = 40.0f;
    static constexpr float kMaxForce = 60.0f;
    static constexpr float kForceRadius = 1.0f;
    static constexpr float kFragmentHold = 1.0f;
    static constexpr float kFragmentShrink = 1.0f;
    // Pieces smaller than this share of the block collide as boxes: about half of them, the
    // small ones, whose box is never far from their shape.
    static constexpr float kBoxPieces = 0.1f;

    // The ways a block can break, the number of pieces aside (8 to 12, drawn per block).
    struct BreakPattern {
        int patternVariation;   // 0 an even spread of pieces, 100 fully random
        float contactBias;      // pieces smaller toward the middle
        float depthFade;        // pieces smaller toward the surface
    };
    static constexpr int kBreakPatterns = 2;
    static constexpr BreakPattern kPatterns[kBreakPatterns] = {{35, 0.25f, 0.6f}, {80, 0.7f, 0.2f}};

    /// Breaks the body into fragments and disposes of them. The whole body is hidden in any
    /// case, also when it is missing or could not be cut.
    void Demolish();

protected:
    void Awake() override;
    void Start() override;

private:
    void Arm();
    void HideWhole();

    // The fragments' material, made when the block starts and given the block's look as it
    // breaks, so that breaking makes no new material.
    std::shared_ptr<engine::Material> pieceLook_;
};

}
