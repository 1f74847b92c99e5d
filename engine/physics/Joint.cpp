/*
 * Registers joints with the physics world on enable and unregisters them on disable, destroy or
 * destruction, the slot test skipping joints already out.
 */
#include "engine/physics/Joint.h"

#include "engine/core/Engine.h"
#include "engine/physics/detail/PhysicsWorld.h"
#include "engine/physics/Rigidbody.h"

namespace engine {

Joint::~Joint() {
    if (world_ && worldSlot_ >= 0) world_->Unregister(*this);
}

void Joint::SetConnectedBody(Rigidbody* body) {
    connected_ = body;
    // Kept apart from the reference, so that a body since destroyed differs from none set.
    connectedSet_ = body != nullptr;
    ++connectedVersion_;
}

bool Joint::isConnected() const { return world_ && worldSlot_ >= 0 && world_->JointHolds(*this); }

void Joint::OnEnable() {
    world_ = &Engine::Current().Service<PhysicsWorld>();
    world_->Register(*this);
}

void Joint::OnDisable() {
    if (world_ && worldSlot_ >= 0) world_->Unregister(*this);
}

void Joint::OnDestroy() {
    if (world_ && worldSlot_ >= 0) world_->Unregister(*this);
}

}
