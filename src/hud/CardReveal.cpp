/*
 * Plays a card's entrance each time its object is enabled. OnEnable puts the card into its hidden
 * state and starts Reveal, which waits, starts the tweens and the confetti, waits again and then
 * lets the card take taps. The confetti comes from a small number generator whose state carries
 * over between shows.
 */
#include "hud/CardReveal.h"

#include "engine/core/Color.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/tween/Tween.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Ui.h"
#include "engine/ui/UiTweens.h"

namespace Quarrow::Hud {

namespace {
constexpr engine::Color kConfetti[] = {engine::Color::Hex(0xFFC83D), engine::Color::Hex(0xF0544F),
                                       engine::Color::Hex(0x35C46A), engine::Color::Hex(0x2F80ED),
                                       engine::Color::Hex(0x7A5CFA), engine::Color::Hex(0xFFFFFF)};
}

// The hidden state is set before the routine starts, because with a `beat` of 0 Reveal has no
// first wait.
void CardReveal::OnEnable() {
    revealed_ = false;
    if (card) card->SetLocalScale(engine::vec3(0.5f));
    if (group) {
        group->alpha = 0.0f;
        group->interactable = false;
    }
    StartRoutine(Reveal());
}

engine::Routine CardReveal::Reveal() {
    if (beat > 0.0f) co_await engine::WaitRealtime(beat);
    if (group) engine::DOFade(*group, 1.0f, 0.25f).SetUpdate(true).SetTarget(gameObject());
    if (card) engine::DOScale(*card, 1.0f, grow).SetEase(engine::Ease::OutBack).SetUpdate(true).SetTarget(gameObject());
    if (confettiArea) ThrowConfetti();
    // Lasts as long as the scale tween. The fade takes a fixed 0.25 s, so with a `grow` shorter
    // than that the buttons wake before the fade ends.
    co_await engine::WaitRealtime(grow);
    if (group) group->interactable = true;
    revealed_ = true;
}

float CardReveal::Uniform(float from, float to) {
    noise_ ^= noise_ << 13;
    noise_ ^= noise_ >> 17;
    noise_ ^= noise_ << 5;
    return from + (to - from) * float(noise_ >> 8) / float(1u << 24);
}

void CardReveal::ThrowConfetti() {
    const engine::vec2 size(1080.0f, 1920.0f);   // the canvas's reference size
    // Pieces are not destroyed when they land, so those of the last show are removed here before
    // new ones are made.
    for (auto& piece : confetti_)
        if (piece) engine::Object::Destroy(&piece->gameObject());
    confetti_.clear();
    for (int i = 0; i < confettiPieces; ++i) {
        engine::Image& piece = engine::ui::CreateImage("Confetti", confettiArea->transform(),
                                                       kConfetti[size_t(i) % std::size(kConfetti)]);
        piece.raycastTarget = false;
        piece.cornerRadius = 4.0f;
        engine::RectTransform& r = *piece.gameObject().GetComponent<engine::RectTransform>();
        r.Place(engine::vec2(0.5f, 1.0f), engine::vec2(Uniform(-0.5f, 0.5f) * size.x, Uniform(0.0f, 0.25f) * size.y),
                engine::vec2(Uniform(18.0f, 30.0f), Uniform(28.0f, 44.0f)));
        const float fall = Uniform(1.6f, 2.6f);
        const engine::vec3 from = r.transform().localPosition();
        // Pieces start up to 480 units high (0.25 * 1920) and move down 2496, so even the highest
        // ends at -2016, beyond the canvas height of 1920.
        engine::DOLocalMove(r.transform(), from + engine::vec3(Uniform(-160.0f, 160.0f), -size.y * 1.3f, 0.0f), fall)
            .SetEase(engine::Ease::InQuad)
            .SetUpdate(true)
            .SetTarget(r.transform());
        confetti_.emplace_back(piece);
    }
}

}
