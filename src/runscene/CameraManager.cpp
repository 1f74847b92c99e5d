#include "runscene/CameraManager.h"

#include "engine/camera/FollowOffset.h"
#include "engine/camera/VirtualCamera.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/tween/Tween.h"
#include "runscene/CameraFollowRoot.h"
#include "runscene/GameManager.h"

namespace Quarrow::Managers {

void CameraManager::OnEnable() {
    subscriptions.Add(GameManager::OnPlayerEndRoadReached, this, &CameraManager::StartCameraAnimation);
}

void CameraManager::StartCameraAnimation() {
    if (!virtualCamera) return;
    engine::Ref<engine::FollowOffset> follow = virtualCamera->GetComponentInChildren<engine::FollowOffset>(true);

    engine::Sequence swing = engine::DOTween::MakeSequence();
    if (follow) {
        // The tween outlives nothing: it reads and writes through a reference that turns to
        // none with the rig.
        engine::Tween offset = engine::DOTween::To<engine::vec3>(
            [follow] { return follow ? follow->followOffset : kFinaleOffset; },
            [follow](engine::vec3 v) {
                if (follow) follow->followOffset = v;
            },
            kFinaleOffset, kFinaleDuration);
        offset.SetTarget(*follow);
        swing.Append(offset);
    }
    swing.Join(engine::DORotate(virtualCamera->transform(), kFinaleAngles, kFinaleDuration,
                                engine::RotateMode::FastBeyond360));

    // The finale has no band: the camera may follow the character wherever it stands.
    if (auto* band = virtualCamera->GetComponent<CameraFollowRoot>()) engine::Object::Destroy(band);
}

}
