/*
 * Looks up a block's material by walking its scheme's entries in order.
 */
#include "content/ColorLibrary.h"

#include <string>

namespace Quarrow::SO {

engine::MaterialPtr ColorLibrary::GetMaterialByModifier(int modifier, int colorScheme) const {
    // Checked here because the vector's index operator does no range check of its own.
    if (colorScheme < 0 || static_cast<std::size_t>(colorScheme) >= ColorSchemes.size())
        throw std::out_of_range("GetMaterialByModifier: colorScheme " + std::to_string(colorScheme) +
                                " is outside ColorSchemes (" + std::to_string(ColorSchemes.size()) + " schemes)");
    // With duplicate modifiers the earliest entry wins; an empty scheme goes straight to the
    // error.
    for (const ColorSchemeData& entry : ColorSchemes[static_cast<std::size_t>(colorScheme)].colorData)
        if (entry.modifier == modifier) return entry.material;
    throw NoMatchingMaterialError(modifier, colorScheme);
}

}
