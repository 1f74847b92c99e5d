#pragma once
// Small building blocks shared by the scenes and templates built in code: materials and
// parts made of a mesh.
#include "engine/core/GameObject.h"
#include "engine/render/Material.h"
#include "engine/core/Mesh.h"
#include "engine/render/MeshRenderer.h"
#include "engine/ui/Canvas.h"

#include <string>

namespace Quarrow::Scenes::Parts {

/// A lit, flat-shaded material of one colour.
engine::MaterialPtr Flat(const std::string& name, engine::Color color);
/// A material drawn without light: it keeps its colour in shade (effects, UI-like props).
engine::MaterialPtr Unlit(const std::string& name, engine::Color color);
/// An unlit material that also glows with its own colour (bullets, the muzzle flash).
engine::MaterialPtr Glow(const std::string& name, engine::Color color);

/// A screen canvas laid out for 1080×1920 that fits whole on every phone shape: a taller or
/// wider screen adds room at the edges instead of cutting the layout off.
engine::Canvas& PhoneCanvas(const std::string& name, int sortingOrder);

/// An empty object under `parent` at a local position.
engine::GameObject& Part(const std::string& name, engine::Transform& parent, engine::vec3 localPosition);
/// Gives an object a mesh and a renderer with one material.
engine::MeshRenderer& AddMesh(engine::GameObject& go, engine::MeshPtr mesh, engine::MaterialPtr material);
/// Both at once: a visible piece of a model.
engine::GameObject& MeshPart(const std::string& name, engine::Transform& parent, engine::vec3 localPosition,
                             engine::MeshPtr mesh, engine::MaterialPtr material);

}
