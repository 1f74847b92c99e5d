/*
 * Gives a renderer private copies of its materials on demand. The accessors go through OwnCopy,
 * which replaces the shared pointer in a slot with a copy and remembers it in owned_.
 */
#include "engine/render/MeshRenderer.h"

namespace engine {

void MeshRenderer::SetSharedMaterial(MaterialPtr material) {
    if (sharedMaterials.empty()) sharedMaterials.push_back(std::move(material));
    else sharedMaterials[0] = std::move(material);
}

MaterialPtr MeshRenderer::OwnCopy(size_t slot) {
    if (sharedMaterials.size() <= slot) sharedMaterials.resize(slot + 1);
    if (owned_.size() < sharedMaterials.size()) owned_.resize(sharedMaterials.size());
    MaterialPtr& current = sharedMaterials[slot];
    // The slot already holds this renderer's own copy: hand it out again.
    if (current && owned_[slot] == current) return current;
    // A null slot becomes a new white material named "Default" instead of a copy.
    MaterialPtr copy = current ? std::make_shared<Material>(*current) : std::make_shared<Material>("Default");
    if (current && copy->name.find(" (Instance)") == std::string::npos) copy->name += " (Instance)";
    // Both lists must hold the same pointer, as that match marks the slot as already owned. After
    // SetMaterial puts another material in the slot they differ, and the next access copies again.
    owned_[slot] = copy;
    current = copy;
    return copy;
}

Material& MeshRenderer::material() { return *OwnCopy(0); }

MaterialPtr MeshRenderer::materialPtr() { return OwnCopy(0); }

std::vector<MaterialPtr> MeshRenderer::materials() {
    if (sharedMaterials.empty()) OwnCopy(0);
    std::vector<MaterialPtr> out;
    out.reserve(sharedMaterials.size());
    for (size_t i = 0; i < sharedMaterials.size(); ++i) out.push_back(OwnCopy(i));
    return out;
}

void MeshRenderer::SetMaterial(size_t slot, MaterialPtr m) {
    if (sharedMaterials.size() <= slot) sharedMaterials.resize(slot + 1);
    sharedMaterials[slot] = std::move(m);
}

}
