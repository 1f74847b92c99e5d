#pragma once
// Text in the world: the numbers on blocks and on the boss. Drawn with the signed-distance
// glyph atlas, so it stays sharp at any distance, with an optional outline for readability.
#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/core/Color.h"
#include "engine/render/Font.h"

#include <string>

namespace engine {

enum class TextAlignment { Left, Center, Right };
/// Where the text faces: the camera (turns with it), or the object's own -z axis (the text
/// reads as it would on the front of the object when seen from its front).
enum class TextFacing { Camera, Fixed };

class TextLabel : public Component {
public:
    std::string text;
    Color color = Color::White();
    float size = 1.0f;                 // height of a capital letter in world units
    bool bold = true;
    TextAlignment alignment = TextAlignment::Center;
    TextFacing facing = TextFacing::Camera;
    float outlineWidth = 0.12f;        // fraction of the letter height; 0: no outline
    Color outlineColor = Color(0, 0, 0, 0.85f);
    vec3 offset{0.0f};                 // world units from the object's position
    bool alwaysOnTop = false;          // ignores depth (stays visible behind geometry)

    TextLabel() = default;
    explicit TextLabel(std::string t) : text(std::move(t)) {}

    void SetText(std::string value) { text = std::move(value); }

private:
    friend class Renderer;
    // The glyphs laid out for the last text drawn, kept while text and look stay the same.
    struct LayoutCache {
        std::string text;
        bool bold = false;
        TextAlignment alignment = TextAlignment::Center;
        float emSize = 0.0f;
        std::vector<GlyphQuad> quads;
    };
    LayoutCache layout_;
};

}
