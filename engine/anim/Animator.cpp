#include "engine/anim/Animator.h"

namespace engine {

Animator::Animator(std::shared_ptr<const AnimatorController> controller) : controller_(std::move(controller)) {}
Animator::~Animator() = default;
void Animator::SetController(std::shared_ptr<const AnimatorController> controller) { controller_ = std::move(controller); }
int Animator::StringToHash(std::string_view) { return 0; }
void Animator::SetTrigger(std::string_view) {}
void Animator::SetTrigger(int) {}
void Animator::ResetTrigger(std::string_view) {}
void Animator::ResetTrigger(int) {}
void Animator::SetBool(std::string_view, bool) {}
void Animator::SetBool(int, bool) {}
bool Animator::GetBool(std::string_view) const { return false; }
bool Animator::GetBool(int) const { return false; }
void Animator::SetInteger(std::string_view, int) {}
void Animator::SetInteger(int, int) {}
int Animator::GetInteger(std::string_view) const { return 0; }
int Animator::GetInteger(int) const { return 0; }
void Animator::SetFloat(std::string_view, float) {}
void Animator::SetFloat(int, float) {}
float Animator::GetFloat(std::string_view) const { return 0; }
float Animator::GetFloat(int) const { return 0; }
bool Animator::GetTriggerState(std::string_view) const { return false; }
AnimatorStateInfo Animator::GetCurrentAnimatorStateInfo(int) const { return {}; }
void Animator::Play(std::string_view, int, float) {}
bool Animator::HasState(int, int) const { return false; }
void Animator::Advance(float) {}
void Animator::Awake() {}
void Animator::OnEnable() {}
void Animator::OnDisable() {}
void Animator::OnDestroy() {}
bool AnimatorStateInfo::IsName(std::string_view) const { return false; }

void AnimatorService::OnUpdate(float) {}
void AnimatorService::Register(Animator&) {}
void AnimatorService::Unregister(Animator&) {}
size_t AnimatorService::count() const { return 0; }

AnimatorControllerParameter& AnimatorController::AddParameter(std::string n, AnimatorControllerParameterType t) {
    parameters.push_back({std::move(n), t});
    return parameters.back();
}
AnimatorState& AnimatorController::AddState(std::string n, std::shared_ptr<const AnimationClip> clip, float speed) {
    states.push_back({std::move(n), std::move(clip), speed, {}});
    return states.back();
}
AnimatorStateTransition& AnimatorController::AddAnyStateTransition(std::string d) {
    anyStateTransitions.push_back({});
    anyStateTransitions.back().destinationState = std::move(d);
    return anyStateTransitions.back();
}
const AnimatorState* AnimatorController::FindState(std::string_view) const { return nullptr; }
const AnimatorControllerParameter* AnimatorController::FindParameter(std::string_view) const { return nullptr; }
const AnimatorState* AnimatorController::defaultStatePtr() const { return nullptr; }

}
