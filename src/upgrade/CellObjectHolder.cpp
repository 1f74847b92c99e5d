/*
 * Shows a block's number as label text and as the material in one renderer slot. Awake looks up
 * the label and the renderer, and a block lacking either still works. Code that writes the value
 * field directly must call UpdateVisual() afterwards, as CellHolder::Spawn does; SetValue() does
 * both.
 */
#include "upgrade/CellObjectHolder.h"

#include "content/ColorLibraryHolder.h"

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/TextLabel.h"

#include <string>
#include <vector>

void CellObjectHolder::Awake() {
    myText = GetComponentInChildren<engine::TextLabel>(true);
    myMesh = GetComponentInChildren<engine::MeshRenderer>(true);
    UpdateVisual();
}

void CellObjectHolder::SetValue(int32_t newValue) {
    value = newValue;
    UpdateVisual();
}

void CellObjectHolder::UpdateVisual() {
    if (myText) myText->SetText(std::to_string(value));
    if (!myMesh) return;

    // Edits go into a copy that is written back at the end, so the other slots keep their
    // materials.
    engine::MeshRenderer::MaterialList materials = myMesh->sharedMaterials;
    auto* holder = Quarrow::MetaUpgrade::ColorLibraryHolder::instance.get();
    if (holder && holder->colorSo) {
        try {
            // Looked up before the list is resized, so a throw leaves the list as it was.
            engine::MaterialPtr coloured = holder->colorSo->GetMaterialByModifier(value, kColorScheme);
            // A renderer with one material grows to two entries here, making index 1 valid.
            if (materials.size() <= size_t(kColorSlot)) materials.resize(size_t(kColorSlot) + 1);
            materials[size_t(kColorSlot)] = coloured;
        } catch (const std::exception& e) {
            // A value the scheme lacks (a hand-edited save, say) keeps the block usable: it shows
            // its number on the material it had.
            engine::Log::Error("[CellObjectHolder] UpdateVisual(): colour scheme " + std::to_string(kColorScheme) +
                               " has no material for the block value " + std::to_string(value) + " (" + e.what() + ")");
        }
    }
    myMesh->sharedMaterials = std::move(materials);
}
