#pragma once
// A whole player for the balance lab, through the same touches a person makes: the built-in
// bot plays each run; when a run has ended it taps the result panel's upgrade button; in the
// upgrade scene it carries out the upgrade policy's choices (taps on BUY, drags on the grid)
// and finally taps PLAY, which takes it back to the next run.
#include "bot/Bot.h"
#include "balance/UpgradePolicy.h"
#include "engine/core/Math.h"
#include "engine/core/Ref.h"
#include "engine/input/Input.h"

#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

class MetaUpgradeManager;
namespace engine {
class Button;
}
namespace Quarrow::MetaUpgrade {
class GridManager;
}
namespace Quarrow::Managers {
class GameManager;
}

namespace Quarrow::Balance {

class SimulatedPlayer {
public:
    static constexpr int kSettleFrames = 40;      // frames the upgrade scene gets before the first touch
    static constexpr int kDragFrames = 8;         // frames a drag takes from cell to cell
    static constexpr int kMaxFailedMoves = 3;     // moves that change nothing before the player gives up and plays
    static constexpr int kMaxMovesPerVisit = 200;

    /// A player of this skill; `seed` feeds its own draws (aim errors, finger lifts).
    explicit SimulatedPlayer(const App::SkillProfile& profile = {}, uint64_t seed = 0);

    /// Appends the finger's events for `frame`: the live input of a headless session.
    void Poll(uint64_t frame, std::vector<engine::InputEvent>& out);

    /// Plays the upgrade scene as if a block cost `price` coins (0: the scene's own price): the
    /// lab's way to try a price before a designer sets it.
    void SetUpgradePrice(int32_t price) { priceOverride_ = price; }

    /// Upgrade visits made so far, and the moves made in them.
    int visits() const { return visits_; }
    int moves() const { return moves_; }

private:
    struct Step {
        int wait = 0;                              // frames to wait before the event
        std::optional<engine::InputEvent> event;
    };

    void PollRunScene(std::vector<engine::InputEvent>& out);
    void PollUpgradeScene(MetaUpgradeManager& screen, std::vector<engine::InputEvent>& out);
    void Tap(engine::vec2 at);
    void Drag(engine::vec2 from, engine::vec2 to);
    bool PlayScript(std::vector<engine::InputEvent>& out);   // true while a gesture is running

    static GridView ReadGrid(Quarrow::MetaUpgrade::GridManager& grid);
    static engine::vec2 CentreOf(const engine::Button& button);

    App::Bot bot_;
    std::deque<Step> script_;
    engine::Ref<MetaUpgradeManager> visit_;   // the upgrade screen being visited
    int settle_ = 0;
    int visits_ = 0;
    int moves_ = 0;
    int movesThisVisit_ = 0;
    int failedMoves_ = 0;
    bool played_ = false;
    engine::Ref<Quarrow::Managers::GameManager> resultOf_;   // the run whose result panel was tapped
    std::optional<GridView> before_;     // the grid before the running move
    int32_t coinsBefore_ = 0;
    int32_t priceOverride_ = 0;
};

}
