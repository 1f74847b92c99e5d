#pragma once
// Makes the colour-scheme library reachable from the upgrade scene: grid blocks colour
// themselves through `instance` and skip colouring while there is none.
#include "content/ColorLibrary.h"

#include "engine/core/Component.h"
#include "engine/core/Ref.h"

namespace Quarrow::MetaUpgrade {

class ColorLibraryHolder : public engine::Behaviour {
public:
    /// The most recently created holder; tests false once that holder is destroyed.
    static inline engine::Ref<ColorLibraryHolder> instance;

    std::shared_ptr<SO::ColorLibrary> colorSo;  // set when the scene is built

protected:
    void Awake() override;
};

}
