#pragma once
// Animator: plays an AnimatorController on its object. The game drives it through named
// parameters (triggers "RUN", "IDLE", "DANCE", flags "LEFT", "RIGHT", "STAY"); the
// AnimatorService advances every enabled animator once a frame, after Update.
#include "engine/core/ServiceOrder.h"
#include "engine/anim/AnimatorController.h"
#include "engine/core/Component.h"
#include "engine/core/Engine.h"
#include "engine/tween/InlineVector.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace engine {

/// The current state on a layer (the animator has one layer, 0).
struct AnimatorStateInfo {
    int shortNameHash = 0;      // Animator::StringToHash of the state's name
    float normalizedTime = 0;   // state time / clip length; keeps growing past 1 (whole loops)
    float length = 0;           // seconds of the state's clip
    float speed = 1;            // the state's speed
    bool loop = false;
    bool IsName(std::string_view stateName) const;
};

class Animator : public Component {
public:
    explicit Animator(std::shared_ptr<const AnimatorController> controller = nullptr);
    ~Animator() override;

    /// Playback speed of the whole machine (1 = authored speed, 0 = frozen).
    float speed = 1.0f;
    /// When false (the default) disabling the animator puts it back to its default state with
    /// default parameter values.
    bool keepAnimatorStateOnDisable = false;

    const std::shared_ptr<const AnimatorController>& runtimeAnimatorController() const { return controller_; }
    /// Replaces the controller; parameters take their defaults, the default state is entered.
    void SetController(std::shared_ptr<const AnimatorController> controller);

    /// Stable id of a name (CRC-32), the same in every run; parameter calls accept it.
    static int StringToHash(std::string_view name);

    // Parameters. An unknown name or id, or one of another type, logs a warning once per
    // animator and name and changes nothing; the getters then return false / 0.
    void SetTrigger(std::string_view name);
    void SetTrigger(int id);
    void ResetTrigger(std::string_view name);
    void ResetTrigger(int id);
    void SetBool(std::string_view name, bool value);
    void SetBool(int id, bool value);
    bool GetBool(std::string_view name) const;
    bool GetBool(int id) const;
    void SetInteger(std::string_view name, int value);
    void SetInteger(int id, int value);
    int GetInteger(std::string_view name) const;
    int GetInteger(int id) const;
    void SetFloat(std::string_view name, float value);
    void SetFloat(int id, float value);
    float GetFloat(std::string_view name) const;
    float GetFloat(int id) const;
    /// Is a trigger set and not yet consumed by a transition?
    bool GetTriggerState(std::string_view name) const;

    /// The current state on layer 0 (another layer: a warning and an empty info).
    AnimatorStateInfo GetCurrentAnimatorStateInfo(int layerIndex) const;
    /// Jumps to a state at a normalized time (no transition, no events skipped over).
    void Play(std::string_view stateName, int layer = 0, float normalizedTime = 0.0f);
    bool HasState(int layer, int stateNameHash) const;

    /// Advances the machine by `deltaTime` seconds of game time: takes at most one transition,
    /// moves the state time by deltaTime × speed × state speed, fires the clip events passed
    /// over and applies the pose. Called by the AnimatorService; tests may call it directly.
    void Advance(float deltaTime);

    /// On (the default), every animator writes its clip's pose to its transforms as it advances.
    /// Off, for the whole process: state machines, transitions and clip events run as ever, but
    /// no pose is written (runs that nobody watches and whose outcome no pose decides).
    static void SetPosing(bool on);
    static bool posing();

protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

private:
    struct Value {
        AnimatorControllerParameterType type;
        int hash;
        float f = 0;
        int i = 0;
        bool b = false;
    };
    Value* FindValue(int hash, AnimatorControllerParameterType type, std::string_view nameForLog);
    const Value* FindValue(int hash, AnimatorControllerParameterType type, std::string_view nameForLog) const;
    void WarnOnce(int hash, std::string_view message) const;
    void ResetToDefaults();
    void Enter(const AnimatorState* state, float normalizedTime);
    bool ConditionsHold(const AnimatorStateTransition& t) const;
    bool TryTransitions();
    void FireEvents(const AnimationClip& clip, double from, double to, bool includeStart);
    void ApplyPose();

    std::shared_ptr<const AnimatorController> controller_;
    // The parameters' values: a figure's handful lives in the animator itself, so the crowd's
    // figures, made by the dozen, ask nothing of the heap for them.
    InlineVector<Value, 8> values_;
    const AnimatorState* current_ = nullptr;
    double stateTime_ = 0;   // seconds since the state was entered (scaled by speeds)
    bool fresh_ = false;     // entered and not advanced yet: events at the entry time still fire
    uint64_t generation_ = 0;   // counts state entries, so events can tell the state changed
    bool initialised_ = false;
    bool registered_ = false;
    mutable std::unordered_set<int> warned_;
};

/// Advances every enabled animator on an active object once a frame, after Update.
class AnimatorService : public EngineService {
public:
    int order() const override { return OrderOf(ServiceOrder::Animators); }
    void OnUpdate(float dt) override;

    void Register(Animator& animator);
    void Unregister(Animator& animator);
    size_t count() const;

private:
    std::vector<Animator*> animators_;
    bool iterating_ = false;
    bool holes_ = false;
};

}
