/*
 * Drives the run's labels and progress bar from the stored level and coins and the road follower's
 * position, with the reward count handed to a tween.
 */
#include "runscene/RunLabels.h"

#include "engine/core/GameObject.h"
#include "engine/core/Math.h"
#include "engine/core/Transform.h"
#include "engine/path/SplineFollower.h"
#include "hud/ShortCount.h"
#include "persistence/UserData.h"

using Quarrow::User::Data::UserData;

void LevelLabel::Start() {
    const std::string text = prefix + std::to_string(UserData::CurrentLevel().Value() + 1);
    for (const auto& label : labels)
        if (label) label->text = text;
}

// A difference from the balance noted in Start: 120 coins then and 170 now give 50.
int RewardLabel::Earned() const { return UserData::Coins().Value() - startCoins_; }

void RewardLabel::Start() { startCoins_ = UserData::Coins().Value(); }

void RewardLabel::Update() {
    // The flag lets the count start once, on the first frame the label is active in the hierarchy.
    if (counted_ || !label || !label->gameObject().activeInHierarchy()) return;
    counted_ = true;
    shown_ = 0.0f;
    label->text = "+0";
    engine::Ref<RewardLabel> self(this);
    // The target is fixed here, so coins added later do not change the number counted to.
    const float target = float(Earned());
    count_ = engine::DOTween::To<float>([self] { return self ? self->shown_ : 0.0f; },
                                        [self](float v) {
                                            // The tween may still step after this component or its
                                            // label is gone.
                                            if (!self || !self->label) return;
                                            self->shown_ = v;
                                            self->label->text = "+" + Quarrow::Hud::ShortCount(engine::math::RoundToInt(v));
                                        },
                                        target, countDuration)
                 .SetTarget(*this);
    if (icon) {
        icon->SetLocalScale(engine::vec3(0.6f));
        engine::DOScale(*icon, 1.0f, 0.45f).SetEase(engine::Ease::OutBack).SetTarget(*icon);
    }
}

void RoadProgressBar::Update() {
    if (fill && follower) fill->fillAmount = float(follower->GetPercent());
}
