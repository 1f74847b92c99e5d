#pragma once
// The gun's fire rate, told in shots a second: what one muzzle of a main-row cell adds (a block
// of value v fires v a second; an empty cell that is switched on fires once a second in the
// run), the whole gun's rate, and the run's label that tells it.
#include "engine/core/Component.h"
#include "engine/core/Ref.h"

#include <cstdint>
#include <string>

namespace engine {
class Text;
}
namespace Quarrow::User::Data {
class MetaMuzzleMainCell;
}

namespace Quarrow::Hud {

/// Shots a second of one main-row muzzle: value v of 2 or more fires v; an empty cell (1) fires
/// once a second while switched on; 0 or less (no cell value at all) twice a second while on.
int MuzzleRate(int32_t value, bool on);
/// The whole gun's shots a second for a stored main row.
int GunRate(const Quarrow::User::Data::MetaMuzzleMainCell& row);
/// "8 shots/s", "+2 shots/s", "-4 shots/s".
std::string ShotsText(int rate, bool signedChange = false);

/// The run's start hint tells the stored gun's rate ("FIRE RATE 8 shots/s"), read as the
/// run starts (after the first run's seeding).
class StoredRateLabel : public engine::Behaviour {
public:
    engine::Ref<engine::Text> label;
    std::string prefix = "FIRE RATE ";

protected:
    void Start() override;
};

}
