/*
 * Carries a road block from placement to breaking. Init copies the record and places the block,
 * and ReciveDamage then lowers the hit points, redraws the number and starts the flash and the
 * punch. At 0 it hands over to Break, which ends the punch, plays the break and pays the coins.
 * The flag broken_ keeps that payment to one and stops contacts from counting afterwards, while
 * the two tween handles tell whether an effect is still running.
 */
#include "obstacles/BlockHolder.h"

#include "hud/CoinPopup.h"
#include "audio/GameSounds.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Math.h"
#include "engine/core/Scene.h"
#include "engine/core/Transform.h"
#include "engine/fx/ParticleEffect.h"
#include "engine/path/SplinePositioner.h"
#include "engine/physics/Collider.h"
#include "engine/render/MaterialTweens.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/TextLabel.h"
#include "obstacles/CoinHolder.h"
#include "obstacles/DemolitionController.h"
#include "obstacles/EnemyHolder.h"
#include "persistence/ProgressLimits.h"
#include "persistence/UserData.h"
#include "player/PlayerMain.h"
#include "runflow/RunFlow.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace Quarrow::Obstacle {

using Quarrow::Character::PlayerMain;
using Quarrow::Managers::RunFlow;

namespace {
constexpr const char* kEmissionKeyword = "_EMISSION";
constexpr const char* kEmissionColor = "_EmissionColor";
}

void BlockHolder::Awake() { LookUp(); }

// Replaces all five references, so values set on them earlier do not survive. myParticle is not
// among them and has to be assigned separately; without it a block breaks with no effect.
void BlockHolder::LookUp() {
    splinePositioner = GetComponent<engine::SplinePositioner>();
    myRenderer = GetComponentInChildren<engine::MeshRenderer>(true);
    demolition = GetComponentInChildren<Quarrow::Controllers::DemolitionController>(true);
    coin = GetComponentInChildren<CoinHolder>(true);
    hpText = GetComponentInChildren<engine::TextLabel>(true);
}

engine::SplinePositioner* BlockHolder::GetSplinePositioner() {
    LookUp();
    return splinePositioner.get();
}

void BlockHolder::Init(const Quarrow::Data::BlockData& block, engine::SplineComputer& path) {
    // Init may run before Awake, so the references are fetched here if they are still empty.
    if (!splinePositioner) LookUp();
    if (!splinePositioner)
        throw std::logic_error("BlockHolder::Init: the block \"" + gameObject().name +
                               "\" has no SplinePositioner on its object; add one to the block template");
    // Hits lower the hp of this copy, never that of the record passed in.
    myBlock = Quarrow::Data::BlockData(block.offset, block.distanceInPercent, block.hp, block.coinsAmount);
    splinePositioner->SetSpline(&path);
    splinePositioner->SetPercent(myBlock.distanceInPercent);
    splinePositioner->SetOffset(myBlock.offset);
    ShowHp();
}

void BlockHolder::RecalculateMyHp(float modifier) {
    // Works on the current hit points, so two calls compound: 100 scaled twice by 1.5 ends at 225.
    // A half goes to the even number: 5 by 0.5 is 2.5 and gives 2.
    myBlock.hp = engine::math::RoundToInt(float(myBlock.hp) * modifier);
    ShowHp();
}

void BlockHolder::ShowHp() {
    if (hpText) hpText->SetText(std::to_string(myBlock.hp));
}

void BlockHolder::ReciveDamage(int damage) {
    // The clamp matters for breaking, which tests for exactly 0: 30 hit points less 70 damage must
    // give 0, not -40.
    myBlock.hp = std::max(0, myBlock.hp - damage);
    ShowHp();
    // A flash runs to its end; hits during it only change the number.
    if (!tween.IsActive()) StartFlash();
    // The breaking hit starts no punch, since Break puts the body back to its own size.
    if (!punch_.IsActive() && myBlock.hp > 0) StartPunch();
    // A broken block stays broken: hits that arrive in the same step as the breaking one pay
    // nothing more.
    if (myBlock.hp == 0 && !broken_) Break();
    else if (!broken_)
        Quarrow::Audio::Sounds::Play(Quarrow::Audio::Sfx::Hit, 0.6f, 1.0f,
                                     Quarrow::Audio::Sounds::PanAt(transform().position().x));
}

void BlockHolder::StartPunch() {
    if (!myRenderer) return;
    engine::Transform& body = myRenderer->transform();
    // Measured once, before the first punch, so later punches cannot build on a swollen size.
    if (!punchRest_) punchRest_ = body.localScale();
    const engine::vec3 rest = *punchRest_;
    body.SetLocalScale(rest);
    // With the present constants the body grows to 1.12 of its size in 0.042 s and settles back in
    // 0.078 s.
    auto sequence = engine::DOTween::MakeSequence();
    sequence.Append(engine::DOScale(body, rest * (1.0f + kPunchAmount), 0.35f * kPunchTime).SetEase(engine::Ease::OutQuad))
        .Append(engine::DOScale(body, rest, 0.65f * kPunchTime).SetEase(engine::Ease::InOutQuad));
    punch_ = sequence.tween();
    punch_.SetTarget(body);
}

void BlockHolder::StartFlash() {
    if (!myRenderer) return;
    engine::Material& material = myRenderer->material();
    material.EnableKeyword(kEmissionKeyword);
    // Read only while no flash runs, so this is the resting colour; read during a flash, it would
    // leave the block partly lit for good.
    const engine::Color basic = material.GetColor(kEmissionColor);
    const EmmisionAnimationSettings& settings = _emmisionAnimationSettings;
    const float half = settings.duration * 0.5f;
    engine::Ref<BlockHolder> self(this);
    tween = engine::DOColor(*myRenderer, settings.emmisionEndColor, kEmissionColor, half).SetEase(settings.curve);
    // The way back is stored in the same handle, so the flash still counts as active in its second
    // half. The callback holds the block by a Ref and does nothing once the block or its renderer
    // is gone.
    tween.OnComplete([self, basic, half] {
        if (!self || !self->myRenderer) return;
        BlockHolder& block = *self;
        block.tween = engine::DOColor(*block.myRenderer, basic, kEmissionColor, half)
                          .SetEase(block._emmisionAnimationSettings.curve)
                          .OnComplete([self] {
                              if (self) self->tween = engine::Tween();
                          });
    });
}

void BlockHolder::Break() {
    // Set before anything else, so that a hit or contact caused by the steps below finds the block
    // already broken.
    broken_ = true;
    // It breaks at its own size, not half-way through a punch.
    punch_.Kill();
    // Must follow the Kill, or the running punch would overwrite the restored size.
    if (myRenderer && punchRest_) myRenderer->transform().SetLocalScale(*punchRest_);
    Quarrow::Audio::Sounds::PlayBreak(Quarrow::Audio::Sounds::PanAt(transform().position().x));
    if (demolition) demolition->Demolish();
    if (coin) {
        auto* player = gameObject().scene().FindObjectOfType<PlayerMain>();
        coin->MoveToPlayer(player ? &player->transform() : nullptr);
    }
    if (myParticle) myParticle->gameObject().SetActive(true);
    // Nothing meets a broken block again: no bullet, no explosion, no character.
    if (auto* collider = GetComponent<engine::Collider>()) {
        collider->SetEnabled(false);
        engine::Object::Destroy(collider);
    }
    // A block always pays at least one coin, and it pays as it breaks.
    const int pay = std::max(1, myBlock.coinsAmount);
    // Without a loaded record the block still breaks; only the payment and its popup are skipped,
    // and the loss is logged.
    if (Quarrow::User::Data::UserData::initialized()) {
        auto& coins = Quarrow::User::Data::UserData::Coins();
        coins.SetValue(Quarrow::User::Data::SaturatingAdd(coins.Value(), pay));
        Quarrow::Hud::CoinPopup::Spawn(transform().position(), pay);
    } else {
        engine::Log::Error("[BlockHolder] the progress record is not loaded; " + std::to_string(pay) +
                           " coins of a broken block were not paid");
    }
}

void BlockHolder::OnTriggerEnter(engine::Collider& other) {
    if (broken_) return;
    engine::GameObject& entering = other.gameObject();
    if (entering.GetComponent<PlayerMain>() && RunFlow::active) RunFlow::active->Lose();
    if (auto* enemy = entering.GetComponent<Quarrow::Enemy::EnemyHolder>(); enemy && enemy->canBeKilled)
        enemy->ReciveDamage(kEnemyDamage);
}

// Removes the object directly, with no payment and no break effects.
void BlockHolder::Destroy() { engine::Object::Destroy(&gameObject()); }

}
