#pragma once
// Lays out the cells of the merge grid: width x height cells named "0", "1", ... in row order,
// the last row carrying the preview muzzles, all inside one tilted holder object.
#include "engine/core/Component.h"
#include "engine/core/Prefab.h"

#include <cstdint>

namespace Quarrow::MetaUpgrade {

class CellHolder;

class GridGenerator : public engine::Behaviour {
public:
    static constexpr const char* kCreateGridCaption = "Создать сетку";

    engine::Prefab<CellHolder> cellHolder;  // the cell template
    int32_t width = 0;                      // cells per row
    int32_t height = 0;                     // rows
    float spaceBetweenCellsX = 0.0f;        // world units between neighbouring columns
    float spaceBetweenCellsY = 0.0f;        // world units between neighbouring rows

    /// Removes whatever an earlier build left under the generator and builds the grid again.
    void CreateGrid();

protected:
    /// Builds the grid unless the generator already holds exactly width x height cells.
    void Awake() override;
};

}
