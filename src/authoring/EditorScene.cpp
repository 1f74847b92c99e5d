/*
 * Builds the level editor's scene in code: surroundings and road, camera, level editor, the
 * builder with its object templates, and the panels. One spline is shared by the road mesh, the
 * editor and the builder, so all three work on the same path. The templates are the run scene's
 * own, each wrapped to carry an editing marker, and those markers are what the inspector looks for
 * on a selected object. The panels come last because they need the camera and the session.
 */
#include "authoring/EditorScene.h"

#include "authoring/BossEditable.h"
#include "authoring/CrowdEditable.h"
#include "authoring/EditMode.h"
#include "authoring/EditableObject.h"
#include "authoring/EditorCamera.h"
#include "authoring/EditorHost.h"
#include "authoring/EditorPanels.h"
#include "authoring/EnemyEditor.h"
#include "authoring/LevelEditor.h"
#include "content/ShippedLibraries.h"
#include "content/SoHolders.h"
#include "engine/core/Camera.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/path/SplineComputer.h"
#include "engine/render/MeshFilter.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/Primitives.h"
#include "engine/render/RenderSettings.h"
#include "obstacles/BarrelHolder.h"
#include "obstacles/BlockHolder.h"
#include "obstacles/BossHolder.h"
#include "obstacles/CrowdHolder.h"
#include "obstacles/EnemyHolder.h"
#include "runscene/LevelManager.h"
#include "runscene/RoadMesh.h"
#include "scenes/ObstacleTemplates.h"
#include "scenes/SceneParts.h"

namespace Quarrow::Scenes {

using engine::Color;
using engine::GameObject;
using engine::vec2;
using engine::vec3;

namespace {

constexpr Color kSky = Color::Hex(0xB9C7DD);
constexpr Color kGround = Color::Hex(0x8DBF7F);
constexpr Color kRoad = Color::Hex(0xEDE6DA);
constexpr Color kKerbLight = Color::Hex(0xFFFFFF);
constexpr Color kKerbDark = Color::Hex(0xFF6B5B);
constexpr Color kMarking = Color::Hex(0xD2C8B8);

// The editing scene is where the game is edited; leaving it, the game plays again.
class EditModeGuard : public engine::Behaviour {
protected:
    // The counterpart of SetEditing(true) in BuildEditorScene; this object exists so that the
    // scene's teardown switches the flag off.
    void OnDestroy() override { Authoring::SetEditing(false); }
};

// A run-scene template with the editing marker the designer edits.
template <class Marker, class T>
engine::Prefab<T> Marked(engine::Prefab<T> base) {
    // Nothing is built here: the new prefab keeps the name and a builder to run later. base is
    // captured by value because the parameter is gone by then.
    return engine::Prefab<T>(base.name(), [base]() -> T& {
        // The marker is added while the root is still asleep, so it is already in place when the
        // object wakes.
        T& root = base.BuildAsleep();
        root.gameObject().template AddComponent<Marker>();
        return root;
    });
}

engine::SplineComputer& BuildRoad() {
    auto& settings = GameObject::Create("Environment").AddComponent<engine::RenderSettings>();
    // Fog and clear colour are the same, so distant ground and road fade into the sky without a
    // visible edge.
    settings.clearColor = kSky;
    settings.fogColor = kSky;
    settings.fogStart = 400.0f;
    settings.fogEnd = 900.0f;
    settings.sunDirection = glm::normalize(vec3(-0.35f, -0.85f, 0.45f));
    settings.sunIntensity = 0.62f;

    GameObject& ground = GameObject::Create("Ground");
    ground.transform().SetLocalPosition(vec3(0.0f, -0.45f, 0.0f));
    ground.transform().SetLocalScale(vec3(120.0f, 1.0f, 1.0f));
    ground.AddComponent<engine::MeshFilter>(engine::Primitives::Plane(vec2(1.0f), 1));
    ground.AddComponent<engine::MeshRenderer>(Parts::Flat("Ground", kGround));

    GameObject& go = GameObject::Create("Road");
    auto& path = go.AddComponent<engine::SplineComputer>();
    path.SetType(engine::SplineComputer::Type::Linear);
    // Two points with linear interpolation give a straight starting road of 100 units along z.
    path.SetPoints({engine::SplinePoint(vec3(0.0f)), engine::SplinePoint(vec3(0.0f, 0.0f, 100.0f))});
    go.AddComponent<engine::MeshFilter>();
    auto& renderer = go.AddComponent<engine::MeshRenderer>();
    renderer.sharedMaterials = {Parts::Flat("Road", kRoad), Parts::Flat("Kerb light", kKerbLight),
                                Parts::Flat("Kerb dark", kKerbDark), Parts::Flat("Marking", kMarking)};
    auto& look = go.AddComponent<RoadMesh>();
    look.spline = path;
    look.ground = ground.transform();
    look.finishBeforeEnd = 12.0f;
    return path;
}

}

void BuildEditorScene() {
    // Set before any object is created, so whatever reads the flag while the scene is being built
    // already finds editing on.
    Authoring::SetEditing(true);
    GameObject::Create("EditMode").AddComponent<EditModeGuard>();
    engine::SplineComputer& road = BuildRoad();

    GameObject& cameraObject = GameObject::Create("Main Camera");
    auto& camera = cameraObject.AddComponent<engine::Camera>();
    camera.nearClipPlane = 0.1f;
    auto& orbit = cameraObject.AddComponent<EditorCamera>();
    orbit.Apply();

    GameObject& editorObject = GameObject::Create("LevelEditor");
    auto& editor = editorObject.AddComponent<LevelEditor>();
    editor.mainSpline = road;

    GameObject& managers = GameObject::Create("Managers");
    auto& holders = managers.AddComponent<Quarrow::SO::SoHolders>();
    holders.GunLibrary = Content::ShippedGunLibrary();
    auto& builder = managers.AddComponent<Managers::LevelManager>();
    builder.spline = road;
    // The marker type decides which fields the inspector offers. Blocks and barrels share
    // EditableObject and are told apart there by their kind; a template without a marker would
    // show none of the marker fields.
    builder.blockTemplate = Marked<EditableObject>(RoadBlockTemplate());
    builder.bossTemplate = Marked<BossEditable>(BossTemplate());
    builder.enemyTemplate = Marked<EnemyEditor>(RoadEnemyTemplate());
    builder.barrelTemplate = Marked<EditableObject>(BarrelTemplate());
    builder._crowdHolder = Marked<CrowdEditable>(CrowdTemplate());
    builder.parentObj = editorObject.transform();

    // The session is returned by reference and the panels keep its address, so it has to outlive
    // them.
    Authoring::EditorSession& session = Authoring::EditorHost::AttachScene(editor);
    auto& panels = GameObject::Create("EditorPanels").AddComponent<EditorPanels>();
    panels.camera = orbit;
    panels.session = &session;
    // Called after camera and session are assigned, since the panels start with a null session.
    panels.ViewStart();
}

// Only hands the build function to the scene manager under its index and name; the scene's objects
// are created when BuildEditorScene runs.
void RegisterEditorScene() { engine::SceneManager::Register(kEditorSceneIndex, "Editor", BuildEditorScene); }

}
