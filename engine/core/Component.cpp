/*
 * Holds a component's enabled flag and its table of named operations, and passes the rest on:
 * enable changes go to the scene, routines to the current engine's scheduler with this behaviour
 * as owner. Callbacks depend on both the flag and the object's activity in the hierarchy.
 */
#include "engine/core/Component.h"

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"

namespace engine {

Component::Component() = default;
Component::~Component() = default;

bool Component::isActiveAndEnabled() const { return enabled_ && gameObject_ && gameObject_->activeInHierarchy(); }

void Component::SetEnabled(bool enabled) {
    if (enabled_ == enabled) return;
    enabled_ = enabled;
    // Before attachment or after retirement only the flag changes; no callback runs.
    if (!gameObject_ || retired_) return;
    gameObject_->scene().EnableCallbacks(*this, enabled && gameObject_->activeInHierarchy());
}

void Component::RegisterMessage(std::string name, std::function<void()> operation) {
    messages_[std::move(name)] = std::move(operation);
}

bool Component::ReceiveMessage(std::string_view name) {
    auto it = messages_.find(std::string(name));
    if (it == messages_.end()) return false;
    auto op = it->second;  // the operation may register or remove messages
    op();
    return true;
}

Behaviour::~Behaviour() = default;

RoutineId Behaviour::StartRoutine(Routine routine) {
    if (!gameObject().activeInHierarchy()) {
        Log::Warning("Routine on \"" + gameObject().name + "\" not started: its object is inactive (activate it first)");
        return {};
    }
    // Set before Start, because the routine's body runs at once up to its first wait.
    ranRoutines_ = true;
    return Engine::Current().routines().Start(this, std::move(routine));
}

void Behaviour::StopRoutine(RoutineId id) { Engine::Current().routines().Stop(id); }

void Behaviour::StopAllRoutines() { Engine::Current().routines().StopOwnedBy(this); }

}
