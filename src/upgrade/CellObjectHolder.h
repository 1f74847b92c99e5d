#pragma once
// A block of the merge grid: a number (2, 4, 8 ... 64) shown on its label and by its colour.
// Material slot 1 of its renderer is the coloured one, taken from colour scheme 0.
#include "engine/core/Component.h"
#include "engine/core/Ref.h"

#include <cstdint>

namespace engine {
class MeshRenderer;
class TextLabel;
}

class CellObjectHolder : public engine::Behaviour {
public:
    static constexpr int kColorSlot = 1;    // the material slot that shows the value
    static constexpr int kColorScheme = 0;  // the grid's colour scheme

    int32_t value = 2;                          // the block's number
    engine::Ref<engine::TextLabel> myText;      // found on the block or below it
    engine::Ref<engine::MeshRenderer> myMesh;   // found on the block or below it

    int32_t Value() const { return value; }
    /// Stores the value and shows it.
    void SetValue(int32_t newValue);

    /// Shows the value on the label and puts the value's material into slot 1. Without a
    /// colour library the slot keeps its material; a value the scheme does not list keeps it too
    /// and is reported on the device log.
    void UpdateVisual();

protected:
    void Awake() override;
};
