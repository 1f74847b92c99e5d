/*
 * Each frame CameraService::OnLateUpdate runs the pipelines of the enabled virtual cameras and
 * then the enabled brains, so a brain reads states worked out in the same frame. A virtual camera
 * fills a CameraState from its own transform and lens, passes it by reference through pipeline
 * steps and extensions, and keeps the result. The brain asks LiveCamera for the winner and copies
 * that state to its own transform and Camera. Callbacks may change the lists, so they are copied
 * before being walked, and each Ref is tested again before use.
 */
#include "engine/camera/CameraBrain.h"
#include "engine/camera/CameraExtension.h"
#include "engine/camera/FollowOffset.h"

#include "engine/core/Camera.h"
#include "engine/core/GameObject.h"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {

// Finalize is left out, so a pipeline component that reports that stage is never run; only
// extensions see it.
constexpr CameraStage kStages[] = {CameraStage::Body, CameraStage::Aim, CameraStage::Noise};

// Every T on `g` and below it, in hierarchy order, walked in place (no list is built).
template <class T, class F> void ForEachBelow(const GameObject& g, bool includeInactive, F& act) {
    // Without includeInactive, an inactive object cuts off its whole subtree. Since the walk runs
    // over the live lists, `act` must not add or remove components or children.
    if (!includeInactive && !g.activeInHierarchy()) return;
    for (const auto& c : g.components())
        if (auto* t = dynamic_cast<T*>(c.get())) act(*t);
    for (const Transform* child : g.transform().children()) ForEachBelow<T>(child->gameObject(), includeInactive, act);
}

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
    // An extension belongs to one camera at a time, so it leaves the old camera's list before it
    // joins this one.
    if (VirtualCamera* previous = extension.owner_.get(); previous && previous != this) previous->RemoveExtension(extension);
    extensions_.emplace_back(&extension);
    extension.owner_ = Ref<VirtualCamera>(this);
}

void VirtualCamera::RemoveExtension(CameraExtension& extension) {
    extension.detached_ = true;   // taken off on purpose: not picked up again by itself
    Detach(extension);
}

void VirtualCamera::Detach(CameraExtension& extension) {
    // Dead Refs are swept out in the same pass. `detached_` stays as it is, because destruction
    // also comes through here and is not a removal on purpose.
    std::erase_if(extensions_, [&](const Ref<CameraExtension>& e) { return !e || e.get() == &extension; });
    if (extension.owner_.get() == this) extension.owner_.Reset();
}

void VirtualCamera::InvokeExtensions(CameraStage stage, CameraState& state, float deltaTime) {
    // A copy: an extension may add or remove extensions from its callback.
    std::vector<Ref<CameraExtension>> nested;
    // The outermost update (`updating_` is 1) reuses the member list. A callback that updates its
    // own camera makes it 2, and refilling `invoking_` then would pull the list from under the
    // outer loop.
    std::vector<Ref<CameraExtension>>& current = updating_ > 1 ? nested : invoking_;
    current.assign(extensions_.begin(), extensions_.end());
    // The enabled test comes right before each call, so an extension switched off by an earlier
    // one is skipped in this same stage. One added during the stage waits for the next, which
    // takes a fresh copy.
    for (const auto& e : current)
        if (CameraExtension* ext = e.get(); ext && ext->isActiveAndEnabled())
            ext->PostPipelineStageCallback(*this, stage, state, deltaTime);
    current.clear();
}

void VirtualCamera::UpdateCameraState(float deltaTime) {
    struct Nesting {
        int& depth;
        explicit Nesting(int& d) : depth(d) { ++depth; }
        ~Nesting() { --depth; }
    } nesting(updating_);
    // A negative time tells every step to snap. It replaces the real one until an update has
    // completed since the camera was enabled or warped.
    const float dt = previousValid_ ? deltaTime : -1.0f;
    AdoptExtensions();
    CameraState state;
    // The transform holds the previous update's result, so a camera without an Aim step keeps its
    // rotation. A step that adds to a value no earlier step sets afresh would build up from frame
    // to frame.
    state.position = transform().position();
    state.orientation = transform().rotation();
    state.fieldOfView = lens.fieldOfView;
    state.nearClipPlane = lens.nearClipPlane;
    state.farClipPlane = lens.farClipPlane;

    std::vector<Ref<CameraPipelineComponent>> nested;
    std::vector<Ref<CameraPipelineComponent>>& pipeline = updating_ > 1 ? nested : pipeline_;
    pipeline.clear();
    auto collect = [&pipeline](CameraPipelineComponent& c) { pipeline.emplace_back(&c); };
    ForEachBelow<CameraPipelineComponent>(gameObject(), false, collect);
    Ref<VirtualCamera> self(this);
    for (CameraStage stage : kStages) {
        // The whole list is walked once per stage, so stage comes before hierarchy: an Aim step on
        // the camera's object still runs after a Body step on a child.
        for (const auto& ref : pipeline)
            if (CameraPipelineComponent* c = ref.get(); c && c->enabled() && c->stage() == stage)
                c->MutateCameraState(*this, state, dt);
        InvokeExtensions(stage, state, dt);
        if (!self) return;
    }
    InvokeExtensions(CameraStage::Finalize, state, dt);
    if (!self) return;

    // Published only after Finalize, so during the update `state()` still returns the previous
    // result.
    state_ = state;
    transform().SetPosition(state.position);
    transform().SetRotation(state.orientation);
    previousValid_ = true;
}

void VirtualCamera::AdoptExtensions() {
    // Extensions on this camera's object or below join it by themselves, in hierarchy order,
    // unless they were taken off on purpose.
    auto adopt = [this](CameraExtension& ext) {
        // The parent test leaves an extension below a nested virtual camera to that camera.
        if (!ext.owner_ && !ext.detached_ && ext.GetComponentInParent<VirtualCamera>() == this) AddExtension(ext);
    };
    // Inactive objects are included: their extensions join now, and InvokeExtensions passes over
    // them until they are active.
    ForEachBelow<CameraExtension>(gameObject(), true, adopt);
}

void VirtualCamera::Awake() { AdoptExtensions(); }

void VirtualCamera::OnEnable() {
    auto& service = Engine::Current().Service<CameraService>();
    service.Register(*this);
    // Each enable takes a new, higher serial, so a camera switched off and on again wins ties
    // against equals.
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
    // The camera's own AdoptExtensions may have come first, and a removal on purpose must outlast
    // waking up.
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
    // With dampTime 1 and deltaTime 0.5 the result is 0.9. Two such steps leave 0.1 * 0.1 = 0.01
    // of the gap, the same as one step of 1 second.
    return 1.0f - std::exp(-kLogResidual * deltaTime / dampTime);
}

void FollowOffset::MutateCameraState(VirtualCamera& vcam, CameraState& state, float deltaTime) {
    Transform* target = vcam.Follow.get();
    // Without a target `trackedTarget_` keeps its old value, so a target set later is eased
    // towards from there unless the camera is warped first.
    if (!target) return;
    const vec3 goal = target->position();
    if (deltaTime < 0.0f) {
        trackedTarget_ = goal;
    } else {
        // If the target jumps from x 0 to 10 with damping 1 and deltaTime 0.5, the tracked x
        // becomes 9 and the camera stands at 9 plus the offset.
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
    // Closer than 0.00001 units there is no usable direction and normalizing could give NaN, so
    // the orientation stays.
    if (glm::dot(direction, direction) < 1e-10f) return;
    state.orientation = math::LookRotation(glm::normalize(direction));
}

// ---- brain ----

void CameraBrain::ManualUpdate() {
    auto* service = Engine::Current().FindService<CameraService>();
    VirtualCamera* live = service ? service->LiveCamera() : nullptr;
    active_ = Ref<VirtualCamera>(live);
    // With no live camera the object and its lens stay as last set.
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
        // Of cameras with priority and serial 10/3, 10/5 and 5/9, the second wins: the serial
        // counts only between equal priorities.
        if (!best || c->priority > best->priority ||
            (c->priority == best->priority && c->activationSerial() > best->activationSerial()))
            best = c;
    }
    return best;
}

void CameraService::OnLateUpdate(float dt) {
    std::erase_if(cameras_, [](const Ref<VirtualCamera>& c) { return !c; });
    std::erase_if(brains_, [](const Ref<CameraBrain>& b) { return !b; });
    updatingCameras_.assign(cameras_.begin(), cameras_.end());   // a pipeline step may enable or disable cameras
    for (const auto& ref : updatingCameras_)
        if (VirtualCamera* c = ref.get(); c && c->isActiveAndEnabled()) c->UpdateCameraState(dt);
    updatingCameras_.clear();
    // Copied after the cameras have run, so a brain enabled by a pipeline step still runs this
    // frame.
    updatingBrains_.assign(brains_.begin(), brains_.end());
    for (const auto& ref : updatingBrains_)
        if (CameraBrain* b = ref.get(); b && b->isActiveAndEnabled()) b->ManualUpdate();
    updatingBrains_.clear();
}

}
