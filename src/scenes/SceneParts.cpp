/*
 * Each helper adds one step to a simpler one: Glow builds on Unlit, Unlit on Flat, and MeshPart on
 * Part and AddMesh. No state is kept between calls, so each material call makes a new instance.
 */
#include "scenes/SceneParts.h"

#include "engine/ui/Ui.h"

#include "engine/render/MeshFilter.h"

namespace Quarrow::Scenes::Parts {

engine::Canvas& PhoneCanvas(const std::string& name, int sortingOrder) {
    engine::Canvas& canvas = engine::ui::CreateCanvas(name, sortingOrder);
    // Scales by the tighter side: a 1080×2400 screen keeps scale 1 and gains 480 units of height.
    canvas.GetComponent<engine::CanvasScaler>()->screenMatchMode = engine::ScreenMatchMode::Expand;
    return canvas;
}

engine::MaterialPtr Flat(const std::string& name, engine::Color color) {
    return std::make_shared<engine::Material>(name, color);
}

engine::MaterialPtr Unlit(const std::string& name, engine::Color color) {
    auto m = Flat(name, color);
    m->unlit = true;
    return m;
}

engine::MaterialPtr Glow(const std::string& name, engine::Color color) {
    auto m = Unlit(name, color);
    m->EnableKeyword("_EMISSION");
    // Emission repeats the base colour, so one argument sets both.
    m->SetColor("_EmissionColor", color);
    return m;
}

engine::GameObject& Part(const std::string& name, engine::Transform& parent, engine::vec3 localPosition) {
    engine::GameObject& go = engine::GameObject::Create(name, &parent);
    go.transform().SetLocalPosition(localPosition);
    return go;
}

engine::MeshRenderer& AddMesh(engine::GameObject& go, engine::MeshPtr mesh, engine::MaterialPtr material) {
    go.AddComponent<engine::MeshFilter>(std::move(mesh));
    return go.AddComponent<engine::MeshRenderer>(std::move(material));
}

// Returns the object and drops the renderer; call Part and AddMesh separately when the renderer is
// needed.
engine::GameObject& MeshPart(const std::string& name, engine::Transform& parent, engine::vec3 localPosition,
                             engine::MeshPtr mesh, engine::MaterialPtr material) {
    engine::GameObject& go = Part(name, parent, localPosition);
    AddMesh(go, std::move(mesh), std::move(material));
    return go;
}

}
