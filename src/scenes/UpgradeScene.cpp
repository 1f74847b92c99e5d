#include "scenes/SceneParts.h"
#include "runscene/PauseMenu.h"
#include "scenes/RunScene.h"
#include "upgrade/GunReadout.h"
#include "player/PlayerManager.h"
#include "scenes/UpgradeScene.h"

#include "audio/SceneAudio.h"
#include "content/ColorLibraryHolder.h"
#include "content/ShippedLibraries.h"
#include "upgrade/CellHolder.h"
#include "upgrade/CellObjectHolder.h"
#include "upgrade/GridCameraFit.h"
#include "upgrade/GridGenerator.h"
#include "upgrade/GridManager.h"
#include "upgrade/MainCellHolder.h"
#include "upgrade/MetaTutorial.h"
#include "upgrade/MetaUpgradeManager.h"
#include "engine/render/ShotLooks.h"
#include "upgrade/PreviewBulletHolder.h"

#include "engine/core/Camera.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Screen.h"
#include "engine/core/Transform.h"
#include "engine/fx/ParticleEffect.h"
#include "engine/physics/Collider.h"
#include "engine/render/MeshFilter.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/Primitives.h"
#include "engine/render/RenderSettings.h"
#include "engine/render/TextLabel.h"
#include "engine/ui/Ui.h"

#include <memory>
#include <string>

namespace Quarrow::Scenes {

using engine::Color;
using engine::GameObject;
using engine::MaterialPtr;
using engine::quat;
using engine::vec2;
using engine::vec3;
using MetaUpgrade::CellHolder;

namespace {

using Parts::Flat;
using Parts::Unlit;

using Tuning = UpgradeSceneTuning;

// Cell and block sizes, world units, in the grid's own (tilted) frame.
constexpr float kTileSize = 1.12f;
constexpr float kTileThickness = 0.12f;
constexpr float kBlockSize = 0.92f;
constexpr float kBlockHeight = 0.5f;
constexpr float kSpawnHeight = 0.34f;  // block centre above the cell's origin

// The grid's tilt, as GridGenerator lays it out: the holder sits at (0, 0.3, 0.7) turned -30°.
const vec3 kHolderOffset(0.0f, 0.3f, 0.7f);
constexpr float kHolderPitch = -30.0f;

// The camera: degrees below square-on to the grid, world units from the grid's centre, and
// how far above the grid's centre it looks (which puts the grid below the middle of the screen).
constexpr float kCameraLowering = 12.0f;
constexpr float kCameraDistance = 11.5f;
constexpr float kCameraAimAbove = 1.3f;
// World units of sky kept beside the board on a narrow screen (its near edge, tilted towards
// the camera, looks wider than its middle).
constexpr float kBoardMargin = 0.45f;

// Preview bullets are drawn up to this fraction of the screen's height, below the gun's card.
constexpr float kBulletsVanishAbove = 0.6f;

// The palette of the screen.
constexpr Color kSky = Color::Hex(0x7C8CF0);
constexpr Color kBoard = Color::Hex(0x2F3763);
constexpr Color kTile = Color::Hex(0x4B5796);
constexpr Color kMainTile = Color::Hex(0xF3B441);
constexpr Color kBlockBase = Color::Hex(0xF4F4F8);
constexpr Color kGold = Color::Hex(0xFFC83D);
constexpr Color kPlay = Color::Hex(0x35C46A);
constexpr Color kInk = Color::Hex(0x2B2F55);



void AddMesh(GameObject& go, engine::MeshPtr mesh, std::vector<MaterialPtr> materials) {
    go.AddComponent<engine::MeshFilter>(std::move(mesh));
    go.AddComponent<engine::MeshRenderer>().SetMaterials(materials);
}

// Where a point of the grid's own frame lies in the world (the generator stands at the origin).
vec3 GridToWorld(const vec3& local) { return kHolderOffset + engine::math::Euler(kHolderPitch, 0.0f, 0.0f) * local; }

// The grid's centre and facing, for the camera and the board.
vec3 GridCentre() {
    return GridToWorld(vec3(Tuning::kCellSpacingX * float(Tuning::kGridWidth - 1) * 0.5f, 1.0f,
                            0.5f + Tuning::kCellSpacingY * float(Tuning::kGridHeight - 1) * 0.5f));
}

}

// ---------------------------------------------------------------- templates

engine::Prefab<CellHolder> CellTemplate() {
    static const auto tile = engine::Primitives::SharedRoundedBox(vec3(kTileSize, kTileThickness, kTileSize), 0.12f, 2);
    static const auto tileMaterial = Flat("Cell", kTile);
    return engine::MakePrefab("Cell", []() -> CellHolder& {
        GameObject& go = GameObject::Create("Cell");
        AddMesh(go, tile, {tileMaterial});
        // The cells' boxes meet edge to edge, so a finger inside the grid is always over a cell.
        go.AddComponent<engine::BoxCollider>(vec3(Tuning::kCellSpacingX, 0.3f, Tuning::kCellSpacingY));
        GameObject& spawn = GameObject::Create("SpawnPoint", &go.transform());
        spawn.transform().SetLocalPosition(vec3(0.0f, kSpawnHeight, 0.0f));
        CellHolder& cell = go.AddComponent<CellHolder>();
        cell.spawnPoint = spawn.transform();
        return cell;
    });
}

engine::Prefab<CellObjectHolder> BlockTemplate() {
    static const auto mesh = engine::Primitives::SharedRoundedBox(vec3(kBlockSize, kBlockHeight, kBlockSize), 0.16f, 3);
    static const auto base = Flat("Block base", kBlockBase);
    static const auto neutral = Flat("Block colour", Color::Hex(0x9AA3C7));
    return engine::MakePrefab("Block", []() -> CellObjectHolder& {
        // No collider: the drag ray must reach the cells through the blocks.
        GameObject& go = GameObject::Create("Block");
        AddMesh(go, mesh, {base, neutral});
        GameObject& label = GameObject::Create("Value", &go.transform());
        label.transform().SetLocalPosition(vec3(0.0f, kBlockHeight * 0.5f + 0.1f, 0.0f));
        auto& text = label.AddComponent<engine::TextLabel>("2");
        text.size = 0.36f;
        text.bold = true;
        text.color = Color::White();
        text.outlineWidth = 0.16f;
        text.outlineColor = Color(0.1f, 0.1f, 0.2f, 0.8f);
        return go.AddComponent<CellObjectHolder>();
    });
}

std::shared_ptr<PreviewBulletHolder> PreviewBulletTemplate() {
    // A ball stretched along its flight, drawn by the renderer for every preview shot.
    static const engine::ShotLook look = [] {
        auto streak = std::make_shared<engine::Mesh>(*engine::Primitives::Sphere(0.17f, 10, 6));
        for (vec3& v : streak->vertices) v.x *= 2.2f;
        streak->RecalculateNormals();
        return engine::ShotLook{streak, Unlit("Preview bullet", Color::Hex(0xFFE45C)), vec3(1.0f)};
    }();
    auto bullet = std::make_shared<PreviewBulletHolder>();
    bullet->hideAbove = kBulletsVanishAbove;
    bullet->look = engine::ShotLooks::Add(look);
    return bullet;
}

engine::Prefab<engine::ParticleEffect> MergeFxTemplate() {
    return engine::MakePrefab("MergeFx", []() -> engine::ParticleEffect& {
        GameObject& go = GameObject::Create("MergeFx");
        auto& fx = go.AddComponent<engine::ParticleEffect>();
        fx.main.duration = 0.6f;
        fx.main.looping = false;
        fx.main.playOnAwake = false;  // the grid plays it where the blocks met
        fx.main.startLifetime = engine::MinMaxFloat(0.45f, 0.75f);
        fx.main.startSpeed = engine::MinMaxFloat(1.5f, 4.0f);
        fx.main.startSize = engine::MinMaxFloat(0.2f, 0.38f);
        fx.main.startColor = Color::Hex(0xFFE066);
        fx.main.gravityModifier = 0.4f;
        fx.main.simulationSpace = engine::ParticleSystemSimulationSpace::World;
        fx.main.stopAction = engine::ParticleSystemStopAction::Destroy;
        fx.emission.rateOverTime = engine::MinMaxFloat(0.0f);
        fx.emission.bursts = {{0.0f, 48, 1, 0.01f}};
        fx.shape.shapeType = engine::ParticleSystemShapeType::Sphere;
        fx.shape.radius = 0.25f;
        fx.colorOverLifetime.enabled = true;
        fx.colorOverLifetime.color = engine::Gradient({{0.0f, Color(1, 1, 1, 1)}, {0.6f, Color(1, 0.85f, 0.5f, 0.9f)}, {1.0f, Color(1, 0.5f, 0.2f, 0)}});
        return fx;
    });
}

// ---------------------------------------------------------------- the scene

namespace {

engine::Camera& BuildCamera() {
    GameObject& go = GameObject::Create("Main Camera");
    auto& camera = go.AddComponent<engine::Camera>();
    camera.fieldOfView = 60.0f;
    // In front of the tilted grid and a little below square-on, so that the blocks show their
    // fronts, with the grid in the lower middle of the screen and the upper half left to the
    // preview bullets.
    const float pitch = 90.0f + kHolderPitch - kCameraLowering;
    const quat rotation = engine::math::Euler(pitch, 0.0f, 0.0f);
    const vec3 forward = rotation * vec3(0, 0, 1);
    const vec3 up = rotation * vec3(0, 1, 0);
    const vec3 aim = GridCentre() + up * kCameraAimAbove;
    go.transform().SetRotation(rotation);
    go.transform().SetPosition(aim - forward * kCameraDistance);
    // On a screen narrower than 9:16 the camera backs off until the board's sides show.
    auto& fit = go.AddComponent<MetaUpgrade::GridCameraFit>();
    fit.aim = aim;
    fit.distance = kCameraDistance;
    fit.halfWidth = (Tuning::kCellSpacingX * float(Tuning::kGridWidth - 1) + kTileSize + 0.5f) * 0.5f + kBoardMargin;
    fit.Fit();
    auto& settings = go.AddComponent<engine::RenderSettings>();
    settings.clearColor = kSky;
    settings.fog = false;
    settings.sunDirection = glm::normalize(vec3(-0.3f, -0.9f, 0.35f));
    settings.sunIntensity = 0.7f;
    return camera;
}

void BuildColors() {
    auto& holder = GameObject::Create("ColorLibraryHolder").AddComponent<MetaUpgrade::ColorLibraryHolder>();
    try {
        holder.colorSo = Content::ShippedColorLibrary();
    } catch (const std::exception& e) {
        // The blocks still show their numbers; they keep their neutral colour.
        engine::Log::Error(std::string("[UpgradeScene] the colour library could not be loaded: ") + e.what());
    }
}

// A board under the cells (and, invisible, a wide backdrop that takes the drag ray when the
// finger leaves the grid, so that the held block glides home and a release there puts it back).
void BuildBoard() {
    GameObject& root = GameObject::Create("Board");
    root.transform().SetPosition(kHolderOffset);
    root.transform().SetRotation(engine::math::Euler(kHolderPitch, 0.0f, 0.0f));
    const float width = Tuning::kCellSpacingX * float(Tuning::kGridWidth - 1) + kTileSize + 0.5f;
    const float depth = Tuning::kCellSpacingY * float(Tuning::kGridHeight - 1) + kTileSize + 0.5f;
    const vec3 centre(Tuning::kCellSpacingX * float(Tuning::kGridWidth - 1) * 0.5f, 1.0f,
                      0.5f + Tuning::kCellSpacingY * float(Tuning::kGridHeight - 1) * 0.5f);

    GameObject& board = GameObject::Create("Slab", &root.transform());
    board.transform().SetLocalPosition(centre - vec3(0.0f, kTileThickness * 0.5f + 0.12f, 0.0f));
    AddMesh(board, engine::Primitives::SharedRoundedBox(vec3(width, 0.2f, depth), 0.25f, 3), {Flat("Board", kBoard)});

    GameObject& backdrop = GameObject::Create("Backdrop", &root.transform());
    backdrop.transform().SetLocalPosition(centre - vec3(0.0f, 1.5f, 0.0f));
    backdrop.AddComponent<engine::BoxCollider>(vec3(60.0f, 0.1f, 60.0f));
}

MetaUpgrade::GridManager& BuildGrid() {
    GameObject& go = GameObject::Create("Grid");
    auto& generator = go.AddComponent<MetaUpgrade::GridGenerator>();
    generator.cellHolder = CellTemplate();
    generator.width = Tuning::kGridWidth;
    generator.height = Tuning::kGridHeight;
    generator.spaceBetweenCellsX = Tuning::kCellSpacingX;
    generator.spaceBetweenCellsY = Tuning::kCellSpacingY;
    generator.CreateGrid();

    // The main row is the gun: its tiles are gold.
    static const auto mainTile = Flat("Main cell", kMainTile);
    for (MainCellHolder* muzzle : go.GetComponentsInChildren<MainCellHolder>(true))
        if (auto* renderer = muzzle->gameObject().GetComponent<engine::MeshRenderer>()) renderer->sharedMaterials = {mainTile};

    auto& grid = go.AddComponent<MetaUpgrade::GridManager>();
    grid.cellObjectTemplate = BlockTemplate();
    grid.mergeFx = MergeFxTemplate();
    return grid;
}

// The layout of a user-interface graphic.
engine::RectTransform& Layout(const engine::Graphic& graphic) { return *graphic.gameObject().GetComponent<engine::RectTransform>(); }

engine::Text& Label(const std::string& name, engine::Transform& parent, const std::string& text, float size, Color color) {
    engine::Text& label = engine::ui::CreateText(name, parent, text, size, color);
    label.bold = true;
    label.raycastTarget = false;
    return label;
}

struct ScreenParts {
    engine::Text* coins = nullptr;
    engine::Image* buyIcon = nullptr;
    engine::Button* buy = nullptr;
    engine::Text* price = nullptr;
    engine::Text* rate = nullptr;         // the gun's fire rate
    engine::Text* rateChange = nullptr;   // what the last change added
    engine::Button* play = nullptr;
    engine::Button* pause = nullptr;
    engine::Image* fade = nullptr;
    MetaUpgrade::MetaTutorial* tutorial = nullptr;
};

ScreenParts BuildScreen(const MetaUpgrade::GridManager& grid, engine::Camera& camera) {
    ScreenParts s;
    engine::Canvas& canvas = Parts::PhoneCanvas("Canvas", 0);
    // Coins, title and buttons keep clear of notches and the home bar.
    engine::Transform& root = engine::ui::CreateSafePanel("Safe", canvas.transform()).transform();

    // Coins, top centre.
    engine::Image& coinPanel = engine::ui::CreateImage("Coins", root, Color(0.12f, 0.14f, 0.3f, 0.55f));
    coinPanel.cornerRadius = 60.0f;
    coinPanel.raycastTarget = false;
    Layout(coinPanel).Place(vec2(0.5f, 1.0f), vec2(0.0f, -140.0f), vec2(420.0f, 120.0f));
    engine::Image& coinIcon = engine::ui::CreateImage("Icon", coinPanel.transform(), kGold);
    coinIcon.shape = engine::ImageShape::RingedDisc;
    coinIcon.raycastTarget = false;
    Layout(coinIcon).Place(vec2(0.0f, 0.5f), vec2(16.0f, 0.0f), vec2(92.0f, 92.0f));
    s.coins = &Label("Value", coinPanel.transform(), "0", 76.0f, Color::White());
    Layout(*s.coins).Place(vec2(0.5f, 0.5f), vec2(50.0f, 0.0f), vec2(288.0f, 110.0f));
    s.coins->outline = true;
    s.coins->bestFit = true;
    s.coins->fitMargin = 8.0f;

    engine::Text& title = Label("Title", root, "MERGE TO POWER UP", 54.0f, Color::White());
    Layout(title).Place(vec2(0.5f, 1.0f), vec2(0.0f, -290.0f), vec2(1000.0f, 90.0f));
    title.shadow = true;

    // The gun's figures in the top half: its fire rate, and what the last change added.
    engine::Image& gunCard = engine::ui::CreateImage("GunCard", root, Color(0.12f, 0.14f, 0.3f, 0.35f));
    gunCard.cornerRadius = 50.0f;
    gunCard.raycastTarget = false;
    Layout(gunCard).Place(vec2(0.5f, 1.0f), vec2(0.0f, -400.0f), vec2(760.0f, 300.0f));
    engine::Text& caption = Label("Caption", gunCard.transform(), "FIRE RATE", 50.0f, Color(1, 1, 1, 0.8f));
    Layout(caption).Place(vec2(0.5f, 1.0f), vec2(0.0f, -20.0f), vec2(700.0f, 70.0f));
    s.rate = &Label("Rate", gunCard.transform(), "0 shots/s", 100.0f, Color::White());
    Layout(*s.rate).Place(vec2(0.5f, 1.0f), vec2(0.0f, -90.0f), vec2(700.0f, 120.0f));
    s.rate->outline = true;
    s.rate->bestFit = true;
    s.rateChange = &Label("Change", gunCard.transform(), "", 56.0f, Color::Hex(0x35C46A));
    Layout(*s.rateChange).Place(vec2(0.5f, 1.0f), vec2(0.0f, -210.0f), vec2(700.0f, 76.0f));
    s.rateChange->outline = true;

    // Buy, bottom left: white while a block can be bought, grey while it cannot.
    s.buy = &engine::ui::CreateButton("Buy", root, Color::White());
    s.buyIcon = dynamic_cast<engine::Image*>(s.buy->targetGraphic.get());
    s.buyIcon->cornerRadius = 44.0f;
    Layout(*s.buyIcon).Place(vec2(0.5f, 0.0f), vec2(-250.0f, 190.0f), vec2(440.0f, 200.0f));
    engine::Text& buyLabel = Label("Label", s.buyIcon->transform(), "BUY", 64.0f, kInk);
    Layout(buyLabel).Place(vec2(0.5f, 0.5f), vec2(0.0f, 38.0f), vec2(400.0f, 80.0f));
    engine::Image& priceIcon = engine::ui::CreateImage("Coin", s.buyIcon->transform(), kGold);
    priceIcon.shape = engine::ImageShape::RingedDisc;
    priceIcon.raycastTarget = false;
    Layout(priceIcon).Place(vec2(0.5f, 0.5f), vec2(-60.0f, -44.0f), vec2(62.0f, 62.0f));
    s.price = &Label("Price", s.buyIcon->transform(), std::to_string(Tuning::kUpgradePrice), 56.0f, kInk);
    Layout(*s.price).Place(vec2(0.5f, 0.5f), vec2(30.0f, -44.0f), vec2(140.0f, 70.0f));

    // Pause, top right beside the coins, as in the run.
    s.pause = &engine::ui::CreateButton(kPauseButtonName, root, Color(0.12f, 0.14f, 0.3f, 0.55f));
    auto* pauseImage = dynamic_cast<engine::Image*>(s.pause->targetGraphic.get());
    pauseImage->cornerRadius = 50.0f;
    Layout(*pauseImage).Place(vec2(1.0f, 1.0f), vec2(-30.0f, -145.0f), vec2(110.0f, 110.0f));
    for (int side = -1; side <= 1; side += 2) {
        engine::Image& stroke = engine::ui::CreateImage("Bar", pauseImage->transform(), Color::White());
        stroke.raycastTarget = false;
        stroke.cornerRadius = 6.0f;
        Layout(stroke).Place(vec2(0.5f, 0.5f), vec2(float(side) * 17.0f, 0.0f), vec2(20.0f, 54.0f));
    }

    // Play, bottom right.
    s.play = &engine::ui::CreateButton("Play", root, kPlay);
    auto* playImage = dynamic_cast<engine::Image*>(s.play->targetGraphic.get());
    playImage->cornerRadius = 44.0f;
    Layout(*playImage).Place(vec2(0.5f, 0.0f), vec2(250.0f, 190.0f), vec2(440.0f, 200.0f));
    engine::Text& playLabel = Label("Label", playImage->transform(), "PLAY", 76.0f, Color::White());
    Layout(playLabel).Stretch();
    playLabel.shadow = true;

    // The tutorial's hand starts on the first block of the default main row (cell 11) and slides
    // right from there. Its parent's origin is put where (75, 125) canvas units up and to the
    // left of that block are, so the hand's first position lands on the block.
    engine::RectTransform& tutorialRoot = engine::ui::CreateRect("Tutorial", canvas.transform());
    tutorialRoot.sizeDelta = vec2(0.0f);
    vec2 target(0.0f, -300.0f);
    if (grid.GetComponentsInChildren<CellHolder>(true).size() > 11) {
        CellHolder* cell = grid.GetComponentsInChildren<CellHolder>(true)[11];
        vec3 screen = camera.WorldToScreenPoint(cell->SpawnPoint());
        target = canvas.ScreenToCanvas(vec2(screen));
    }
    tutorialRoot.SetAnchoredPosition(target - vec2(MetaUpgrade::MetaTutorial::kStartPosition));
    engine::Image& hand = engine::ui::CreateImage("Hand", tutorialRoot.transform(), Color(1, 1, 1, 0));
    hand.shape = engine::ImageShape::Pointer;
    hand.raycastTarget = false;  // the press goes through to the grid
    Layout(hand).pivot = vec2(0.5f, 1.0f);  // the fingertip is the hand's position
    Layout(hand).sizeDelta = vec2(170.0f, 220.0f);
    s.tutorial = &tutorialRoot.gameObject().AddComponent<MetaUpgrade::MetaTutorial>();

    // The fade to black covers everything, the buttons included.
    engine::Canvas& top = Parts::PhoneCanvas("Fade Canvas", 100);
    s.fade = &engine::ui::CreateImage("Fade", top.transform(), Color(0, 0, 0, 0));
    Layout(*s.fade).Stretch();
    s.fade->gameObject().SetActive(false);
    return s;
}

}

void BuildUpgradeScene() {
    // A fresh install opened straight here gets the same starting grid as its first run.
    PlayerManager::SeedFirstRun();
    engine::Camera& camera = BuildCamera();
    BuildColors();
    BuildBoard();
    MetaUpgrade::GridManager& grid = BuildGrid();
    ScreenParts screen = BuildScreen(grid, camera);
    grid._metaTutorial = screen.tutorial;

    // Made after the grid, so that the grid starts first and has its cells when the screen
    // asks for the main row.
    auto& manager = GameObject::Create("MetaUpgradeManager").AddComponent<MetaUpgradeManager>();
    manager.gridManager = grid;
    manager.coinText = screen.coins;
    manager.bulletTemplate = PreviewBulletTemplate();
    manager.iconBuy = screen.buyIcon;
    manager.upgradePrice = Tuning::kUpgradePrice;
    manager.fadeScreen = screen.fade;
    auto& readout = manager.gameObject().AddComponent<Quarrow::MetaUpgrade::GunReadout>();
    readout.grid = grid;
    readout.rateText = screen.rate;
    readout.changeText = screen.rateChange;
    screen.buy->onClick.Subscribe(&manager, &MetaUpgradeManager::Buy);
    screen.play->onClick.Subscribe(&manager, &MetaUpgradeManager::Play);
    screen.pause->onClick.Subscribe(&BuildPausePanel(), &PauseMenu::Pause);
    GameObject::Create("Sound").AddComponent<Quarrow::Audio::SceneAudio>().tune = Quarrow::Audio::Tune::Upgrade;
}

void RegisterUpgradeScene() { engine::SceneManager::Register(kUpgradeSceneIndex, "Upgrade", BuildUpgradeScene); }

}
