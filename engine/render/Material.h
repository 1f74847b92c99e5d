#pragma once
// A material: a shader's look and its named properties. Renderers share a material until
// someone asks for their own copy (MeshRenderer::material()).
#include "engine/core/Color.h"

#include <map>
#include <memory>
#include <set>
#include <string>

namespace engine {

class Material {
public:
    std::string name;
    /// Base colour ("_Color"), emission colour ("_EmissionColor", used while "_EMISSION" is on).
    Color color = Color::White();

    Material() = default;
    explicit Material(std::string materialName, Color baseColor = Color::White())
        : name(std::move(materialName)), color(baseColor) {}

    /// Named colour properties. "_Color" is the base colour; "_EmissionColor" the emission.
    Color GetColor(const std::string& property) const;
    void SetColor(const std::string& property, Color value);
    bool HasProperty(const std::string& property) const;

    float GetFloat(const std::string& property) const;
    void SetFloat(const std::string& property, float value);

    void EnableKeyword(const std::string& keyword) { keywords.insert(keyword); }
    void DisableKeyword(const std::string& keyword) { keywords.erase(keyword); }
    bool IsKeywordEnabled(const std::string& keyword) const { return keywords.count(keyword) != 0; }

    /// Emission colour that the renderer adds: black unless "_EMISSION" is enabled.
    Color EffectiveEmission() const;

    std::map<std::string, Color> colors;   // other than "_Color"
    std::map<std::string, float> floats;   // e.g. "_Smoothness"
    std::set<std::string> keywords;        // e.g. "_EMISSION"
    bool unlit = false;                    // drawn without light (UI-like glow, effects)
    bool transparent = false;              // alpha blended, drawn after opaque
};

using MaterialPtr = std::shared_ptr<Material>;

}
