#include "engine/camera/CameraBrain.h"
#include "engine/camera/CameraExtension.h"
#include "engine/camera/FollowOffset.h"

namespace engine {

VirtualCamera::~VirtualCamera() = default;
void VirtualCamera::AddExtension(CameraExtension&) {}
void VirtualCamera::RemoveExtension(CameraExtension&) {}
void VirtualCamera::UpdateCameraState(float) {}
void VirtualCamera::OnEnable() {}
void VirtualCamera::OnDisable() {}
void VirtualCamera::InvokeExtensions(CameraStage, CameraState&, float) {}
CameraExtension::~CameraExtension() = default;
VirtualCamera* CameraExtension::VirtualCameraOf() const { return owner_.get(); }
void CameraExtension::Awake() {}
void CameraExtension::OnDestroy() {}
void FollowOffset::MutateCameraState(VirtualCamera&, CameraState&, float) {}
void HardLookAt::MutateCameraState(VirtualCamera&, CameraState&, float) {}
float CameraDamp(float, float) { return 1.0f; }
void CameraBrain::ManualUpdate() {}
void CameraBrain::OnEnable() {}
void CameraBrain::OnDisable() {}
void CameraService::OnLateUpdate(float) {}
void CameraService::Register(VirtualCamera&) {}
void CameraService::Unregister(VirtualCamera&) {}
void CameraService::Register(CameraBrain&) {}
void CameraService::Unregister(CameraBrain&) {}
VirtualCamera* CameraService::LiveCamera() const { return nullptr; }

}
