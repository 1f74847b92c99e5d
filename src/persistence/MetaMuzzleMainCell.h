#pragma once
// The main row of the merge grid: cell i feeds muzzle i of the gun.
#include "persistence/CodeLibrary.h"

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace Quarrow::User::Data {

class MetaMuzzleMainCell {
public:
    // A new record is the first run's row: blocks of 2, 4 and 2 in the middle cells.
    std::vector<int32_t> metaMuzzles{0, 2, 4, 2, 0};         // block value of main cell i; 1 for an empty cell
    std::vector<bool> canShoot{false, true, true, true, false};  // whether muzzle i fires

    /// The row a player starts the game with (the one place it is written).
    static const MetaMuzzleMainCell& FirstRun() {
        static const MetaMuzzleMainCell row;
        return row;
    }

    static constexpr std::string_view serialName = "Quarrow.User.Data.MetaMuzzleMainCell";
    static constexpr std::string_view serialLibrary = kCodeLibrary;
    template <class Self, class Visitor> static void SerialMembers(Self& self, Visitor& v) {
        v.Field("metaMuzzles", self.metaMuzzles);
        v.Field("canShoot", self.canShoot);
    }
};

using MetaMuzzleMainCellPtr = std::shared_ptr<MetaMuzzleMainCell>;

}
