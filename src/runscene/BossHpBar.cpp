/*
 * Shows the boss's remaining hit points as a share of the count StartFight records when the road
 * ends, with Update refreshing the fill until the boss is gone or at zero.
 */
#include "runscene/BossHpBar.h"

#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/render/TextLabel.h"
#include "engine/ui/Graphic.h"
#include "obstacles/BossHolder.h"
#include "runflow/RunFlow.h"

#include <algorithm>

using Quarrow::Managers::RunFlow;

void BossHpBar::OnEnable() {
    subscriptions.Add(RunFlow::OnPlayerEndRoadReached, this, &BossHpBar::StartFight);
}

void BossHpBar::StartFight() {
    boss_ = gameObject().scene().FindObjectOfType<Quarrow::Boss::BossHolder>();
    if (!boss_ || boss_->GetHp() <= 0) return;
    full_ = boss_->GetHp();
    if (boss_->hpText) boss_->hpText->gameObject().SetActive(false);
    if (bar) bar->SetActive(true);
}

float BossHpBar::Share() const {
    if (!boss_ || full_ <= 0) return 0.0f;
    // 30 left of 120 gives 0.25; a count driven below zero still gives 0.
    return std::clamp(float(boss_->GetHp()) / float(full_), 0.0f, 1.0f);
}

void BossHpBar::Update() {
    if (!bar || !bar->activeSelf()) return;
    if (fill) fill->fillAmount = Share();
    if (!boss_ || boss_->GetHp() <= 0) bar->SetActive(false);
}
