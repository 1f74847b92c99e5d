/*
 * Stores and looks up a material's named properties: "_Color" goes to its own field, other names
 * to the maps, and an absent name reads as black or zero.
 */
#include "engine/render/Material.h"

namespace engine {

Color Material::GetColor(const std::string& property) const {
    if (property == "_Color") return color;
    auto it = colors.find(property);
    return it == colors.end() ? Color::Black() : it->second;
}

void Material::SetColor(const std::string& property, Color value) {
    if (property == "_Color") color = value;
    else colors[property] = value;
}

bool Material::HasProperty(const std::string& property) const {
    return property == "_Color" || colors.count(property) || floats.count(property);
}

float Material::GetFloat(const std::string& property) const {
    auto it = floats.find(property);
    return it == floats.end() ? 0.0f : it->second;
}

void Material::SetFloat(const std::string& property, float value) { floats[property] = value; }

// The stored "_EmissionColor" is left alone while the keyword is off, so enabling it again brings
// the same colour back.
Color Material::EffectiveEmission() const {
    if (!IsKeywordEnabled("_EMISSION")) return Color::Black();
    return GetColor("_EmissionColor");
}

}
