#include "engine/fracture/detail/SharedCut.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>

namespace engine::fracture {
namespace {

// A mesh as it stands now: the same object at the same version.
struct MeshKey {
    std::weak_ptr<const Mesh> mesh;
    const Mesh* address = nullptr;
    uint64_t version = 0;

    bool Is(const MeshPtr& m) const { return address == m.get() && version == m->version() && !mesh.expired(); }
};

struct KeptVolume {
    MeshKey key;
    std::shared_ptr<const ConvexPolyhedron> volume;
};

struct KeptCut {
    MeshKey key;
    SeedSettings settings;
    std::shared_ptr<const Cut> cut;
    uint64_t lastUse = 0;
};

struct Store {
    std::vector<KeptVolume> volumes;
    std::vector<KeptCut> cuts;
    uint64_t uses = 0;
};

Store& TheStore() {
    static Store store;
    return store;
}

// The planes of a cell's faces around its centre `c`; each offset is the farthest any corner
// reaches along the normal, so the piece lies behind every plane whatever the rounding.
std::shared_ptr<const std::vector<vec4>> FacePlanes(const ConvexPolyhedron& cell, const std::vector<vec3>& corners, const vec3& c) {
    auto planes = std::make_shared<std::vector<vec4>>();
    planes->reserve(cell.faces.size());
    for (const auto& loop : cell.faces) {
        // Newell's normal: the loop's area vector, sound for loops with nearly straight corners.
        vec3 n(0.0f);
        for (size_t k = 0; k < loop.size(); ++k) n += glm::cross(loop[k] - c, loop[(k + 1) % loop.size()] - c);
        const float length = glm::length(n);
        if (!(length > 1e-12f)) continue;
        n /= length;
        float offset = -std::numeric_limits<float>::infinity();
        for (const vec3& p : corners) offset = std::max(offset, glm::dot(n, p));
        planes->emplace_back(n, offset);
    }
    return planes;
}

// A piece's collider is a coarser hull than its mesh: corners closer together than a small
// part of the piece's size (the many of a rounded block's bevels) are thinned out, so that a
// tumbling piece costs the simulation a fraction of the work. What is kept are corners of the
// piece, so the collider lies within it, short of it by at most that spacing.
constexpr float kColliderSpacing = 0.08f;  // of the piece's diagonal

struct ColliderHull {
    std::vector<vec3> corners;  // corners of the piece, exactly
    ConvexPolyhedron hull;      // their hull, for its faces
};

ColliderHull ColliderOf(const ConvexPolyhedron& cell) {
    const float spacing = kColliderSpacing * glm::length(cell.bounds().size());
    ColliderHull out;
    std::vector<vec3> all = cell.Corners();
    for (const vec3& p : all)
        if (std::none_of(out.corners.begin(), out.corners.end(), [&](const vec3& q) { return glm::length(p - q) <= spacing; }))
            out.corners.push_back(p);
    out.hull = ConvexHull(out.corners);
    if (out.hull.empty()) out = {std::move(all), cell};  // too thin to thin out
    return out;
}

std::shared_ptr<const Cut> MakeCut(const Mesh& source, const ConvexPolyhedron& whole, const SeedSettings& settings) {
    auto cut = std::make_shared<Cut>();
    cut->wholeVolume = whole.Volume();
    const auto cells = VoronoiCells(whole, ScatterSeeds(whole, settings));
    for (size_t i = 0; i < cells.size(); ++i) {
        const vec3 c = cells[i].Centroid();
        auto piece = std::make_shared<Mesh>(cells[i].ToMesh(c));
        piece->name = source.name + "_frag" + std::to_string(i);
        ColliderHull collider = ColliderOf(cells[i]);
        std::vector<vec3> corners = std::move(collider.corners);
        for (vec3& p : corners) p -= c;
        cut->faces.push_back(FacePlanes(collider.hull, corners, c));
        cut->meshes.push_back(std::move(piece));
        cut->hulls.push_back(std::make_shared<const std::vector<vec3>>(std::move(corners)));
        cut->centres.push_back(c);
        cut->volumes.push_back(cells[i].Volume());
    }
    return cut;
}

}

std::shared_ptr<const ConvexPolyhedron> VolumeOf(const MeshPtr& mesh) {
    if (!mesh) return nullptr;
    Store& store = TheStore();
    std::erase_if(store.volumes, [](const KeptVolume& v) { return v.key.mesh.expired(); });
    for (const KeptVolume& v : store.volumes)
        if (v.key.Is(mesh)) return v.volume;
    auto volume = std::make_shared<const ConvexPolyhedron>(ConvexHull(mesh->vertices));
    std::erase_if(store.volumes, [&](const KeptVolume& v) { return v.key.address == mesh.get(); });  // an older version
    store.volumes.push_back({{mesh, mesh.get(), mesh->version()}, volume});
    return volume;
}

bool SameSettings(const SeedSettings& a, const SeedSettings& b) {
    return a.count == b.count && a.patternVariation == b.patternVariation && a.seed == b.seed &&
           a.contactBias == b.contactBias && a.depthFade == b.depthFade && a.contactPoint == b.contactPoint;
}

bool IsCut(const MeshPtr& mesh, const SeedSettings& settings) {
    if (!mesh) return false;
    const Store& store = TheStore();
    return std::any_of(store.cuts.begin(), store.cuts.end(),
                       [&](const KeptCut& kept) { return kept.key.Is(mesh) && SameSettings(kept.settings, settings); });
}

std::shared_ptr<const Cut> CutOf(const MeshPtr& mesh, const SeedSettings& settings) {
    const auto whole = VolumeOf(mesh);
    if (!whole || whole->empty()) return nullptr;
    Store& store = TheStore();
    ++store.uses;
    for (KeptCut& kept : store.cuts)
        if (kept.key.Is(mesh) && SameSettings(kept.settings, settings)) {
            kept.lastUse = store.uses;
            return kept.cut;
        }
    auto cut = MakeCut(*mesh, *whole, settings);
    // Room for the new one: gone meshes first, then the cut unused for longest.
    std::erase_if(store.cuts, [](const KeptCut& k) { return k.key.mesh.expired(); });
    if (store.cuts.size() >= kKeptCuts) {
        auto oldest = std::min_element(store.cuts.begin(), store.cuts.end(),
                                       [](const KeptCut& a, const KeptCut& b) { return a.lastUse < b.lastUse; });
        store.cuts.erase(oldest);
    }
    store.cuts.push_back({{mesh, mesh.get(), mesh->version()}, settings, cut, store.uses});
    return cut;
}

size_t KeptCutCount() { return TheStore().cuts.size(); }

void ForgetCuts() {
    TheStore().cuts.clear();
    TheStore().volumes.clear();
}

}
