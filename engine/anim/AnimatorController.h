#pragma once
// The data of an animation state machine: parameters, states with their clips, and the
// transitions between them. One controller is shared by every animator that plays it
// (all crowd enemies run the same machine); the animators keep their own parameter values.
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class GameObject;

/// A clip event: at `time` seconds into the clip, `functionName` is sent to the animator's
/// object (GameObject::SendMessage), so the boss's "death" clip can call "Win" at its end.
struct AnimationEvent {
    float time = 0.0f;          // seconds from the clip's start, 0..length
    std::string functionName;
};

/// A procedural clip: a pose over time that sets local transforms of named parts of the
/// animated object (found with Transform::Find from the animator's object).
class AnimationClip {
public:
    using PoseFunction = std::function<void(GameObject& root, float timeSeconds)>;

    std::string name;
    float length = 1.0f;        // seconds, > 0
    bool loop = true;           // looping clips wrap; the others hold their last pose
    PoseFunction pose;          // may be empty (a clip that only carries events)
    std::vector<AnimationEvent> events;

    AnimationClip() = default;
    AnimationClip(std::string name_, float length_, bool loop_, PoseFunction pose_ = {},
                  std::vector<AnimationEvent> events_ = {})
        : name(std::move(name_)), length(length_), loop(loop_), pose(std::move(pose_)), events(std::move(events_)) {}
};

enum class AnimatorControllerParameterType { Float, Int, Bool, Trigger };

struct AnimatorControllerParameter {
    std::string name;
    AnimatorControllerParameterType type = AnimatorControllerParameterType::Trigger;
    float defaultFloat = 0.0f;
    int defaultInt = 0;
    bool defaultBool = false;
};

/// How a condition tests its parameter. Triggers and flags use If / IfNot; numbers the rest.
enum class AnimatorConditionMode { If, IfNot, Greater, Less, Equals, NotEqual };

struct AnimatorCondition {
    AnimatorConditionMode mode = AnimatorConditionMode::If;
    std::string parameter;
    float threshold = 0.0f;
};

/// A transition to `destinationState`, taken when every condition holds (and, with an exit
/// time, once the source state's normalized time has reached `exitTime`). A transition with
/// neither conditions nor exit time is never taken. Triggers it tests are consumed.
/// Transitions are instant: the destination's first pose replaces the source's.
struct AnimatorStateTransition {
    std::string destinationState;
    std::vector<AnimatorCondition> conditions;
    bool hasExitTime = false;
    float exitTime = 1.0f;              // normalized time of the source state
    bool canTransitionToSelf = true;    // any-state transitions only

    AnimatorStateTransition& AddCondition(AnimatorConditionMode mode, std::string parameter, float threshold = 0.0f) {
        conditions.push_back({mode, std::move(parameter), threshold});
        return *this;
    }
    AnimatorStateTransition& ExitTime(float normalized) {
        hasExitTime = true;
        exitTime = normalized;
        return *this;
    }
};

struct AnimatorState {
    std::string name;
    std::shared_ptr<const AnimationClip> motion;   // none: the state holds still for 1 second
    float speed = 1.0f;                            // multiplies the animator's speed
    std::vector<AnimatorStateTransition> transitions;

    AnimatorStateTransition& AddTransition(std::string destination) {
        transitions.push_back({});
        transitions.back().destinationState = std::move(destination);
        return transitions.back();
    }
};

class AnimatorController {
public:
    std::string name;
    std::vector<AnimatorControllerParameter> parameters;
    std::deque<AnimatorState> states;                       // references stay valid as states are added
    std::vector<AnimatorStateTransition> anyStateTransitions;  // tried before the current state's own
    std::string defaultState;                               // empty: the first state added

    AnimatorControllerParameter& AddParameter(std::string parameterName, AnimatorControllerParameterType type);
    AnimatorState& AddState(std::string stateName, std::shared_ptr<const AnimationClip> clip = nullptr, float speed = 1.0f);
    AnimatorStateTransition& AddAnyStateTransition(std::string destination);

    const AnimatorState* FindState(std::string_view stateName) const;
    const AnimatorControllerParameter* FindParameter(std::string_view parameterName) const;
    /// The default state, or null when there are no states.
    const AnimatorState* defaultStatePtr() const;
};

}
