#pragma once
// Draws the MeshFilter's mesh on the same object with a list of materials, one per slot.
// Slot i draws sub-mesh i; slots past the mesh's last sub-mesh draw that last sub-mesh again
// on top (so a one-piece block mesh shows the colour of its last slot).
#include "engine/core/Component.h"
#include "engine/core/detail/Pool.h"
#include "engine/render/Material.h"

#include <vector>

namespace engine {

class MeshRenderer : public Component {
public:
    /// A list of materials in recycled memory: a renderer made with every shot costs no heap.
    using MaterialList = std::vector<MaterialPtr, detail::PoolAllocator<MaterialPtr>>;
    /// The shared materials, slot by slot. Assigning a list shares its materials.
    MaterialList sharedMaterials;
    /// Puts a soft dark disc on the ground under the object.
    bool castShadow = false;
    /// Radius of that disc in world units; 0 takes it from the mesh's bounds.
    float shadowRadius = 0.0f;

    MeshRenderer() = default;
    explicit MeshRenderer(MaterialPtr material) { sharedMaterials.push_back(std::move(material)); }

    /// Slot 0 as shared (null when the list is empty).
    MaterialPtr sharedMaterial() const { return sharedMaterials.empty() ? nullptr : sharedMaterials[0]; }
    void SetSharedMaterial(MaterialPtr material);
    /// This renderer's own copy of slot 0, made on first use (later edits touch only this
    /// renderer). Creates a white material when the list is empty.
    Material& material();
    MaterialPtr materialPtr();
    /// Own copies of every slot (made on first use, as material() does).
    std::vector<MaterialPtr> materials();
    /// Replaces slot `slot`, growing the list with nulls when needed.
    void SetMaterial(size_t slot, MaterialPtr material);
    /// Shares the materials of `list` (any list of MaterialPtr), slot by slot.
    template <class List> void SetMaterials(const List& list) { sharedMaterials.assign(list.begin(), list.end()); }

private:
    MaterialPtr OwnCopy(size_t slot);
    std::vector<MaterialPtr> owned_;
};

}
