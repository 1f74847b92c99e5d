#include "scenes/RunScene.h"
#include "scenes/SceneParts.h"

#include "audio/SceneAudio.h"
#include "content/ShippedLibraries.h"
#include "content/SoHolders.h"
#include "engine/core/Camera.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/path/SplineComputer.h"
#include "engine/path/SplineFollower.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "engine/render/Material.h"
#include "engine/render/MeshFilter.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/Primitives.h"
#include "engine/render/RenderSettings.h"
#include "engine/tween/Tween.h"
#include "engine/ui/Ui.h"
#include "player/PlayerController.h"
#include "player/PlayerMain.h"
#include "player/PlayerManager.h"
#include "player/UserInput.h"
#include "runflow/CoinPill.h"
#include "runflow/Layers.h"
#include "runflow/SlowMotion.h"
#include "hud/GunRate.h"
#include "hud/CardReveal.h"
#include "runscene/BossHpBar.h"
#include "runscene/CanvasManager.h"
#include "runscene/FadeScreen.h"
#include "runscene/GameManager.h"
#include "runscene/HudBand.h"
#include "runscene/LevelManager.h"
#include "runscene/PauseMenu.h"
#include "runscene/RoadCollider.h"
#include "runscene/RoadEnd.h"
#include "runscene/RoadMesh.h"
#include "runscene/RunLabels.h"
#include "runscene/ScreenHolder.h"
#include "scenes/ObstacleTemplates.h"
#include "scenes/PlayerTemplates.h"
#include "scenes/UpgradeScene.h"

#include <memory>
#include <string>

namespace Quarrow::Scenes {

using engine::Color;
using engine::GameObject;
using engine::MaterialPtr;
using engine::Transform;
using engine::vec2;
using engine::vec3;
using Quarrow::Managers::GameManager;
using Quarrow::Managers::LevelManager;

namespace {

using Parts::Flat;

// The palette: a light road on a grassy ground under a clear sky, warm kerbs.
constexpr Color kSky = Color::Hex(0x8FD3FF);
constexpr Color kGround = Color::Hex(0x7BCB6A);
constexpr Color kRoad = Color::Hex(0xEDE6DA);
constexpr Color kKerbLight = Color::Hex(0xFFFFFF);
constexpr Color kKerbDark = Color::Hex(0xFF6B5B);
constexpr Color kMarking = Color::Hex(0xD2C8B8);
constexpr Color kGold = Color::Hex(0xFFC83D);
constexpr Color kInk = Color::Hex(0x2B2F55);
constexpr Color kGreen = Color::Hex(0x35C46A);
constexpr Color kPurple = Color::Hex(0x7A5CFA);
constexpr Color kRed = Color::Hex(0xF0544F);
// Partly transparent, so the road still shows through the pills behind the display's texts.
constexpr Color kPill = Color(0.12f, 0.14f, 0.3f, 0.55f);
constexpr Color kDim = Color(0.06f, 0.07f, 0.16f, 0.55f);

// Road units between the finish line, where the character stops, and the road's end, where
// the boss stands and the crowd comes from: the boss's balls roll for about two seconds before
// they reach the character, and the whole finale stays within bullet range.
constexpr float kFinishBeforeEnd = 12.0f;
// Seconds of real time between a loss and its card: the shake and the fall are seen first.
constexpr float kLossBeat = 0.6f;


// ---------------------------------------------------------------- the world

void BuildEnvironment() {
    // Fog and clear colour are the same sky blue, so distant road and ground fade into the
    // background instead of ending at a visible edge. Fading starts at 45 units and is complete at
    // 150.
    auto& settings = GameObject::Create("Environment").AddComponent<engine::RenderSettings>();
    settings.clearColor = kSky;
    settings.fogColor = kSky;
    settings.fogStart = 45.0f;
    settings.fogEnd = 150.0f;
    // Points down and along the road. The raw vector is about 1.02 long, so it is normalised to
    // keep the light's strength down to sunIntensity alone.
    settings.sunDirection = glm::normalize(vec3(-0.35f, -0.85f, 0.45f));
    settings.sunIntensity = 0.62f;
}

engine::SplineComputer& BuildRoad() {
    // The ground: a unit plane the road's mesh stretches along the road.
    GameObject& ground = GameObject::Create("Ground");
    ground.transform().SetLocalPosition(vec3(0.0f, -0.45f, 0.0f));
    ground.transform().SetLocalScale(vec3(260.0f, 1.0f, 1.0f));
    ground.AddComponent<engine::MeshFilter>(engine::Primitives::Plane(vec2(1.0f), 1));
    ground.AddComponent<engine::MeshRenderer>(Flat("Ground", kGround));

    GameObject& go = GameObject::Create("Road");
    auto& path = go.AddComponent<engine::SplineComputer>();
    // The level builder lays its points out on a straight line: straight segments keep it exact.
    path.SetType(engine::SplineComputer::Type::Linear);
    path.SetPoints({engine::SplinePoint(vec3(0.0f)), engine::SplinePoint(vec3(0.0f, 0.0f, 200.0f))});
    go.AddComponent<engine::MeshFilter>();
    auto& renderer = go.AddComponent<engine::MeshRenderer>();
    renderer.sharedMaterials = {Flat("Road", kRoad), Flat("Kerb light", kKerbLight), Flat("Kerb dark", kKerbDark),
                                Flat("Marking", kMarking), Flat("Finish", kInk)};
    auto& look = go.AddComponent<RoadMesh>();
    look.spline = path;
    look.ground = ground.transform();
    look.finishBeforeEnd = kFinishBeforeEnd;
    auto& floor = go.AddComponent<RoadCollider>();
    floor.spline = path;
    floor.look = look;
    // Off the road's sides the ground catches what falls (its box stretches with its scale).
    ground.AddComponent<engine::BoxCollider>(vec3(1.0f, 0.4f, 1.0f), vec3(0.0f, -0.2f, 0.0f));
    go.layer = ground.layer = Layers::kRoad;
    Layers::ApplyRunSceneMatrix();
    return path;
}

// ---------------------------------------------------------------- the canvas

engine::RectTransform& Layout(const engine::Component& c) { return *c.gameObject().GetComponent<engine::RectTransform>(); }

// Makes a bold text that ignores touches. Labels are often stretched over a button's whole face,
// and one that caught touches would keep them from the button beneath.
engine::Text& Label(const std::string& name, Transform& parent, const std::string& text, float size, Color color) {
    engine::Text& label = engine::ui::CreateText(name, parent, text, size, color);
    label.bold = true;
    label.raycastTarget = false;
    return label;
}

// The image counterpart of Label: decoration that lets touches through. What must be pressed is
// made with CreateButton instead.
engine::Image& Picture(const std::string& name, Transform& parent, Color color) {
    engine::Image& image = engine::ui::CreateImage(name, parent, color);
    image.raycastTarget = false;
    return image;
}

// A panel: a holder that stays active with its content, switched off, as its first child.
struct Panel {
    // Both references point at objects the scene owns; the struct just carries them from MakePanel
    // to its caller.
    ScreenHolder& holder;
    Transform& content;
};

// `fixed` is true for a screen that stays once shown, as the run's display does, and false for the
// others. Components that must work while the panel is hidden belong on the holder's object, not
// on the content.
Panel MakePanel(const std::string& name, Transform& canvas, ScreenType type, bool fixed) {
    engine::RectTransform& root = engine::ui::CreatePanel(name, canvas);
    auto& holder = root.gameObject().AddComponent<ScreenHolder>();
    holder.myScreen = type;
    holder.fixedOnScreen = fixed;
    engine::RectTransform& content = engine::ui::CreatePanel("Content", root.transform());
    // Switched off before the caller fills it, so what is built under it starts out hidden with
    // it.
    content.gameObject().SetActive(false);
    return {holder, content.transform()};
}

// The part of a panel clear of notches and the home bar, for everything but full-screen backdrops.
Transform& SafePart(Transform& content) { return engine::ui::CreateSafePanel("Safe", content).transform();
}

// `position` is measured from the middle of the parent's bottom edge to the button's own bottom
// edge. On a result panel the buttons at 410 and 640, each 190 tall, cover 410 to 600 and 640 to
// 830, leaving a gap of 40.
engine::Button& MakeButton(const char* name, Transform& parent, Color color, const std::string& caption, vec2 position) {
    engine::Button& button = engine::ui::CreateButton(name, parent, color);
    // The button's graphic has to be an Image: the cast is dereferenced at once. The same holds
    // for the other buttons styled this way below.
    auto& image = *dynamic_cast<engine::Image*>(button.targetGraphic.get());
    image.cornerRadius = 48.0f;
    Layout(image).Place(vec2(0.5f, 0.0f), position, vec2(600.0f, 190.0f));
    engine::Text& text = Label("Label", image.transform(), caption, 78.0f, Color::White());
    Layout(text).Stretch();
    text.shadow = true;
    return button;
}

// Collects what the canvas builders make and BuildRunScene wires up. The pointers do not own
// anything and are null until the matching builder has run; BuildRunScene dereferences them, so a
// builder that is dropped must take its wiring with it.
struct CanvasParts {
    CanvasManager* manager = nullptr;
    engine::Text* coins = nullptr;
    // Ends up with three entries: the one in the run's display and one on each result card, so a
    // single LevelLabel can serve them all.
    std::vector<engine::Ref<engine::Text>> levelLabels;
    engine::Image* progressFill = nullptr;
    engine::Image* fade = nullptr;
    engine::Button* next = nullptr;
    engine::Button* retry = nullptr;
    engine::Button* upgradeAfterWin = nullptr;
    engine::Button* upgradeAfterLoss = nullptr;
    engine::Button* pause = nullptr;
    ScreenHolder* win = nullptr;
    ScreenHolder* lose = nullptr;
    engine::Text* winReward = nullptr;
    engine::Text* loseReward = nullptr;
    Transform* winCoin = nullptr;
    Transform* loseCoin = nullptr;
};

void BuildStartPanel(Transform& canvas) {
    Panel start = MakePanel("StartScreen", canvas, ScreenType::start, false);
    Transform& c = SafePart(start.content);

    // A track with a hand gliding along it: hold, then drag sideways.
    engine::Image& track = Picture("Track", c, kPill);
    track.cornerRadius = 22.0f;
    Layout(track).Place(vec2(0.5f, 0.0f), vec2(0.0f, 290.0f), vec2(640.0f, 44.0f));
    for (int side = -1; side <= 1; side += 2) {
        engine::Text& arrow = Label(side < 0 ? "Left" : "Right", c, side < 0 ? "<" : ">", 110.0f, Color::White());
        Layout(arrow).Place(vec2(0.5f, 0.0f), vec2(float(side) * 390.0f, 295.0f), vec2(120.0f, 140.0f));
        arrow.outline = true;
    }
    engine::RectTransform& handRoot = engine::ui::CreateRect("HandRoot", c);
    handRoot.Place(vec2(0.5f, 0.0f), vec2(0.0f, 270.0f), vec2(0.0f, 0.0f));
    engine::Image& hand = Picture("Hand", handRoot.transform(), Color::White());
    hand.shape = engine::ImageShape::Pointer;
    Layout(hand).pivot = vec2(0.5f, 1.0f);
    Layout(hand).sizeDelta = vec2(190.0f, 245.0f);
    Layout(hand).SetAnchoredPosition(vec2(-260.0f, 0.0f));
    engine::DOLocalMoveX(hand.transform(), 260.0f, 1.1f)
        .SetEase(engine::Ease::InOutSine)
        .SetLoops(-1, engine::LoopType::Yoyo)
        .SetTarget(hand.transform());

    engine::Image& back = Picture("HintBack", c, kPill);
    back.cornerRadius = 60.0f;
    Layout(back).Place(vec2(0.5f, 0.0f), vec2(0.0f, 435.0f), vec2(940.0f, 290.0f));
    engine::Text& title = Label("Hint", c, "HOLD & DRAG", 104.0f, Color::White());
    Layout(title).Place(vec2(0.5f, 0.0f), vec2(0.0f, 560.0f), vec2(1000.0f, 140.0f));
    title.outline = true;
    title.outlineColor = Color(0.1f, 0.12f, 0.3f, 0.7f);
    title.outlineWidth = 6.0f;
    engine::Text& sub = Label("Sub", c, "to run, steer and shoot", 56.0f, Color::White());
    Layout(sub).Place(vec2(0.5f, 0.0f), vec2(0.0f, 460.0f), vec2(1000.0f, 80.0f));
    sub.shadow = true;

    // What the gun brings to this run.
    engine::Image& ratePill = Picture("RatePill", c, kPill);
    ratePill.cornerRadius = 44.0f;
    Layout(ratePill).Place(vec2(0.5f, 0.0f), vec2(0.0f, 760.0f), vec2(640.0f, 96.0f));
    engine::Text& rate = Label("FireRate", ratePill.transform(), "", 52.0f, Color::White());
    Layout(rate).Stretch();
    rate.bestFit = true;
    rate.fitMargin = 30.0f;
    start.holder.gameObject().AddComponent<Quarrow::Hud::StoredRateLabel>().label = rate;
}

void BuildMainPanel(Transform& canvas, CanvasParts& parts) {
    // The run's heads-up display stays once shown, also under the result panels.
    Panel main = MakePanel("MainScreen", canvas, ScreenType::main, true);
    Transform& c = SafePart(main.content);

    engine::Image& levelPill = Picture("LevelPill", c, kPill);
    levelPill.cornerRadius = 50.0f;
    // Top left, as the coins are top right: the middle stays clear for the boss's number.
    Layout(levelPill).Place(vec2(0.0f, 1.0f), vec2(30.0f, -125.0f), vec2(340.0f, 100.0f));
    engine::Text& level = Label("Level", levelPill.transform(), "LEVEL 1", 58.0f, Color::White());
    Layout(level).Stretch();
    parts.levelLabels.emplace_back(level);

    engine::Image& bar = Picture("Progress", c, Color(1.0f, 1.0f, 1.0f, 0.45f));
    bar.cornerRadius = 14.0f;
    Layout(bar).Place(vec2(0.5f, 1.0f), vec2(0.0f, -255.0f), vec2(560.0f, 28.0f));
    // World labels (the boss's number) keep below the pills and the bar.
    auto& band = main.content.gameObject().AddComponent<HudBand>();
    band.parts = {Layout(levelPill), Layout(bar)};
    engine::Image& fill = Picture("Fill", bar.transform(), kGold);
    fill.cornerRadius = 14.0f;
    fill.fillAmount = 0.0f;
    Layout(fill).Stretch();
    parts.progressFill = &fill;

    // The boss's hit points, under the progress bar for the finale.
    engine::Image& bossBar = Picture("BossBar", c, Color(0.12f, 0.14f, 0.3f, 0.7f));
    bossBar.cornerRadius = 26.0f;
    Layout(bossBar).Place(vec2(0.5f, 1.0f), vec2(0.0f, -305.0f), vec2(620.0f, 70.0f));
    engine::Image& bossFill = Picture("Fill", bossBar.transform(), kRed);
    bossFill.cornerRadius = 22.0f;
    Layout(bossFill).Place(vec2(0.0f, 0.5f), vec2(8.0f, 0.0f), vec2(604.0f, 54.0f));
    engine::Text& bossCaption = Label("Caption", bossBar.transform(), "BOSS", 44.0f, Color::White());
    Layout(bossCaption).Stretch();
    bossCaption.shadow = true;
    auto& bossHp = main.content.gameObject().AddComponent<BossHpBar>();
    bossHp.bar = bossBar.gameObject();
    bossHp.fill = bossFill;
    band.parts.emplace_back(Layout(bossBar));
    bossBar.gameObject().SetActive(false);

    engine::Image& coinPill = Picture("CoinPill", c, kPill);
    coinPill.cornerRadius = 50.0f;
    // Place puts the pivot on the anchor: this is the pill's top right corner, clear of the
    // level pill in the middle.
    Layout(coinPill).Place(vec2(1.0f, 1.0f), vec2(-30.0f, -125.0f), vec2(340.0f, 100.0f));
    band.parts.emplace_back(Layout(coinPill));
    engine::Image& icon = Picture("Icon", coinPill.transform(), kGold);
    icon.shape = engine::ImageShape::RingedDisc;
    Layout(icon).Place(vec2(0.0f, 0.5f), vec2(14.0f, 0.0f), vec2(78.0f, 78.0f));
    // Broken blocks' coins fly into the icon.
    coinPill.gameObject().AddComponent<CoinPill>().icon = Layout(icon);
    // The count takes the pill right of the icon and shrinks to stay inside it.
    engine::Text& coins = Label("Coins", coinPill.transform(), "0", 62.0f, Color::White());
    Layout(coins).Place(vec2(0.5f, 0.5f), vec2(44.0f, 0.0f), vec2(228.0f, 96.0f));
    coins.bestFit = true;
    coins.fitMargin = 6.0f;
    parts.coins = &coins;

    // Pause, in the top right corner under the coins.
    engine::Button& pause = engine::ui::CreateButton(kPauseButtonName, c, kPill);
    auto& pauseImage = *dynamic_cast<engine::Image*>(pause.targetGraphic.get());
    pauseImage.cornerRadius = 50.0f;
    Layout(pauseImage).Place(vec2(1.0f, 1.0f), vec2(-30.0f, -250.0f), vec2(110.0f, 110.0f));
    for (int side = -1; side <= 1; side += 2) {
        engine::Image& stroke = Picture("Bar", pauseImage.transform(), Color::White());
        stroke.cornerRadius = 6.0f;
        Layout(stroke).Place(vec2(0.5f, 0.5f), vec2(float(side) * 17.0f, 0.0f), vec2(20.0f, 54.0f));
    }
    parts.pause = &pause;
}

// A result card: title, subtitle, the coins the run earned and the two buttons.
void BuildResultPanel(Transform& canvas, CanvasParts& parts, bool won) {
    Panel panel = MakePanel(won ? "WinScreen" : "LoseScreen", canvas, won ? ScreenType::win : ScreenType::lose, false);
    Transform& c = panel.content;

    engine::Image& dim = Picture("Dim", panel.content, kDim);
    Layout(dim).Stretch();
    engine::RectTransform& confetti = engine::ui::CreatePanel("Confetti", c);

    Transform& safe = SafePart(c);
    engine::Image& card = Picture("Card", safe, Color::White());
    card.cornerRadius = 70.0f;
    Layout(card).Place(vec2(0.5f, 0.5f), vec2(0.0f, 230.0f), vec2(860.0f, 700.0f));
    engine::Image& ribbon = Picture("Ribbon", card.transform(), won ? kGold : kRed);
    ribbon.cornerRadius = 60.0f;
    Layout(ribbon).Place(vec2(0.5f, 1.0f), vec2(0.0f, 0.0f), vec2(780.0f, 200.0f));
    engine::Text& title = Label("Title", ribbon.transform(), won ? "LEVEL COMPLETE!" : "OUCH!", won ? 68.0f : 100.0f,
                                Color::White());
    Layout(title).Stretch();
    title.bestFit = true;
    title.fitMargin = 40.0f;
    title.shadow = true;

    engine::Text& level = Label("Level", card.transform(), "LEVEL 1", 64.0f, kInk);
    Layout(level).Place(vec2(0.5f, 1.0f), vec2(0.0f, -200.0f), vec2(760.0f, 90.0f));
    parts.levelLabels.emplace_back(level);
    engine::Text& sub = Label("Sub", card.transform(), won ? "You earned" : "Upgrade and try again", 52.0f,
                              Color(kInk.r, kInk.g, kInk.b, 0.7f));
    Layout(sub).Place(vec2(0.5f, 1.0f), vec2(0.0f, -300.0f), vec2(760.0f, 90.0f));

    engine::RectTransform& reward = engine::ui::CreateRect("Reward", card.transform());
    reward.Place(vec2(0.5f, 0.5f), vec2(0.0f, -120.0f), vec2(600.0f, 220.0f));
    engine::Image& coin = Picture("Coin", reward.transform(), kGold);
    coin.shape = engine::ImageShape::RingedDisc;
    Layout(coin).Place(vec2(0.5f, 0.5f), vec2(-150.0f, 0.0f), vec2(170.0f, 170.0f));
    engine::Text& amount = Label("Amount", reward.transform(), "+0", 130.0f, kGold);
    Layout(amount).Place(vec2(0.5f, 0.5f), vec2(90.0f, 0.0f), vec2(340.0f, 200.0f));
    amount.bestFit = true;
    amount.fitMargin = 10.0f;
    amount.outline = true;
    amount.outlineColor = Color(0.55f, 0.35f, 0.0f, 0.8f);
    amount.outlineWidth = 5.0f;

    engine::Button& play = MakeButton(won ? kNextButtonName : kRetryButtonName, safe, kGreen, won ? "NEXT" : "RETRY",
                                      vec2(0.0f, 640.0f));
    engine::Button& upgrade = MakeButton(kUpgradeButtonName, safe, kPurple, "UPGRADE", vec2(0.0f, 410.0f));

    // A win's card grows in at once under confetti; a loss lets the hit land for 0.6 s first.
    auto& reveal = c.gameObject().AddComponent<Quarrow::Hud::CardReveal>();
    reveal.card = card.transform();
    reveal.group = c.gameObject().AddComponent<engine::CanvasGroup>();
    reveal.beat = won ? 0.0f : kLossBeat;
    if (won) reveal.confettiArea = confetti;
    if (won) {
        parts.win = &panel.holder;
        parts.next = &play;
        parts.upgradeAfterWin = &upgrade;
        parts.winReward = &amount;
        parts.winCoin = &coin.transform();
    } else {
        parts.lose = &panel.holder;
        parts.retry = &play;
        parts.upgradeAfterLoss = &upgrade;
        parts.loseReward = &amount;
        parts.loseCoin = &coin.transform();
    }
}

}

// The pause panel, on a canvas of its own over the run's panels: a dim backdrop that takes every
// touch (the run must not steer or shoot under it), RESUME and the five switches.
PauseMenu& BuildPausePanel() {
    engine::Canvas& canvas = Parts::PhoneCanvas("Pause Canvas", 50);
    auto& menu = canvas.gameObject().AddComponent<PauseMenu>();
    engine::RectTransform& panel = engine::ui::CreatePanel("PausePanel", canvas.transform());
    menu.panel = panel.gameObject();

    engine::Button& backdrop = engine::ui::CreateButton("Backdrop", panel.transform(), kDim);
    auto& dim = *dynamic_cast<engine::Image*>(backdrop.targetGraphic.get());
    dim.cornerRadius = 0.0f;
    Layout(dim).Stretch();
    Transform& safe = SafePart(panel.transform());

    engine::Image& card = Picture("Card", safe, Color::White());
    card.cornerRadius = 70.0f;
    // Tall enough for the ribbon, five switches 150 apart and RESUME under them with room to spare.
    Layout(card).Place(vec2(0.5f, 0.5f), vec2(0.0f, 30.0f), vec2(860.0f, 1300.0f));
    engine::Image& ribbon = Picture("Ribbon", card.transform(), kPurple);
    ribbon.cornerRadius = 60.0f;
    Layout(ribbon).Place(vec2(0.5f, 1.0f), vec2(0.0f, 0.0f), vec2(780.0f, 190.0f));
    engine::Text& title = Label("Title", ribbon.transform(), "PAUSED", 96.0f, Color::White());
    Layout(title).Stretch();
    title.shadow = true;

    static constexpr const char* kSwitchNames[5] = {kSoundSwitchName, kMusicSwitchName, kVibrationSwitchName,
                                                    kShakeSwitchName, kAnalyticsSwitchName};
    using Toggle = void (PauseMenu::*)();
    static constexpr Toggle kToggles[5] = {&PauseMenu::ToggleSound, &PauseMenu::ToggleMusic, &PauseMenu::ToggleVibration,
                                           &PauseMenu::ToggleScreenShake, &PauseMenu::ToggleAnalytics};
    for (int i = 0; i < 5; ++i) {
        engine::Button& toggle = engine::ui::CreateButton(kSwitchNames[i], card.transform(), Color::Hex(0xE9EBF5));
        auto& image = *dynamic_cast<engine::Image*>(toggle.targetGraphic.get());
        image.cornerRadius = 40.0f;
        Layout(image).Place(vec2(0.5f, 1.0f), vec2(0.0f, -250.0f - 150.0f * float(i)), vec2(700.0f, 125.0f));
        engine::Text& label = Label("Label", image.transform(), "", 56.0f, kInk);
        Layout(label).Stretch();
        label.bestFit = true;
        label.fitMargin = 40.0f;
        menu.switchLabels[size_t(i)] = label;
        toggle.onClick.Subscribe(&menu, kToggles[i]);
    }
    engine::Button& resume = MakeButton(kResumeButtonName, card.transform(), kGreen, "RESUME", vec2(0.0f, 60.0f));
    resume.onClick.Subscribe(&menu, &PauseMenu::Resume);
    panel.gameObject().SetActive(false);
    return menu;
}

namespace {

// The order of the calls is the drawing order: start panel, display, result panels, then the
// cover. A panel added after the cover would show through the opening fade.
CanvasParts BuildCanvas() {
    CanvasParts parts;
    engine::Canvas& canvas = Parts::PhoneCanvas("Canvas", 0);
    Transform& root = canvas.transform();
    BuildStartPanel(root);
    BuildMainPanel(root, parts);
    BuildResultPanel(root, parts, true);
    BuildResultPanel(root, parts, false);

    // The opening cover, drawn over everything; it removes itself once faded.
    engine::Image& fade = engine::ui::CreateImage("Fade", root, Color::Black());
    Layout(fade).Stretch();
    // The cover fills the whole canvas, so if it caught touches nothing beneath it could be
    // pressed while it fades.
    fade.raycastTarget = false;
    parts.fade = &fade;

    parts.manager = &canvas.gameObject().AddComponent<CanvasManager>();
    return parts;
}

}

// The scene's build function, called with nothing but the registered assets and the override to go
// by. Keep the order of its steps: much of the wiring takes references returned further up.
void BuildRunScene() {
    BuildEnvironment();
    engine::SplineComputer& road = BuildRoad();
    // An empty parent for what the level builder places, keeping it apart from the scene's fixed
    // objects.
    GameObject& level = GameObject::Create("Level");

    // The character first: its set-up seeds the main row on the very first run, before the
    // level builder reads it.
    Quarrow::Character::PlayerMain& player = engine::Instantiate(RunnerCharacterTemplate());
    PlaceOnRoad(player, road);
    // The returned rig is not needed here: its objects are roots of the scene and stay alive
    // without it.
    BuildCameraRig(player.transform());
    // The finish line: the run stops there and the finale, at the road's very end, begins.
    auto& end = GameObject::Create("RoadEnd").AddComponent<RoadEnd>();
    end.spline = road;
    end.player = player;
    end.distanceBeforeEnd = kFinishBeforeEnd;
    // Starts inactive, and the opening fade below is given it to switch on, so the run cannot be
    // steered while the screen is still covered.
    UserInput& touchReader = BuildTouchReader();

    CanvasParts ui = BuildCanvas();

    GameObject& managers = GameObject::Create("Managers");
    auto& holders = managers.AddComponent<Quarrow::SO::SoHolders>();
    holders.GunLibrary = Content::ShippedGunLibrary();
    RunSceneOverride& playTest = PlayTestOverride();
    // A play-test library, when set, takes the shipped one's place for this build; guns come from
    // the shipped library either way.
    holders.LevelLibrary = playTest.library ? playTest.library : Content::ShippedLevelLibrary();

    auto& builder = managers.AddComponent<LevelManager>();
    builder.spline = road;
    // The builder gets templates, not objects: nothing of the level stands in the scene until it
    // makes copies.
    builder.blockTemplate = RoadBlockTemplate();
    builder.bossTemplate = BossTemplate();
    builder.enemyTemplate = RoadEnemyTemplate();
    builder.barrelTemplate = BarrelTemplate();
    builder._crowdHolder = CrowdTemplate();
    builder.parentObj = level.transform();

    // The beat of slow motion as the boss falls.
    managers.AddComponent<SlowMotion>();
    auto& flow = managers.AddComponent<GameManager>();
    // The scene index for GoToMetaScene, which both UPGRADE buttons call.
    flow.MetaScene = kUpgradeSceneIndex;
    flow.canvasManager = ui.manager;
    flow.playerManager = player.GetComponent<PlayerManager>();
    flow.coinText = ui.coins;

    // Made after the controller, so that they start after it.
    auto& levelLabel = managers.AddComponent<LevelLabel>();
    levelLabel.labels = ui.levelLabels;
    auto& progress = managers.AddComponent<RoadProgressBar>();
    progress.fill = ui.progressFill;
    // The character has not woken yet, so its own reference to the follower is still empty.
    progress.follower = player.GetComponent<engine::SplineFollower>();
    // Goes on the holder's object, which stays active, while the label and coin it works on lie in
    // the content that is switched off until the result shows.
    auto& winReward = ui.win->gameObject().AddComponent<RewardLabel>();
    winReward.label = ui.winReward;
    winReward.icon = ui.winCoin;
    auto& loseReward = ui.lose->gameObject().AddComponent<RewardLabel>();
    loseReward.label = ui.loseReward;
    loseReward.icon = ui.loseCoin;

    // NEXT and RETRY call the same method, so the button does not decide which level is played;
    // that is left to the flow controller.
    ui.next->onClick.Subscribe(&flow, &GameManager::RestartLevel);
    ui.retry->onClick.Subscribe(&flow, &GameManager::RestartLevel);
    ui.upgradeAfterWin->onClick.Subscribe(&flow, &GameManager::GoToMetaScene);
    ui.upgradeAfterLoss->onClick.Subscribe(&flow, &GameManager::GoToMetaScene);

    PauseMenu& pauseMenu = BuildPausePanel();
    ui.pause->onClick.Subscribe(&pauseMenu, &PauseMenu::Pause);
    GameObject::Create("Sound").AddComponent<Quarrow::Audio::SceneAudio>().tune = Quarrow::Audio::Tune::Run;

    // The fade gets what it has to release when the cover lifts: the screens, the touch reader and
    // the steering, which the character's template leaves disabled.
    auto& fade = ui.fade->gameObject().AddComponent<FadeScreen>();
    fade._canvasManager = ui.manager;
    fade._userInput = touchReader;
    fade._playerController = player.GetComponent<Quarrow::Character::PlayerController>();

    // Without a library the override's level and extra step are ignored and the run plays as
    // usual. This comes last so that `extra` finds the whole scene built and can change what it
    // likes.
    if (playTest.library) {
        flow.loadSpecificLevel = true;
        flow.levelToLoad = playTest.level;
        if (playTest.extra) playTest.extra();
    }
}

// The object is made on the first call and the same one is returned from then on. Fill it in
// before the scene is built. It outlives the scene, so its values also hold for later builds, such
// as a restart, until they are cleared.
RunSceneOverride& PlayTestOverride() {
    static RunSceneOverride playTest;
    return playTest;
}

// Passes the build function without calling it: nothing of the scene exists until it is loaded by
// its index.
void RegisterRunScene() { engine::SceneManager::Register(kRunSceneIndex, "Run", BuildRunScene); }

}
