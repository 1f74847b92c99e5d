/*
 * Blackens the screen at the start, fades the cover out, then lets the player in. Both paths end
 * in FadeEnded: directly when there is no image, otherwise when the colour tween completes.
 */
#include "runscene/FadeScreen.h"

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/tween/Tween.h"
#include "engine/ui/UiTweens.h"
#include "player/PlayerController.h"
#include "player/UserInput.h"
#include "runscene/CanvasManager.h"

void FadeScreen::Start() {
    _image = GetComponent<engine::Image>();
    if (_image) _image->color = engine::Color(0.0f, 0.0f, 0.0f, 1.0f);
    StartRoutine(Fade());
}

engine::Routine FadeScreen::Fade() {
    if (!_image) {
        // Nothing to fade: the scene must still become playable.
        engine::Log::Warning("[FadeScreen] no Image on \"" + gameObject().name + "\"; the scene starts without a fade");
        FadeEnded();
        co_return;
    }
    // The callback holds a reference that turns to none with the screen, so a tween that outlasts
    // it does nothing.
    engine::Ref<FadeScreen> self(this);
    engine::DOColor(*_image, engine::Color(0.0f, 0.0f, 0.0f, 0.0f), kFadeDuration)
        .SetEase(engine::Ease::Linear)
        .OnComplete([self] {
            if (self) self->FadeEnded();
        });
    // The routine does not wait for the fade; the tween runs on by itself.
    co_return;
}

void FadeScreen::FadeEnded() {
    if (_canvasManager) _canvasManager->ShowScreen(ScreenType::start, 0.0f);
    if (_playerController) _playerController->SetEnabled(true);
    if (_userInput) _userInput->gameObject().SetActive(true);
    // Comes last because it removes the object this component sits on.
    engine::Object::Destroy(&gameObject());
}
