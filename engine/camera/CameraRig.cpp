#include "engine/camera/CameraBrain.h"
#include "engine/camera/CameraExtension.h"
#include "engine/camera/FollowOffset.h"

#include "engine/core/Camera.h"
#include "engine/core/GameObject.h"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {

constexpr CameraStage kStages[] = {CameraStage::Body, CameraStage::Aim, CameraStage::Noise};

}

// ---- virtual camera ----

VirtualCamera::~VirtualCamera() {
    for (const auto& e : extensions_)
        if (CameraExtension* ext = e.get(); ext && ext->owner_.get() == this) ext->owner_.Reset();
}

void VirtualCamera::AddExtension(CameraExtension& extension) {
    extension.detached_ = false;
    for (const auto& e : extensions_)
        if (e.get() == &extension) return;
    if (VirtualCamera* previous = extension.owner_.get(); previous && previous != this) previous->RemoveExtension(extension);
    extensions_.emplace_back(&extension);
    extension.owner_ = Ref<VirtualCamera>(this);
}

void VirtualCamera::RemoveExtension(CameraExtension& extension) {
    extension.detached_ = true;   // taken off on purpose: not picked up again by itself
    Detach(extension);
}

void VirtualCamera::Detach(CameraExtension& extension) {
    std::erase_if(extensions_, [&](const Ref<CameraExtension>& e) { return !e || e.get() == &extension; });
    if (extension.owner_.get() == this) extension.owner_.Reset();
}

void VirtualCamera::InvokeExtensions(CameraStage stage, CameraState& state, float deltaTime) {
    // A copy: an extension may add or remove extensions from its callback.
    const auto current = extensions_;
    for (const auto& e : current)
        if (CameraExtension* ext = e.get(); ext && ext->isActiveAndEnabled())
            ext->PostPipelineStageCallback(*this, stage, state, deltaTime);
}

void VirtualCamera::UpdateCameraState(float deltaTime) {
    const float dt = previousValid_ ? deltaTime : -1.0f;
    AdoptExtensions();
    CameraState state;
    state.position = transform().position();
    state.orientation = transform().rotation();
    state.fieldOfView = lens.fieldOfView;
    state.nearClipPlane = lens.nearClipPlane;
    state.farClipPlane = lens.farClipPlane;

    std::vector<Ref<CameraPipelineComponent>> pipeline;
    for (CameraPipelineComponent* c : GetComponentsInChildren<CameraPipelineComponent>()) pipeline.emplace_back(c);
    Ref<VirtualCamera> self(this);
    for (CameraStage stage : kStages) {
        for (const auto& ref : pipeline)
            if (CameraPipelineComponent* c = ref.get(); c && c->enabled() && c->stage() == stage)
                c->MutateCameraState(*this, state, dt);
        InvokeExtensions(stage, state, dt);
        if (!self) return;
    }
    InvokeExtensions(CameraStage::Finalize, state, dt);
    if (!self) return;

    state_ = state;
    transform().SetPosition(state.position);
    transform().SetRotation(state.orientation);
    previousValid_ = true;
}

void VirtualCamera::AdoptExtensions() {
    // Extensions on this camera's object or below join it by themselves, in hierarchy order,
    // unless they were taken off on purpose.
    for (CameraExtension* ext : GetComponentsInChildren<CameraExtension>(true))
        if (!ext->owner_ && !ext->detached_ && ext->GetComponentInParent<VirtualCamera>() == this) AddExtension(*ext);
}

void VirtualCamera::Awake() { AdoptExtensions(); }

void VirtualCamera::OnEnable() {
    auto& service = Engine::Current().Service<CameraService>();
    service.Register(*this);
    activationSerial_ = service.NextActivationSerial();
    previousValid_ = false;
}

void VirtualCamera::OnDisable() {
    if (auto* service = Engine::Current().FindService<CameraService>()) service->Unregister(*this);
}

void VirtualCamera::OnDestroy() {
    if (auto* service = Engine::Current().FindService<CameraService>()) service->Unregister(*this);
}

// ---- extensions ----

CameraExtension::~CameraExtension() {
    if (VirtualCamera* vcam = owner_.get()) vcam->Detach(*this);
}

VirtualCamera* CameraExtension::VirtualCameraOf() const { return owner_.get(); }

void CameraExtension::Awake() {
    if (owner_ || detached_) return;
    if (VirtualCamera* vcam = GetComponentInParent<VirtualCamera>()) vcam->AddExtension(*this);
}

void CameraExtension::OnDestroy() {
    if (VirtualCamera* vcam = owner_.get()) vcam->Detach(*this);
}

// ---- pipeline steps ----

float CameraDamp(float dampTime, float deltaTime) {
    if (dampTime <= 0.0f || deltaTime < 0.0f) return 1.0f;
    // After `dampTime` seconds 1% of the gap is left, whatever the frame rate.
    constexpr float kLogResidual = 4.605170186f;   // -ln(0.01)
    return 1.0f - std::exp(-kLogResidual * deltaTime / dampTime);
}

void FollowOffset::MutateCameraState(VirtualCamera& vcam, CameraState& state, float deltaTime) {
    Transform* target = vcam.Follow.get();
    if (!target) return;
    const vec3 goal = target->position();
    if (deltaTime < 0.0f) {
        trackedTarget_ = goal;
    } else {
        const vec3 gap = goal - trackedTarget_;
        trackedTarget_ += vec3(gap.x * CameraDamp(damping.x, deltaTime), gap.y * CameraDamp(damping.y, deltaTime),
                               gap.z * CameraDamp(damping.z, deltaTime));
    }
    state.position = trackedTarget_ + followOffset;
}

void HardLookAt::MutateCameraState(VirtualCamera& vcam, CameraState& state, float) {
    Transform* target = vcam.LookAt.get();
    if (!target) return;
    const vec3 direction = target->position() - state.position;
    if (glm::dot(direction, direction) < 1e-10f) return;
    state.orientation = math::LookRotation(glm::normalize(direction));
}

// ---- brain ----

void CameraBrain::ManualUpdate() {
    auto* service = Engine::Current().FindService<CameraService>();
    VirtualCamera* live = service ? service->LiveCamera() : nullptr;
    active_ = Ref<VirtualCamera>(live);
    if (!live) return;
    const CameraState& s = live->state();
    transform().SetPosition(s.position);
    transform().SetRotation(s.orientation);
    if (Camera* camera = GetComponent<Camera>()) {
        camera->fieldOfView = s.fieldOfView;
        camera->nearClipPlane = s.nearClipPlane;
        camera->farClipPlane = s.farClipPlane;
    }
}

void CameraBrain::OnEnable() { Engine::Current().Service<CameraService>().Register(*this); }

void CameraBrain::OnDisable() {
    if (auto* service = Engine::Current().FindService<CameraService>()) service->Unregister(*this);
}

// ---- service ----

void CameraService::Register(VirtualCamera& vcam) {
    for (const auto& c : cameras_)
        if (c.get() == &vcam) return;
    cameras_.emplace_back(&vcam);
}

void CameraService::Unregister(VirtualCamera& vcam) {
    std::erase_if(cameras_, [&](const Ref<VirtualCamera>& c) { return !c || c.get() == &vcam; });
}

void CameraService::Register(CameraBrain& brain) {
    for (const auto& b : brains_)
        if (b.get() == &brain) return;
    brains_.emplace_back(&brain);
}

void CameraService::Unregister(CameraBrain& brain) {
    std::erase_if(brains_, [&](const Ref<CameraBrain>& b) { return !b || b.get() == &brain; });
}

VirtualCamera* CameraService::LiveCamera() const {
    VirtualCamera* best = nullptr;
    for (const auto& ref : cameras_) {
        VirtualCamera* c = ref.get();
        if (!c || !c->isActiveAndEnabled()) continue;
        if (!best || c->priority > best->priority ||
            (c->priority == best->priority && c->activationSerial() > best->activationSerial()))
            best = c;
    }
    return best;
}

void CameraService::OnLateUpdate(float dt) {
    std::erase_if(cameras_, [](const Ref<VirtualCamera>& c) { return !c; });
    std::erase_if(brains_, [](const Ref<CameraBrain>& b) { return !b; });
    const auto cameras = cameras_;   // a pipeline step may enable or disable cameras
    for (const auto& ref : cameras)
        if (VirtualCamera* c = ref.get(); c && c->isActiveAndEnabled()) c->UpdateCameraState(dt);
    const auto brains = brains_;
    for (const auto& ref : brains)
        if (CameraBrain* b = ref.get(); b && b->isActiveAndEnabled()) b->ManualUpdate();
}

}
