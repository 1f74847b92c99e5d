/*
 * Keeps one box matched to the road's slab: Awake settles which box and look to use, then OnEnable
 * subscribes Fit to the spline's rebuilds and calls it once for the length already there.
 */
#include "runscene/RoadCollider.h"

#include "engine/core/GameObject.h"
#include "engine/path/SplineComputer.h"
#include "engine/physics/Collider.h"
#include "runscene/RoadMesh.h"

#include <algorithm>

void RoadCollider::Awake() {
    if (!box) box = GetComponent<engine::BoxCollider>();
    if (!box) box = gameObject().AddComponent<engine::BoxCollider>();
    if (!look) look = GetComponent<RoadMesh>();
}

void RoadCollider::OnEnable() {
    if (spline) subscriptions.Add(spline->onRebuild, this, &RoadCollider::Fit);
    Fit();
}

void RoadCollider::Fit() {
    if (!box) return;
    const float length = spline ? float(spline->length()) : 0.0f;
    if (look) {
        halfWidth = look->halfWidth + look->kerbWidth;
        thickness = look->thickness;
        runUp = look->runUp;
        runOut = look->runOut;
    }
    const float start = -runUp, end = length + runOut;
    const float width = 2.0f * halfWidth;
    // With thickness 0.4 and skin 0.01 the depth is 0.39 and the centre lies at -0.205, so the box
    // spans -0.4 to -0.01. The floor of 0.05 keeps a very thin slab from giving a flat or negative
    // box.
    const float depth = std::max(thickness - skin, 0.05f);
    box->SetSize(engine::vec3(width, depth, end - start));
    box->SetCenter(engine::vec3(0.0f, -skin - 0.5f * depth, 0.5f * (start + end)));
}
