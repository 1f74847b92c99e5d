#pragma once
// Colour schemes of the merge grid's blocks: per scheme, which material shows which block value.
#include "engine/render/Material.h"

#include <memory>
#include <stdexcept>
#include <vector>

namespace Quarrow::SO {

/// Raised when a colour scheme has no material for a block value. There is no fallback
/// material: every value a grid block can show needs an entry.
class NoMatchingMaterialError : public std::logic_error {
public:
    NoMatchingMaterialError(int modifier_, int colorScheme_)
        : std::logic_error("no matching element"), modifier(modifier_), colorScheme(colorScheme_) {}
    int modifier;     // the block value asked for
    int colorScheme;  // the scheme searched
};

class ColorLibrary {
public:
    struct ColorSchemeData {
        engine::MaterialPtr material;  // shared by every block that shows this value
        int modifier = 0;              // the block value this material shows
    };

    class ColorScheme {
    public:
        std::vector<ColorSchemeData> colorData;
    };

    std::vector<ColorScheme> ColorSchemes;

    /// The material of the first entry of scheme `colorScheme` whose modifier is `modifier`.
    /// Throws std::out_of_range for a scheme index outside ColorSchemes and
    /// NoMatchingMaterialError when the scheme lists no such modifier.
    engine::MaterialPtr GetMaterialByModifier(int modifier, int colorScheme) const;
};

using ColorLibraryPtr = std::shared_ptr<ColorLibrary>;

}
