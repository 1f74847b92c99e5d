/*
 * Polls the main row's summed rate every frame and rewrites the labels only when the sum differs
 * from the last one shown.
 */
#include "upgrade/GunReadout.h"

#include "engine/core/GameObject.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/UiTweens.h"
#include "hud/GunRate.h"
#include "upgrade/CellHolder.h"
#include "upgrade/GridManager.h"
#include "upgrade/MainCellHolder.h"

namespace Quarrow::MetaUpgrade {

using Quarrow::Hud::MuzzleRate;
using Quarrow::Hud::ShotsText;

int GunReadout::Rate() const {
    if (!grid) return 0;
    int rate = 0;
    for (const auto& cell : grid->GetMainCells()) {
        if (!cell) continue;
        if (auto* main = cell->GetComponent<MainCellHolder>()) rate += MuzzleRate(main->MyValue(), main->canShoot);
    }
    return rate;
}

void GunReadout::Update() {
    const int rate = Rate();
    if (rate == shown_) return;
    // shown_ starts at -1, so the first reading fills rateText without announcing a change.
    if (shown_ >= 0 && changeText) {
        changeText->text = ShotsText(rate - shown_, true);
        changeText->color = rate > shown_ ? engine::Color::Hex(0x35C46A) : engine::Color::Hex(0xF0544F);
        changeText->color.a = 1.0f;
        // A new change can arrive while the last one is still waiting or fading; the old tween
        // would go on lowering the new text's alpha.
        fade_.Kill();
        fade_ = engine::DOFade(*changeText, 0.0f, 0.4f).SetDelay(changeSeconds).SetTarget(*changeText);
    }
    shown_ = rate;
    if (rateText) rateText->text = ShotsText(rate);
}

}
