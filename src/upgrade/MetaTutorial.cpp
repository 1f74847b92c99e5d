/*
 * Loops a hand animation as a coroutine while the stored tutorial stage is below 1, and otherwise
 * hides the hand at once. Stopping it hides the hand, ends the coroutine and stores stage 1, so
 * later visits take the hiding branch.
 */
#include "upgrade/MetaTutorial.h"

#include "persistence/UserData.h"

#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/tween/Tween.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/UiTweens.h"

namespace Quarrow::MetaUpgrade {

using User::Data::UserData;

void MetaTutorial::Awake() {
    hand = GetComponentInChildren<engine::Image>();
    if (!hand) return;
    if (UserData::tutorialStage().Value() < 1)
        StartRoutine(TutorialAnimation());
    else
        hand->gameObject().SetActive(false);
}

void MetaTutorial::StopTutorial() {
    if (hand) hand->gameObject().SetActive(false);
    StopAllRoutines();
    CompleteTutorial();
}

void MetaTutorial::CompleteTutorial() { UserData::tutorialStage().SetValue(1); }

engine::Routine MetaTutorial::TutorialAnimation() {
    while (hand) {
        engine::Transform& t = hand->transform();
        // Each cycle ends at x = 150 and scale 0.9, so both are put back while the hand is still
        // transparent from the last fade.
        t.SetLocalPosition(kStartPosition);
        t.SetLocalScale(engine::vec3(1.0f));
        co_await engine::Until(engine::DOColor(*hand, engine::Color(1, 1, 1, 1), kFadeSeconds));
        // The image may be destroyed during a wait, and t belongs to it, so the hand is checked
        // before each further step.
        if (!hand) break;
        co_await engine::Until(engine::DOScale(t, engine::vec3(kPressedScale), kPressSeconds));
        if (!hand) break;
        co_await engine::Until(engine::DOLocalMoveX(t, kEndX, kSlideSeconds));
        if (!hand) break;
        co_await engine::Until(engine::DOColor(*hand, engine::Color(0, 0, 0, 0), kFadeSeconds));
    }
}

}
