/*
 * Keeps a fire-rate text in step with the grid and flashes each change. Update sums the live cells
 * every frame through Rate and touches the texts only when the sum differs from shown_. The stored
 * row is summed separately, by GunRate, for the label that is set once at Start.
 */
#include "hud/GunReadout.h"

#include "engine/core/GameObject.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/UiTweens.h"
#include "hud/ShortCount.h"
#include "persistence/MetaMuzzleMainCell.h"
#include "persistence/UserData.h"
#include "upgrade/CellHolder.h"
#include "upgrade/GridManager.h"
#include "upgrade/MainCellHolder.h"

namespace Quarrow::Hud {

int MuzzleRate(int32_t value, bool on) {
    // Tested before the switch, so a value of 2 or more counts even when the muzzle is off.
    if (value >= 2) return value;
    if (!on) return 0;
    return value == 1 ? 1 : 2;
}

int GunRate(const Quarrow::User::Data::MetaMuzzleMainCell& row) {
    int rate = 0;
    for (size_t i = 0; i < row.metaMuzzles.size(); ++i)
        rate += MuzzleRate(row.metaMuzzles[i], i < row.canShoot.size() && row.canShoot[i]);
    return rate;
}

std::string ShotsText(int rate, bool signedChange) {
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

int GunReadout::Rate() const {
    if (!grid) return 0;
    int rate = 0;
    for (const auto& cell : grid->GetMainCells()) {
        if (!cell) continue;
        // Cells without a MainCellHolder add nothing.
        if (auto* main = cell->GetComponent<MainCellHolder>()) rate += MuzzleRate(main->MyValue(), main->canShoot);
    }
    return rate;
}

void GunReadout::Update() {
    const int rate = Rate();
    if (rate == shown_) return;
    // A negative shown_ stands for no earlier rate to compare with, so no change is told. Going
    // from 8 to 6 shows "-2 shots/s".
    if (shown_ >= 0 && changeText) {
        changeText->text = ShotsText(rate - shown_, true);
        changeText->color = rate > shown_ ? engine::Color::Hex(0x35C46A) : engine::Color::Hex(0xF0544F);
        changeText->color.a = 1.0f;
        // A fade still running from the last change would go on dimming the new text.
        fade_.Kill();
        fade_ = engine::DOFade(*changeText, 0.0f, 0.4f).SetDelay(changeSeconds).SetTarget(*changeText);
    }
    // Set only now, as the difference and the colour above need the old rate.
    shown_ = rate;
    if (rateText) rateText->text = ShotsText(rate);
}

}
