/*
 * Adds up a stored row's fire rate muzzle by muzzle and writes it into a label once, at Start.
 */
#include "hud/GunRate.h"

#include "engine/ui/Graphic.h"
#include "hud/ShortCount.h"
#include "persistence/MetaMuzzleMainCell.h"
#include "persistence/UserData.h"

namespace Quarrow::Hud {

int MuzzleRate(int32_t value, bool on) {
    if (value >= 2) return value;
    if (!on) return 0;
    return value == 1 ? 1 : 2;
}

int GunRate(const Quarrow::User::Data::MetaMuzzleMainCell& row) {
    int rate = 0;
    // A muzzle with no canShoot entry counts as off. Values 4, 1, 1 with switches on, on and none
    // give 4 + 1 + 0 = 5.
    for (size_t i = 0; i < row.metaMuzzles.size(); ++i)
        rate += MuzzleRate(row.metaMuzzles[i], i < row.canShoot.size() && row.canShoot[i]);
    return rate;
}

std::string ShotsText(int rate, bool signedChange) {
    // Widened before negating, since the lowest int has no positive counterpart.
    std::string number = ShortCount(rate < 0 ? -int64_t(rate) : int64_t(rate));
    if (signedChange) number = (rate < 0 ? "-" : "+") + number;
    else if (rate < 0) number = "-" + number;
    return number + " shots/s";
}

void StoredRateLabel::Start() {
    using Quarrow::User::Data::UserData;
    const int rate = UserData::initialized() && UserData::MetaMuzzles().Value() ? GunRate(*UserData::MetaMuzzles().Value()) : 0;
    if (label) label->text = prefix + ShotsText(rate);
}

}
