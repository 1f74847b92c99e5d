/*
 * Turns one object into a set of physical fragments. Initialize freezes the source mesh and
 * settings, TheCut fetches the matching shared cut on first use, and Demolish builds an object per
 * piece from it. Demolish does its work only on a body that is both initialised and activated, and
 * only once. The piece getters go through TheCut too, so reading one may trigger the cutting.
 */
#include "engine/fracture/DemolitionBody.h"

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Engine.h"
#include "engine/fracture/detail/CutsAhead.h"
#include "engine/fracture/detail/SharedCut.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Rigidbody.h"
#include "engine/render/MeshFilter.h"
#include "engine/render/MeshRenderer.h"

#include <algorithm>
#include <string>

namespace engine {

bool DemolitionBody::Initialize() {
    // Cleared first, so a failed call leaves the body uninitialised and without the cut of its
    // former settings. activated_ stays as it was: an armed body needs no second Activate.
    initialized_ = false;
    source_ = nullptr;
    cut_ = nullptr;
    MeshPtr source = mesh;
    if (!source)
        if (auto* filter = GetComponent<MeshFilter>()) source = filter->mesh;
    if (!source) {
        Log::Error("DemolitionBody on \"" + gameObject().name +
                   "\": there is no mesh to break; set its mesh or add a MeshFilter with one");
        return false;
    }
    const auto whole = fracture::VolumeOf(source);
    if (!whole || whole->empty()) {
        Log::Error("DemolitionBody on \"" + gameObject().name + "\": mesh \"" + source->name + "\" (" +
                   std::to_string(source->vertices.size()) + " vertices) spans no volume, so it cannot be broken");
        return false;
    }
    settings_ = {};
    settings_.count = std::max(1, fragmentCount);
    settings_.patternVariation = patternVariation;
    settings_.seed = uint32_t(seed);
    settings_.contactBias = contactBias;
    settings_.depthFade = depthFade;
    // The fallback is the centroid of the hull, not the average of the mesh's vertices, so a
    // densely modelled corner does not pull it aside.
    settings_.contactPoint = hasContactPoint ? contactPoint : whole->Centroid();
    source_ = std::move(source);
    initialized_ = true;
    return true;
}

const fracture::Cut& DemolitionBody::TheCut() const {
    static const fracture::Cut none;
    if (!initialized_) return none;
    // Holding the cut here keeps it alive even after the shared store drops it. References handed
    // out by the getters last until Initialize clears cut_.
    if (!cut_) cut_ = fracture::CutOf(source_, settings_);
    return cut_ ? *cut_ : none;
}

const std::vector<MeshPtr>& DemolitionBody::pieceMeshes() const { return TheCut().meshes; }
const std::vector<vec3>& DemolitionBody::pieceCentres() const { return TheCut().centres; }
const std::vector<float>& DemolitionBody::pieceVolumes() const { return TheCut().volumes; }
float DemolitionBody::wholeVolume() const { return TheCut().wholeVolume; }

void DemolitionBody::CutAhead() {
    // cut_ itself is not filled by the queue; TheCut later finds the finished cut in the store
    // through CutOf.
    if (initialized_ && !cut_) Engine::Current().Service<fracture::CutsAhead>().Queue(source_, settings_);
}

void DemolitionBody::Activate() {
    if (!initialized_) Initialize();
    activated_ = true;
}

std::vector<DemolitionFragment> DemolitionBody::Demolish() {
    std::vector<DemolitionFragment> out;
    Demolish(out);
    return out;
}

void DemolitionBody::Demolish(std::vector<DemolitionFragment>& out) {
    // Emptied before the checks, so a refused call never leaves fragments of an earlier body in
    // the list.
    out.clear();
    if (!activated_ || demolished_ || !initialized_) return;
    const fracture::Cut& cut = TheCut();
    if (cut.meshes.empty()) return;
    // Set only once there are pieces, so a call that found an empty cut does not use up the body.
    demolished_ = true;
    Transform& t = transform();
    const vec3 scale = t.lossyScale();
    const quat rotation = t.rotation();
    // Volume grows with the product of the axis scales: scale (2, 1, 3) makes a piece of 0.5 count
    // as 3. The absolute value keeps mirrored objects positive.
    const float scaleVolume = std::abs(scale.x * scale.y * scale.z);
    MeshRenderer::MaterialList materials;
    if (auto* renderer = GetComponent<MeshRenderer>()) materials = renderer->sharedMaterials;
    vec3 velocity(0.0f), angular(0.0f);
    if (auto* body = GetComponentInParent<Rigidbody>()) {
        velocity = body->velocity();
        angular = body->angularVelocity();
    }
    out.reserve(cut.meshes.size());
    for (size_t i = 0; i < cut.meshes.size(); ++i) {
        GameObject& g = GameObject::Create(gameObject().name + "_frag" + std::to_string(i));
        // Piece meshes and hulls are stored around their own centre, so placing the fragment at
        // that centre puts the piece back where it was.
        g.transform().SetPosition(t.TransformPoint(cut.centres[i]));
        g.transform().SetRotation(rotation);
        g.transform().SetLocalScale(scale);
        g.AddComponent<MeshFilter>(cut.meshes[i]);
        g.AddComponent<MeshRenderer>().sharedMaterials = materials;
        Collider* collider = nullptr;
        // Both volumes are unscaled, so the object's scale cancels out: with boxBelow 0.05 and a
        // whole of 8, pieces under 0.4 become boxes.
        if (cut.volumes[i] < boxBelow * cut.wholeVolume) {
            // As wide along each of its axes as the piece reaches, around the piece's centre
            // (the body's own, so that the box turns about it and shrinks with it in place).
            collider = &g.AddComponent<BoxCollider>(cut.meshes[i]->bounds().size());
        } else {
            // The pieces are convex already: their corners are the collider, no hull to work out.
            auto& hull = g.AddComponent<MeshCollider>();
            hull.SetConvexHull(cut.hulls[i], cut.faces[i]);
            collider = &hull;
        }
        auto& body = g.AddComponent<Rigidbody>();
        body.mass = std::max(1e-3f, density * cut.volumes[i] * scaleVolume);
        body.SetVelocity(velocity);
        body.SetAngularVelocity(angular);
        out.push_back({&g, &body, collider, cut.meshes[i], cut.volumes[i] * scaleVolume});
    }
    gameObject().SetActive(false);
}

}
