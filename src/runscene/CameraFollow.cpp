#include "runscene/CameraFollow.h"

#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"

void CameraFollow::Start() {
    if (target) offset = transform().position() - target->position();
}

// After every Update, so the target has made this frame's move.
void CameraFollow::LateUpdate() {
    if (!target) return;
    const engine::vec3 t = target->position();
    engine::Transform& self = transform();
    self.SetPosition(engine::vec3(t.x + offset.x, self.position().y, t.z + offset.z));
}
