/*
 * Builds up a controller's data and looks it up by name. The Add methods append a default-made
 * entry, fill in what they are given and return a reference to it, so the caller can go on to set
 * defaults, conditions or transitions. A transition stores its destination as a name, unchecked,
 * so it may be added before the state it leads to.
 */
#include "engine/anim/AnimatorController.h"

namespace engine {

AnimatorControllerParameter& AnimatorController::AddParameter(std::string parameterName,
                                                              AnimatorControllerParameterType type) {
    AnimatorControllerParameter p;
    p.name = std::move(parameterName);
    p.type = type;
    parameters.push_back(std::move(p));
    return parameters.back();
}

AnimatorState& AnimatorController::AddState(std::string stateName, std::shared_ptr<const AnimationClip> clip,
                                            float speed) {
    AnimatorState s;
    s.name = std::move(stateName);
    s.motion = std::move(clip);
    s.speed = speed;
    states.push_back(std::move(s));
    return states.back();
}

// The reference points into a vector: finish with it before adding another any-state transition,
// which may move the elements.
AnimatorStateTransition& AnimatorController::AddAnyStateTransition(std::string destination) {
    anyStateTransitions.push_back({});
    anyStateTransitions.back().destinationState = std::move(destination);
    return anyStateTransitions.back();
}

// An exact, case-sensitive match; of two states with the same name the one added first is found.
const AnimatorState* AnimatorController::FindState(std::string_view stateName) const {
    for (const auto& s : states)
        if (s.name == stateName) return &s;
    return nullptr;
}

const AnimatorControllerParameter* AnimatorController::FindParameter(std::string_view parameterName) const {
    for (const auto& p : parameters)
        if (p.name == parameterName) return &p;
    return nullptr;
}

// A default name that matches no state also gives null, without falling back to the first state.
const AnimatorState* AnimatorController::defaultStatePtr() const {
    if (states.empty()) return nullptr;
    if (defaultState.empty()) return &states.front();
    return FindState(defaultState);
}

}
