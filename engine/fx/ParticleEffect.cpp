#include "engine/fx/ParticleEffect.h"

namespace engine {

float MinMaxFloat::Pick() const { return min; }
Color Gradient::Evaluate(float) const { return Color::White(); }
ParticleEffect::~ParticleEffect() = default;
void ParticleEffect::Play(bool) {}
void ParticleEffect::Stop(bool, ParticleSystemStopBehavior) {}
void ParticleEffect::Clear(bool) {}
void ParticleEffect::Emit(int) {}
bool ParticleEffect::isEmitting() const { return false; }
bool ParticleEffect::isAlive(bool) const { return false; }
mat4 ParticleEffect::simulationToWorld() const { return mat4(1.0f); }
void ParticleEffect::Simulate(float) {}
void ParticleEffect::OnEnable() {}
void ParticleEffect::OnDisable() {}
void ParticleEffect::OnDestroy() {}
void PlayAll(GameObject&) {}
void EffectsService::OnUpdate(float) {}
void EffectsService::Register(ParticleEffect&) {}
void EffectsService::Unregister(ParticleEffect&) {}
size_t EffectsService::count() const { return 0; }

}
