#include "engine/fracture/DemolitionBody.h"

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/fracture/VoronoiCut.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Rigidbody.h"
#include "engine/render/MeshFilter.h"
#include "engine/render/MeshRenderer.h"

#include <algorithm>
#include <string>

namespace engine {

bool DemolitionBody::Initialize() {
    initialized_ = false;
    pieces_.clear();
    centres_.clear();
    volumes_.clear();
    wholeVolume_ = 0.0f;
    MeshPtr source = mesh;
    if (!source)
        if (auto* filter = GetComponent<MeshFilter>()) source = filter->mesh;
    if (!source) {
        Log::Error("DemolitionBody on \"" + gameObject().name +
                   "\": there is no mesh to break; set its mesh or add a MeshFilter with one");
        return false;
    }
    fracture::ConvexPolyhedron whole = fracture::ConvexHull(source->vertices);
    if (whole.empty()) {
        Log::Error("DemolitionBody on \"" + gameObject().name + "\": mesh \"" + source->name + "\" (" +
                   std::to_string(source->vertices.size()) + " vertices) spans no volume, so it cannot be broken");
        return false;
    }
    wholeVolume_ = whole.Volume();
    fracture::SeedSettings s;
    s.count = std::max(1, fragmentCount);
    s.patternVariation = patternVariation;
    s.seed = uint32_t(seed);
    s.contactBias = contactBias;
    s.depthFade = depthFade;
    s.contactPoint = hasContactPoint ? contactPoint : whole.Centroid();
    auto cells = fracture::VoronoiCells(whole, fracture::ScatterSeeds(whole, s));
    for (size_t i = 0; i < cells.size(); ++i) {
        const vec3 c = cells[i].Centroid();
        auto piece = std::make_shared<Mesh>(cells[i].ToMesh(c));
        piece->name = source->name + "_frag" + std::to_string(i);
        pieces_.push_back(std::move(piece));
        centres_.push_back(c);
        volumes_.push_back(cells[i].Volume());
    }
    initialized_ = !pieces_.empty();
    return initialized_;
}

void DemolitionBody::Activate() {
    if (!initialized_) Initialize();
    activated_ = true;
}

std::vector<DemolitionFragment> DemolitionBody::Demolish() {
    std::vector<DemolitionFragment> out;
    if (!activated_ || demolished_ || !initialized_) return out;
    demolished_ = true;
    Transform& t = transform();
    const vec3 scale = t.lossyScale();
    const quat rotation = t.rotation();
    const float scaleVolume = std::abs(scale.x * scale.y * scale.z);
    std::vector<MaterialPtr> materials;
    if (auto* renderer = GetComponent<MeshRenderer>()) materials = renderer->sharedMaterials;
    vec3 velocity(0.0f), angular(0.0f);
    if (auto* body = GetComponentInParent<Rigidbody>()) {
        velocity = body->velocity();
        angular = body->angularVelocity();
    }
    out.reserve(pieces_.size());
    for (size_t i = 0; i < pieces_.size(); ++i) {
        GameObject& g = GameObject::Create(gameObject().name + "_frag" + std::to_string(i));
        g.transform().SetPosition(t.TransformPoint(centres_[i]));
        g.transform().SetRotation(rotation);
        g.transform().SetLocalScale(scale);
        g.AddComponent<MeshFilter>(pieces_[i]);
        g.AddComponent<MeshRenderer>().sharedMaterials = materials;
        auto& collider = g.AddComponent<MeshCollider>();
        collider.SetMesh(*pieces_[i]);
        auto& body = g.AddComponent<Rigidbody>();
        body.mass = std::max(1e-3f, density * volumes_[i] * scaleVolume);
        body.SetVelocity(velocity);
        body.SetAngularVelocity(angular);
        out.push_back({&g, &body, &collider, pieces_[i], volumes_[i] * scaleVolume});
    }
    gameObject().SetActive(false);
    return out;
}

}
