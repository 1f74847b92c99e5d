/*
 * Plays the game through queued finger events and picks a new gesture only when the last one has
 * drained. Each poll first serves the script; with that empty, a live GameManager gives the poll
 * to the bot and then checks whether an ended run can be left, and otherwise the upgrade screen is
 * looked for. There the grid and coins are read afresh, the policy picks one move, and the move
 * becomes script steps. The next decision compares the state before and after that move.
 */
#include "balance/SimulatedPlayer.h"

#include "engine/core/Camera.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/ui/Button.h"
#include "engine/ui/Graphic.h"
#include "persistence/UserData.h"
#include "runscene/GameManager.h"
#include "runscene/ScreenHolder.h"
#include "scenes/RunScene.h"
#include "upgrade/CellHolder.h"
#include "upgrade/CellObjectHolder.h"
#include "upgrade/GridManager.h"
#include "upgrade/MetaUpgradeManager.h"

#include <algorithm>

namespace Quarrow::Balance {

using engine::InputEvent;
using engine::vec2;
using Quarrow::Managers::GameManager;
using Quarrow::MetaUpgrade::CellHolder;
using Quarrow::MetaUpgrade::GridManager;
using Quarrow::User::Data::UserData;

namespace {

constexpr int kFinger = 0;

// With `inShownResult`, only buttons under a shown win or lose screen count, so a namesake
// elsewhere in the scene is not tapped. A button must be interactable and have a graphic, since
// CentreOf reads the graphic's rectangle without a check of its own.
engine::Button* FindButton(engine::Scene& scene, const char* name, bool inShownResult) {
    if (inShownResult) {
        for (ScreenHolder* holder : scene.FindObjectsOfType<ScreenHolder>()) {
            if ((holder->myScreen != ScreenType::win && holder->myScreen != ScreenType::lose) || !holder->isShown()) continue;
            for (engine::Button* button : holder->GetComponentsInChildren<engine::Button>())
                if (button->gameObject().name == name && button->IsInteractable() && button->graphic()) return button;
        }
        return nullptr;
    }
    for (engine::Button* button : scene.FindObjectsOfType<engine::Button>())
        if (button->gameObject().name == name && button->IsInteractable() && button->graphic()) return button;
    return nullptr;
}

}

SimulatedPlayer::SimulatedPlayer(const App::SkillProfile& profile, uint64_t seed) {
    bot_.profile = profile;
    bot_.noiseSeed = seed;
    // The bot plays the runs; this player chooses what comes after them.
    bot_.goOn = [] { return false; };
}

void SimulatedPlayer::Poll(uint64_t frame, std::vector<InputEvent>& out) {
    if (PlayScript(out)) return;
    engine::Scene& scene = engine::Engine::Current().activeScene();
    if (GameManager::instance) {
        bot_.Poll(frame, out);
        PollRunScene(out);
        return;
    }
    if (auto* screen = scene.FindObjectOfType<MetaUpgradeManager>()) PollUpgradeScene(*screen, out);
}

void SimulatedPlayer::PollRunScene(std::vector<InputEvent>&) {
    GameManager& flow = *GameManager::instance;
    engine::Scene& scene = flow.gameObject().scene();
    // Waits until the bot's finger is up, so the tap does not begin in the middle of a touch.
    // `resultOf_` limits this to one tap a run and is set only once the button was found, so a
    // panel still to come is looked for again.
    if (!flow.gameEnded() || bot_.fingerDown() || resultOf_.get() == &flow) return;
    if (engine::Button* upgrade = FindButton(scene, Quarrow::Scenes::kUpgradeButtonName, true)) {
        Tap(CentreOf(*upgrade));
        resultOf_ = flow;
    }
}

void SimulatedPlayer::PollUpgradeScene(MetaUpgradeManager& screen, std::vector<InputEvent>& out) {
    engine::Scene& scene = screen.gameObject().scene();
    if (visit_.get() != &screen) {
        visit_ = screen;
        settle_ = kSettleFrames;
        movesThisVisit_ = 0;
        failedMoves_ = 0;
        played_ = false;
        before_.reset();
        ++visits_;
        if (priceOverride_ > 0) screen.upgradePrice = priceOverride_;
    }
    if (played_ || !screen.gridManager) return;
    if (settle_ > 0) {
        --settle_;
        return;
    }
    GridManager& grid = *screen.gridManager;
    const GridView now = ReadGrid(grid);
    const int32_t coins = UserData::Coins().Value();
    // A move that changed neither the grid nor the coins did not take (a missed drop): after a
    // few of those the player stops fiddling and plays.
    if (before_) {
        if (now.values == before_->values && coins == coinsBefore_) ++failedMoves_;
        before_.reset();
    }

    UpgradeMove move = UpgradePolicy::Next(now, coins, screen.upgradePrice);
    // Either limit turns the policy's choice into Play, so a visit ends even when drops keep
    // missing. Failed moves add up over the visit; a move that takes does not set the count back.
    if (failedMoves_ >= kMaxFailedMoves || movesThisVisit_ >= kMaxMovesPerVisit) move = {UpgradeMove::Kind::Play};
    switch (move.kind) {
    case UpgradeMove::Kind::Buy:
        // A Buy button not found queues nothing, yet the move is still counted below; the next
        // poll then finds grid and coins unchanged and books it as failed.
        if (engine::Button* buy = FindButton(scene, "Buy", false)) Tap(CentreOf(*buy));
        break;
    case UpgradeMove::Kind::Drag: {
        engine::Camera* camera = grid.mainCamera.get();
        if (!camera) return;
        auto screenOf = [&](int cell) { return vec2(camera->WorldToScreenPoint(grid.allCells[size_t(cell)]->SpawnPoint())); };
        Drag(screenOf(move.from), screenOf(move.to));
        break;
    }
    case UpgradeMove::Kind::Play:
        if (engine::Button* play = FindButton(scene, "Play", false)) Tap(CentreOf(*play));
        played_ = true;
        return;
    }
    before_ = now;
    coinsBefore_ = coins;
    ++movesThisVisit_;
    ++moves_;
    PlayScript(out);
}

// A wait of n lets n polls pass before the step runs. With the press at poll 0, the lift comes at
// poll 3 and the eventless last step leaves at poll 8, so the next decision falls at poll 9.
void SimulatedPlayer::Tap(vec2 at) {
    script_.push_back({0, InputEvent::Down(kFinger, at)});
    script_.push_back({2, InputEvent::Up(kFinger, at)});
    script_.push_back({4, std::nullopt});
}

void SimulatedPlayer::Drag(vec2 from, vec2 to) {
    // Press, hold until the grid has picked the block up, slide across, hold over the target
    // cell so the grid sees the finger there, lift, and let the block settle.
    script_.push_back({0, InputEvent::Down(kFinger, from)});
    // The first move waits 3 polls and goes an eighth of the way; the others each follow after one
    // idle poll, and the eighth reaches the target.
    for (int i = 1; i <= kDragFrames; ++i)
        script_.push_back({i == 1 ? 3 : 1, InputEvent::Move(kFinger, from + (to - from) * (float(i) / float(kDragFrames)))});
    script_.push_back({3, InputEvent::Up(kFinger, to)});
    script_.push_back({6, std::nullopt});
}

bool SimulatedPlayer::PlayScript(std::vector<InputEvent>& out) {
    if (script_.empty()) return false;
    Step& step = script_.front();
    if (step.wait > 0) {
        --step.wait;
        return true;
    }
    if (step.event) out.push_back(*step.event);
    script_.pop_front();
    return true;
}

GridView SimulatedPlayer::ReadGrid(GridManager& grid) {
    GridView view;
    for (size_t i = 0; i < grid.allCells.size() && i < size_t(GridView::kCells); ++i) {
        CellHolder* cell = grid.allCells[i].get();
        CellObjectHolder* block = cell ? cell->MyObject() : nullptr;
        view.values[i] = block ? block->Value() : 0;
    }
    const auto mains = grid.GetMainCells();
    for (size_t m = 0; m < mains.size() && m < size_t(GridView::kMainCells); ++m) {
        // The policy answers in cell indices, which the drag uses on `allCells`, so the main cells
        // are stored by their place in that list.
        auto it = std::find_if(grid.allCells.begin(), grid.allCells.end(), [&](const auto& c) { return c.get() == mains[m].get(); });
        view.mainCells[m] = int(it - grid.allCells.begin());
    }
    return view;
}

vec2 SimulatedPlayer::CentreOf(const engine::Button& button) {
    const engine::Rect r = button.graphic()->screenRect();
    return vec2(r.x + r.width * 0.5f, r.y + r.height * 0.5f);
}

}
