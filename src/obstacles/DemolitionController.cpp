#include "obstacles/DemolitionController.h"

#include "engine/core/GameObject.h"
#include "engine/core/Random.h"
#include "engine/core/Transform.h"
#include "engine/fracture/DemolitionBody.h"
#include "engine/physics/Rigidbody.h"
#include "engine/render/MeshFilter.h"
#include "engine/render/MeshRenderer.h"
#include "engine/tween/Tween.h"

#include <memory>
#include <vector>

namespace Quarrow::Controllers {

void DemolitionController::Awake() { rigid = GetComponent<engine::DemolitionBody>(); }

void DemolitionController::Start() {
    Arm();
    auto* look = GetComponent<engine::MeshRenderer>();
    if (look && !look->sharedMaterials.empty() && look->sharedMaterials[0])
        pieceLook_ = std::make_shared<engine::Material>(*look->sharedMaterials[0]);
}

void DemolitionController::Arm() {
    if (!rigid) rigid = GetComponent<engine::DemolitionBody>();
    if (!rigid || rigid->activated()) return;
    // Every block draws its own break...
    rigid->fragmentCount = engine::Random::Range(8, 13);
    rigid->patternVariation = engine::Random::Range(0, 100);
    rigid->seed = engine::Random::Range(0, 50);
    rigid->contactBias = engine::Random::Range(0.0f, 1.0f);
    rigid->depthFade = engine::Random::Range(0.0f, 1.0f);
    // ...from a few break patterns, so that blocks of one shape share their cuts: a level cuts
    // its block shape at most 5 x kBreakPatterns times (piece counts by patterns), however
    // many blocks break. The number of pieces is kept as drawn; the drawn seed picks the
    // pattern. All five draws stay, in this order: seeded runs depend on them.
    const int pattern = rigid->seed % kBreakPatterns;
    rigid->seed = pattern;
    rigid->patternVariation = kPatterns[pattern].patternVariation;
    rigid->contactBias = kPatterns[pattern].contactBias;
    rigid->depthFade = kPatterns[pattern].depthFade;
    rigid->boxBelow = kBoxPieces;
    // Cheap: the cut is made at the end of a coming frame (one a frame, each pattern once), or
    // when the block breaks if that comes first.
    rigid->Initialize();
    rigid->Activate();
    rigid->CutAhead();
}

void DemolitionController::Demolish() {
    // A block broken before its first frame is armed now.
    Arm();
    if (!rigid || rigid->demolished()) {
        HideWhole();
        return;
    }
    // The fragments take the look of the piece they came from, as it looks now (its own
    // colour, not the template's).
    auto* look = GetComponent<engine::MeshRenderer>();
    engine::MeshRenderer::MaterialList materials;
    if (look) materials = look->sharedMaterials;
    if (look && !materials.empty()) {
        if (pieceLook_) *pieceLook_ = look->material();
        else pieceLook_ = std::make_shared<engine::Material>(look->material());
        pieceLook_->DisableKeyword("_EMISSION");   // no fragment keeps the flash of the last hit
        materials[0] = pieceLook_;
    }

    const engine::vec3 centre = transform().position();
    // Blocks break one at a time, each into a dozen pieces: one list serves them all.
    thread_local std::vector<engine::DemolitionFragment> fragments;
    rigid->Demolish(fragments);
    for (const engine::DemolitionFragment& fragment : fragments) {
        if (!fragment.gameObject) continue;
        engine::GameObject& piece = *fragment.gameObject;
        if (fragment.mesh && !piece.GetComponent<engine::MeshFilter>()) piece.AddComponent<engine::MeshFilter>(fragment.mesh);
        auto* pieceLook = piece.GetComponent<engine::MeshRenderer>();
        if (!pieceLook && piece.GetComponent<engine::MeshFilter>()) pieceLook = &piece.AddComponent<engine::MeshRenderer>();
        if (pieceLook && !materials.empty()) pieceLook->SetMaterials(materials);
        if (fragment.rigidbody) {
            float r = engine::Random::Range(-1.0f, 1.0f);
            fragment.rigidbody->AddExplosionForce(engine::Random::Range(kMinForce, kMaxForce), centre + engine::vec3(r),
                                                  kForceRadius);
        }
        engine::Ref<engine::GameObject> pieceRef(piece);
        auto sequence = engine::DOTween::MakeSequence();
        sequence.AppendInterval(kFragmentHold)
            .Append(engine::DOScale(piece.transform(), 0.0f, kFragmentShrink))
            .AppendCallback([pieceRef] {
                if (pieceRef) engine::Object::Destroy(pieceRef.get());
            });
        sequence.tween().SetTarget(piece);
    }
    fragments.clear();   // the pieces are the scene's now; the list keeps only its room
    HideWhole();
}

void DemolitionController::HideWhole() {
    // The body hides itself as it breaks; one that could not be cut (no mesh, no volume)
    // must not stay standing whole either.
    if (gameObject().activeSelf()) gameObject().SetActive(false);
}

}
