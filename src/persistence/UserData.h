#pragma once
// All of the player's progress: seven persisted values, made once by the start-up hook and kept
// for the whole process. Read and assign them through Value() / SetValue(); subscribe through
// Changed.
#include "persistence/MetaMuzzleCell.h"
#include "persistence/MetaMuzzleMainCell.h"
#include "persistence/PrefsReactiveData.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Quarrow::User::Data {

class UserData {
public:
    template <class T> using Value = Quarrow::Data::Reactives::PrefsReactiveData<T>;

    /// Makes the seven values, each from its file or its default; writes nothing. A damaged file is
    /// set aside as "<file>.damaged" with an error line, and its value takes the default.
    ///
    /// A file that is there but cannot be read (a folder, a pipe, no permission) counts as
    /// damaged. Loaded values are brought into the range the game can use (a level of -5 is
    /// level 0). When the grid's records are stored the player is not new, whatever the
    /// first-run flag holds, and a lost grid is rebuilt from the stored main row.
    static void Init();
    static bool initialized();

    static Value<int32_t>& CurrentLevel();   // "current-level", default 0: level index to play next
    static Value<int32_t>& TotalPlayed();    // "total-played", default 1: levels won plus one
    static Value<int32_t>& Coins();          // "coins", default 10
    static Value<int32_t>& tutorialStage();  // "tutorial-stage", default 0: 1 once the merge tutorial is done
    static Value<std::shared_ptr<::Quarrow::User::Data::MetaMuzzleMainCell>>& MetaMuzzles();  // "meta"
    static Value<std::shared_ptr<::Quarrow::User::Data::MetaMuzzleCell>>& MetaMuzzleCell();   // "meta-cells"
    static Value<bool>& FirstTime();         // "first", default true: until the first run has seeded the grid
};

/// The seven values as one JSON object on one line, keys as the property names, records as their
/// fields: {"CurrentLevel":0,...,"MetaMuzzles":{"metaMuzzles":[...],"canShoot":[...]},...}.
std::string ProgressJson();

}
