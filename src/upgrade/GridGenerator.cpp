/*
 * Builds the grid in two passes: cells are first created directly under the generator, then moved
 * into a tilted holder with their local offsets unchanged. Awake skips the build when the cell
 * count already fits, so a grid laid out beforehand is kept.
 */
#include "upgrade/GridGenerator.h"

#include "upgrade/CellHolder.h"
#include "upgrade/MainCellHolder.h"

#include "engine/core/GameObject.h"
#include "engine/core/Math.h"
#include "engine/core/Transform.h"

#include <string>
#include <vector>

namespace Quarrow::MetaUpgrade {

void GridGenerator::Awake() {
    // A finished build leaves one holder object with every cell inside it, so count the cells,
    // not the generator's own children.
    auto cells = GetComponentsInChildren<CellHolder>(true);
    // Widened to 64 bits so that the product of two large sizes cannot overflow.
    if (int64_t(cells.size()) != int64_t(width) * int64_t(height)) CreateGrid();
}

void GridGenerator::CreateGrid() {
    // Children are destroyed immediately because the loop below ends only once childCount() has
    // fallen to 0.
    engine::Transform& self = transform();
    while (self.childCount() > 0) DestroyImmediate(self.GetChild(self.childCount() - 1).gameObject());
    // Checked after the clearing, so a size of zero leaves an empty generator, and before the
    // division by width.
    if (width <= 0 || height <= 0) return;

    const int count = width * height;
    // For 5 x 3 this is 10, so cells 10 to 14 get a MainCellHolder.
    const int firstMain = width * (height - 1);
    std::vector<CellHolder*> cells;
    cells.reserve(size_t(count));
    for (int k = 0; k < count; ++k) {
        // With width 5, k = 7 gives row 1 and column 2; at spacing 1.25 that is x 2.5 and z 1.75.
        int r = k / width;
        int c = k - r * width;
        engine::vec3 position(spaceBetweenCellsX * float(c), 1.0f, 0.5f + spaceBetweenCellsY * float(r));
        CellHolder& cell = engine::Instantiate(cellHolder, &self, position, engine::quat(1, 0, 0, 0));
        cell.gameObject().name = std::to_string(k);
        if (k > firstMain - 1) cell.gameObject().AddComponent<MainCellHolder>();
        cells.push_back(&cell);
    }

    // The holder tilts the whole grid towards the camera.
    engine::GameObject& holder = engine::GameObject::Create("Grid", &self);
    holder.transform().SetLocalPosition(engine::vec3(0.0f, 0.3f, 0.7f));
    holder.transform().SetLocalRotation(engine::math::Euler(-30.0f, 0.0f, 0.0f));
    for (CellHolder* cell : cells) {
        engine::Transform& t = cell->transform();
        // Read while the generator is still the parent; applied again under the holder, the same
        // offset lies in the tilted plane.
        engine::vec3 local = t.localPosition();  // relative to the generator
        t.SetParent(&holder.transform(), false);
        t.SetLocalRotation(engine::quat(1, 0, 0, 0));
        t.SetLocalPosition(local);
    }
}

}
