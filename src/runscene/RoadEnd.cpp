/*
 * Compares the character's distance along the road with the stop line after each frame's moves,
 * and on the first crossing halts it and calls SecondPhase once.
 */
#include "runscene/RoadEnd.h"

#include "engine/path/SplineComputer.h"
#include "engine/path/SplineFollower.h"
#include "player/PlayerMain.h"
#include "runscene/GameManager.h"

#include <algorithm>

double RoadEnd::stopDistance() const {
    return spline ? std::max(0.0, spline->length() - double(distanceBeforeEnd)) : 0.0;
}

// After the frame's moves: the character is put back onto the line exactly.
void RoadEnd::LateUpdate() {
    if (reached_ || !spline || !player || !player->splineFollower) return;
    engine::SplineFollower& follower = *player->splineFollower;
    // A percent measured on another path would say nothing about this road.
    if (follower.spline.get() != spline.get()) return;
    const double stop = stopDistance();
    if (spline->PercentToDistance(follower.GetPercent()) < stop) return;
    reached_ = true;
    follower.follow = false;
    // Takes back the overshoot: with the line at 88, a character at 88.3 returns to 88.
    follower.SetDistance(float(stop));
    if (Quarrow::Managers::GameManager::instance) Quarrow::Managers::GameManager::instance->SecondPhase();
}
