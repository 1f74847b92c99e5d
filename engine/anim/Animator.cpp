/*
 * Runs an animation state machine: it keeps its own copy of the parameter values and a time within
 * the current state, while the shared controller supplies the states, transitions and clips.
 * Setters only change values. Once a frame AnimatorService calls Advance, which tries a
 * transition, moves the state time, fires the clip events passed over and then applies the pose.
 * Parameters and states are matched by CRC-32 hash or by name. A state can change from inside an
 * event, so Enter bumps generation_ and FireEvents compares it after each event. ResetToDefaults
 * has to run before the first Advance, and the lifecycle methods, Play and Advance see to that
 * through initialised_.
 */
#include "engine/anim/Animator.h"

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <span>

namespace engine {

namespace {

// Builds the byte-wise table for the reflected CRC-32, each entry being the effect of shifting one
// byte value out bit by bit. Entry 128, for example, shifts right seven times to 1, and the eighth
// step then finds the low bit set and leaves 0xEDB88320.
constexpr std::array<uint32_t, 256> MakeCrcTable() {
    std::array<uint32_t, 256> table{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[i] = c;
    }
    return table;
}
constexpr auto kCrcTable = MakeCrcTable();

const char* TypeName(AnimatorControllerParameterType type) {
    switch (type) {
    case AnimatorControllerParameterType::Float: return "float";
    case AnimatorControllerParameterType::Int: return "integer";
    case AnimatorControllerParameterType::Bool: return "bool";
    case AnimatorControllerParameterType::Trigger: return "trigger";
    }
    return "?";
}

// A stand-in length for states without a clip or with a clip of no length, so that normalized
// time stays finite.
float ClipLength(const AnimatorState& state) {
    if (!state.motion) return 1.0f;
    return std::max(state.motion->length, 1e-4f);
}

// A state without a clip does not loop, so its exit time is compared with the plain, unwrapped
// normalized time.
bool ClipLoops(const AnimatorState& state) { return state.motion ? state.motion->loop : false; }

// Hash of the name that a warning is keyed by when the animator has no controller at all.
constexpr int kNoControllerKey = 0x7fffffff;

}

// ---------------------------------------------------------------------------------------------

bool AnimatorStateInfo::IsName(std::string_view stateName) const {
    // Hash 0 is what a default info carries, as returned when there is no current state, so such
    // an info matches no name.
    return shortNameHash != 0 && Animator::StringToHash(stateName) == shortNameHash;
}

Animator::Animator(std::shared_ptr<const AnimatorController> controller) : controller_(std::move(controller)) {}

// Covers an animator destroyed while still registered, which would leave a dangling pointer in the
// service's list. OnDisable and OnDestroy clear registered_, so nothing is removed twice, and the
// engine is checked first because it may already be gone.
Animator::~Animator() {
    if (registered_ && Engine::HasCurrent())
        if (auto* service = Engine::Current().FindService<AnimatorService>()) service->Unregister(*this);
}

// Standard CRC-32 with the register inverted before and after. The cast to int means ids can be
// negative: "123456789" hashes to 0xCBF43926, which is -873187034.
int Animator::StringToHash(std::string_view name) {
    uint32_t c = 0xFFFFFFFFu;
    for (unsigned char ch : name) c = kCrcTable[(c ^ ch) & 0xFF] ^ (c >> 8);
    return int(c ^ 0xFFFFFFFFu);
}

void Animator::SetController(std::shared_ptr<const AnimatorController> controller) {
    controller_ = std::move(controller);
    // Forgets the warnings already given, so that names missing from the new controller are
    // reported afresh.
    warned_.clear();
    ResetToDefaults();
}

// Rebuilds the values from the controller's parameters and enters the default state. Without a
// controller it leaves no values and no state but still counts as initialised; a controller
// without states ends with current_ null.
void Animator::ResetToDefaults() {
    values_.clear();
    // current_ points into the controller's states, which SetController may just have released, so
    // it is dropped before anything can read it.
    current_ = nullptr;
    stateTime_ = 0;
    initialised_ = true;
    if (!controller_) return;
    for (const auto& p : controller_->parameters) {
        Value v{p.type, StringToHash(p.name)};
        v.f = p.defaultFloat;
        v.i = p.defaultInt;
        // A trigger starts unset whatever its defaultBool says; otherwise a transition could fire
        // that nobody asked for.
        v.b = p.type == AnimatorControllerParameterType::Trigger ? false : p.defaultBool;
        values_.push_back(v);
    }
    const AnimatorState* start = controller_->defaultStatePtr();
    if (!start && !controller_->states.empty())
        Log::Warning("[Animator] Default state '" + controller_->defaultState + "' of controller '" +
                     controller_->name + "' does not exist; starting in the first state.");
    if (!start && !controller_->states.empty()) start = &controller_->states.front();
    Enter(start, 0.0f);
}

// Makes a state current and turns the normalized time into seconds: 0.5 in a clip of 2 seconds
// starts at 1.0. Entering the same state again also raises generation_, so a restart counts as a
// change. A null state leaves the time at 0.
void Animator::Enter(const AnimatorState* state, float normalizedTime) {
    current_ = state;
    stateTime_ = state ? double(normalizedTime) * ClipLength(*state) : 0.0;
    fresh_ = true;
    ++generation_;
}

void Animator::WarnOnce(int hash, std::string_view message) const {
    // The set holds one key per warning. Parameters use their plain hash, while state and event
    // names are XORed with constants of their own, so one word used in two roles can warn in both.
    // It is mutable because the const getters warn too.
    if (!warned_.insert(hash).second) return;
    Log::Warning(message);
}

Animator::Value* Animator::FindValue(int hash, AnimatorControllerParameterType type, std::string_view nameForLog) {
    // The search lives in the const overload. Casting the const away again is valid because this
    // overload is called on a non-const Animator, whose values are not const either.
    return const_cast<Value*>(std::as_const(*this).FindValue(hash, type, nameForLog));
}

const Animator::Value* Animator::FindValue(int hash, AnimatorControllerParameterType type,
                                           std::string_view nameForLog) const {
    std::string label = nameForLog.empty() ? "#" + std::to_string(hash) : std::string(nameForLog);
    if (!controller_) {
        WarnOnce(kNoControllerKey,
                 "[Animator] '" + gameObject().name + "' has no controller; parameter '" + label + "' ignored.");
        return nullptr;
    }
    for (const auto& v : values_) {
        if (v.hash != hash) continue;
        // Types must match exactly, with no conversion between Int and Float; a mismatch returns
        // null, which setters ignore and getters turn into false or 0.
        if (v.type != type) {
            WarnOnce(hash, "[Animator] Parameter '" + label + "' is a " + TypeName(v.type) + ", not a " +
                               TypeName(type) + ".");
            return nullptr;
        }
        return &v;
    }
    WarnOnce(hash, "[Animator] Parameter '" + label + "' does not exist.");
    return nullptr;
}

// ---- parameters ----

void Animator::SetTrigger(std::string_view name) {
    // The trigger stays set across frames until a transition that names it is taken, ResetTrigger
    // clears it or the animator returns to its defaults.
    if (auto* v = FindValue(StringToHash(name), AnimatorControllerParameterType::Trigger, name)) v->b = true;
}
void Animator::SetTrigger(int id) {
    if (auto* v = FindValue(id, AnimatorControllerParameterType::Trigger, {})) v->b = true;
}
void Animator::ResetTrigger(std::string_view name) {
    if (auto* v = FindValue(StringToHash(name), AnimatorControllerParameterType::Trigger, name)) v->b = false;
}
void Animator::ResetTrigger(int id) {
    if (auto* v = FindValue(id, AnimatorControllerParameterType::Trigger, {})) v->b = false;
}
bool Animator::GetTriggerState(std::string_view name) const {
    auto* v = FindValue(StringToHash(name), AnimatorControllerParameterType::Trigger, name);
    return v && v->b;
}
void Animator::SetBool(std::string_view name, bool value) {
    if (auto* v = FindValue(StringToHash(name), AnimatorControllerParameterType::Bool, name)) v->b = value;
}
void Animator::SetBool(int id, bool value) {
    if (auto* v = FindValue(id, AnimatorControllerParameterType::Bool, {})) v->b = value;
}
bool Animator::GetBool(std::string_view name) const {
    auto* v = FindValue(StringToHash(name), AnimatorControllerParameterType::Bool, name);
    return v && v->b;
}
bool Animator::GetBool(int id) const {
    auto* v = FindValue(id, AnimatorControllerParameterType::Bool, {});
    return v && v->b;
}
void Animator::SetInteger(std::string_view name, int value) {
    if (auto* v = FindValue(StringToHash(name), AnimatorControllerParameterType::Int, name)) v->i = value;
}
void Animator::SetInteger(int id, int value) {
    if (auto* v = FindValue(id, AnimatorControllerParameterType::Int, {})) v->i = value;
}
int Animator::GetInteger(std::string_view name) const {
    auto* v = FindValue(StringToHash(name), AnimatorControllerParameterType::Int, name);
    return v ? v->i : 0;
}
int Animator::GetInteger(int id) const {
    auto* v = FindValue(id, AnimatorControllerParameterType::Int, {});
    return v ? v->i : 0;
}
void Animator::SetFloat(std::string_view name, float value) {
    if (auto* v = FindValue(StringToHash(name), AnimatorControllerParameterType::Float, name)) v->f = value;
}
void Animator::SetFloat(int id, float value) {
    if (auto* v = FindValue(id, AnimatorControllerParameterType::Float, {})) v->f = value;
}
float Animator::GetFloat(std::string_view name) const {
    auto* v = FindValue(StringToHash(name), AnimatorControllerParameterType::Float, name);
    return v ? v->f : 0.0f;
}
float Animator::GetFloat(int id) const {
    auto* v = FindValue(id, AnimatorControllerParameterType::Float, {});
    return v ? v->f : 0.0f;
}

// ---- states ----

AnimatorStateInfo Animator::GetCurrentAnimatorStateInfo(int layerIndex) const {
    AnimatorStateInfo info;
    if (layerIndex != 0) {
        // Gives each layer number its own key counted down from kNoControllerKey: layer 1 warns
        // under 0x7ffffffd, layer 2 under 0x7ffffffc.
        WarnOnce(kNoControllerKey - 1 - layerIndex, "[Animator] Layer " + std::to_string(layerIndex) +
                                                        " does not exist; the animator has layer 0 only.");
        return info;
    }
    if (!current_) return info;
    const float length = ClipLength(*current_);
    info.shortNameHash = StringToHash(current_->name);
    info.normalizedTime = float(stateTime_ / length);
    info.length = current_->motion ? current_->motion->length : 0.0f;
    info.speed = current_->speed;
    info.loop = ClipLoops(*current_);
    return info;
}

// Accepts layer -1 as well as 0. An unknown state or layer only warns and leaves the current state
// playing.
void Animator::Play(std::string_view stateName, int layer, float normalizedTime) {
    if (layer != 0 && layer != -1) {
        WarnOnce(kNoControllerKey - 1 - layer, "[Animator] Layer " + std::to_string(layer) +
                                                   " does not exist; the animator has layer 0 only.");
        return;
    }
    const AnimatorState* state = controller_ ? controller_->FindState(stateName) : nullptr;
    if (!state) {
        WarnOnce(StringToHash(stateName) ^ 0x5A5A5A5A, "[Animator] State '" + std::string(stateName) + "' does not exist.");
        return;
    }
    // Defaults must be in place before the jump; otherwise a later Awake would find the animator
    // uninitialised, reset it and throw the requested state away.
    if (!initialised_) ResetToDefaults();
    Enter(state, normalizedTime);
}

bool Animator::HasState(int layer, int stateNameHash) const {
    if (layer != 0 || !controller_) return false;
    for (const auto& s : controller_->states)
        if (StringToHash(s.name) == stateNameHash) return true;
    return false;
}

// Every condition must hold, and the exit time too when there is one. It only tests: triggers are
// cleared in TryTransitions, once the transition is really taken.
bool Animator::ConditionsHold(const AnimatorStateTransition& t) const {
    if (t.conditions.empty() && !t.hasExitTime) return false;   // would fire every frame
    if (t.hasExitTime && current_) {
        const double normalized = stateTime_ / ClipLength(*current_);
        // On a looping clip, an exit time below 1 is compared with the position inside the loop,
        // or passes once a whole loop is done. The second test matters for long frames: with exit
        // time 0.75, a jump from 0.7 to 1.1 leaves a fraction of 0.1, yet the transition still
        // goes through.
        const bool reached = (t.exitTime < 1.0f && ClipLoops(*current_))
                                 ? normalized - std::floor(normalized) >= t.exitTime || normalized >= 1.0
                                 : normalized >= t.exitTime;
        if (!reached) return false;
    }
    for (const auto& c : t.conditions) {
        const int hash = StringToHash(c.parameter);
        // Searched here and not through FindValue, which insists on one expected type, whereas If
        // and IfNot serve flags and triggers alike.
        const Value* v = nullptr;
        for (const auto& candidate : values_)
            if (candidate.hash == hash) v = &candidate;
        if (!v) {
            WarnOnce(hash, "[Animator] Transition tests parameter '" + c.parameter + "', which does not exist.");
            return false;
        }
        const float number = v->type == AnimatorControllerParameterType::Int ? float(v->i) : v->f;
        bool holds = false;
        switch (c.mode) {
        case AnimatorConditionMode::If: holds = v->b; break;
        case AnimatorConditionMode::IfNot: holds = !v->b; break;
        case AnimatorConditionMode::Greater: holds = number > c.threshold; break;
        case AnimatorConditionMode::Less: holds = number < c.threshold; break;
        case AnimatorConditionMode::Equals:
            // Integers are compared as integers against the rounded threshold, so a threshold of
            // 2.6 equals the value 3.
            holds = v->type == AnimatorControllerParameterType::Int ? v->i == int(std::lround(c.threshold))
                                                                   : number == c.threshold;
            break;
        case AnimatorConditionMode::NotEqual:
            holds = v->type == AnimatorControllerParameterType::Int ? v->i != int(std::lround(c.threshold))
                                                                   : number != c.threshold;
            break;
        }
        if (!holds) return false;
    }
    return true;
}

// Takes at most one transition, so a chain from A through B to C needs two frames. Any-state
// transitions come first, and within each list the first that holds and has an existing
// destination wins.
bool Animator::TryTransitions() {
    auto take = [&](const AnimatorStateTransition& t) {
        // The destination is looked up before any trigger is cleared, so a transition to a missing
        // state uses up nothing and the search goes on with the next one.
        const AnimatorState* destination = controller_->FindState(t.destinationState);
        if (!destination) {
            WarnOnce(StringToHash(t.destinationState) ^ 0x5A5A5A5A,
                     "[Animator] Transition to state '" + t.destinationState + "', which does not exist.");
            return false;
        }
        // The triggers that let the transition through are used up by it.
        for (const auto& c : t.conditions)
            for (auto& v : values_)
                if (v.type == AnimatorControllerParameterType::Trigger && v.hash == StringToHash(c.parameter))
                    v.b = false;
        Enter(destination, 0.0f);
        return true;
    };
    for (const auto& t : controller_->anyStateTransitions) {
        // Without this skip, a flag that stays true would re-enter its own state every frame and
        // hold its time near the start.
        if (!t.canTransitionToSelf && current_ && t.destinationState == current_->name) continue;
        if (ConditionsHold(t) && take(t)) return true;
    }
    if (current_)
        for (const auto& t : current_->transitions)
            if (ConditionsHold(t) && take(t)) return true;
    return false;
}

void Animator::Advance(float deltaTime) {
    if (!controller_) return;
    if (!initialised_) ResetToDefaults();
    auto keepController = controller_;   // an event may swap or drop the controller
    // Transitions are judged on the time reached in the previous frame; a state entered here then
    // receives the whole of this frame's step.
    TryTransitions();
    if (!current_) return;
    const double step = double(deltaTime) * double(speed) * double(current_->speed);
    const double from = stateTime_;
    // A negative speed counts as zero: the state time stands still and never runs backwards.
    const double to = from + std::max(step, 0.0);
    stateTime_ = to;
    const bool includeStart = fresh_;
    // Cleared before the events fire, because an event may enter a state and set it again for the
    // next Advance.
    fresh_ = false;
    if (current_->motion && !current_->motion->events.empty()) {
        Ref<Animator> self(this);
        FireEvents(*current_->motion, from, to, includeStart);
        // An event may have destroyed this animator or left it without a state. If it only changed
        // the state, the pose below is already the new state's.
        if (!self || !current_) return;
    }
    ApplyPose();
}

// Works on the unwrapped state time, cycle by cycle. For a looping clip of 1 second with events at
// 0.1 and 0.9, a step from 0.8 to 1.2 covers cycles 0 and 1 and fires at 0.9 and then at 1.1. An
// event exactly at `to` fires now and not in the next step, whose range excludes its start.
void Animator::FireEvents(const AnimationClip& clip, double from, double to, bool includeStart) {
    // Events in time order, each fired when the state time passes it: (from, to], and at the
    // very start of a state also an event lying exactly at `from`.
    // A clip has a few events: they are put in order on the stack (insertion sort, stable),
    // and only a clip with very many takes a list from the heap.
    constexpr size_t kOnStack = 32;
    std::array<const AnimationEvent*, kOnStack> onStack;
    std::vector<const AnimationEvent*> onHeap;
    const size_t count = clip.events.size();
    if (count > kOnStack) onHeap.resize(count);
    const std::span<const AnimationEvent*> order = count > kOnStack ? std::span<const AnimationEvent*>(onHeap)
                                                                   : std::span<const AnimationEvent*>(onStack.data(), count);
    const auto earlier = [](const AnimationEvent* a, const AnimationEvent* b) { return a->time < b->time; };
    if (count > kOnStack) {
        for (size_t i = 0; i < count; ++i) order[i] = &clip.events[i];
        std::stable_sort(order.begin(), order.end(), earlier);
    } else {
        for (size_t i = 0; i < count; ++i) {
            const AnimationEvent* e = &clip.events[i];
            size_t j = i;
            // The strict comparison stops at equal times, so events sharing a time keep the clip's
            // order.
            for (; j > 0 && earlier(e, order[j - 1]); --j) order[j] = order[j - 1];
            order[j] = e;
        }
    }

    const double length = std::max(clip.length, 1e-4f);
    const long firstCycle = clip.loop ? long(std::floor(from / length)) : 0;
    // Bounds the work of one step when a clip is tiny: at the minimum length, a step of one second
    // would span about 10,000 cycles. Events beyond the bound are not fired, as the state time has
    // already moved on.
    const long lastCycle = clip.loop ? std::min(long(std::floor(to / length)), firstCycle + 1000) : 0;
    const uint64_t generation = generation_;
    Ref<Animator> self(this);
    for (long cycle = firstCycle; cycle <= lastCycle; ++cycle) {
        for (const AnimationEvent* e : order) {
            // An event placed outside the clip is pulled to its nearest end: time 1.5 in a clip of
            // 1 second fires at 1.0.
            double at = std::clamp(double(e->time), 0.0, length) + double(cycle) * length;
            bool passed = (at > from || (includeStart && at == from)) && at <= to;
            if (!passed) continue;
            const std::string name = e->functionName;   // the clip may not outlive the call
            bool received = false;
            GameObject& object = gameObject();
            // Goes by index and reads the size anew each round, because a receiver may add or
            // remove components and invalidate an iterator.
            for (size_t i = 0; i < object.components().size(); ++i) {
                // The call stands left of the ||, so later components still get the message after
                // one has accepted it.
                received = object.components()[i]->ReceiveMessage(name) || received;
                if (!self) return;   // the operation removed the object
            }
            if (!received) WarnOnce(StringToHash(name) ^ 0x3C3C3C3C, "[Animator] Clip event '" + name + "' of clip '" +
                                                                          clip.name + "' has no receiver on '" +
                                                                          object.name + "'.");
            // The events left over belong to the state that was abandoned; those of the new state
            // wait for the next Advance.
            if (generation != generation_) return;   // the event changed the state
        }
    }
}

namespace {
bool posingOn = true;
}

void Animator::SetPosing(bool on) { posingOn = on; }
bool Animator::posing() { return posingOn; }

void Animator::ApplyPose() {
    if (!posingOn) return;
    if (!current_ || !current_->motion || !current_->motion->pose) return;
    const AnimationClip& clip = *current_->motion;
    const double length = std::max(clip.length, 1e-4f);
    double t = stateTime_;
    // Looping time wraps and other clips stop at their end: 2.5 seconds into a clip of 1 second
    // poses at 0.5 when looping and at 1.0 when not. A looping clip exactly at its length shows
    // its first pose.
    if (clip.loop) t = std::fmod(t, length);
    else t = std::min(t, length);
    clip.pose(gameObject(), float(t));
}

// ---- lifecycle ----

void Animator::Awake() {
    // The check preserves a state or controller set before Awake.
    if (!initialised_) ResetToDefaults();
}

void Animator::OnEnable() {
    if (!initialised_) ResetToDefaults();
    if (!registered_) {
        Engine::Current().Service<AnimatorService>().Register(*this);
        registered_ = true;
    }
}

void Animator::OnDisable() {
    if (registered_) {
        if (auto* service = Engine::Current().FindService<AnimatorService>()) service->Unregister(*this);
        registered_ = false;
    }
    // This also raises generation_ when the controller has a state to enter, so an animator
    // disabled by one of its own events fires no more of that clip's events.
    if (!keepAnimatorStateOnDisable) ResetToDefaults();
}

void Animator::OnDestroy() {
    if (registered_) {
        if (auto* service = Engine::Current().FindService<AnimatorService>()) service->Unregister(*this);
        registered_ = false;
    }
}

// ---------------------------------------------------------------------------------------------

void AnimatorService::Register(Animator& animator) {
    // A second entry would advance the same animator twice in a frame.
    if (std::find(animators_.begin(), animators_.end(), &animator) == animators_.end()) animators_.push_back(&animator);
}

void AnimatorService::Unregister(Animator& animator) {
    auto it = std::find(animators_.begin(), animators_.end(), &animator);
    if (it == animators_.end()) return;
    // Erasing during the pass would shift the following entries down: with entry 2 removed at
    // index 2, the old entry 3 would take its place and miss its turn. Nulling the slot keeps
    // every index valid.
    if (iterating_) {
        *it = nullptr;   // compacted once the frame's pass is over
        holes_ = true;
    } else {
        animators_.erase(it);
    }
}

size_t AnimatorService::count() const {
    // Slots nulled during a pass are not counted, so the number is right even when asked for from
    // a clip event.
    return size_t(std::count_if(animators_.begin(), animators_.end(), [](Animator* a) { return a != nullptr; }));
}

void AnimatorService::OnUpdate(float dt) {
    iterating_ = true;
    const size_t n = animators_.size();   // animators enabled during the pass start next frame
    // Indexing survives a reallocation when an animator registers during the pass. An animator
    // that unregisters and registers again in the same pass gets a new slot past n.
    for (size_t i = 0; i < n; ++i)
        if (Animator* a = animators_[i]) a->Advance(dt);
    iterating_ = false;
    if (holes_) {
        // Removes all the holes at once and keeps the order of the remaining animators.
        std::erase(animators_, nullptr);
        holes_ = false;
    }
}

}
