#pragma once
// Small paths shared by the path tests.
#include "engine/core/GameObject.h"
#include "engine/path/SplineComputer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace pathtest {

using namespace engine;

/// Each coordinate within `tolerance`; `what` names the quantity in the failure message.
inline void ExpectNear(const vec3& actual, const vec3& expected, float tolerance, const char* what) {
    EXPECT_NEAR(actual.x, expected.x, tolerance) << what;
    EXPECT_NEAR(actual.y, expected.y, tolerance) << what;
    EXPECT_NEAR(actual.z, expected.z, tolerance) << what;
}

// The road as the level builder lays it: points every ~30 units along +z from the origin.
inline std::vector<SplinePoint> RoadPoints(int mapSize) {
    int count = int(std::ceil(float(mapSize) / 30.0f));
    std::vector<SplinePoint> points;
    for (int i = 0; i <= count + 1; ++i) {
        float z = float(mapSize) * float(i) / float(count + 1);
        points.emplace_back(SplinePoint::Type::SmoothMirrored, vec3(0, 0, z), Color::White(), vec3(0, 1, 0), 1.0f,
                            vec3(0), vec3(0));
    }
    return points;
}

// A bending, climbing path through uneven gaps, so that curve parameter and arc length differ.
inline std::vector<SplinePoint> CurvePoints() {
    std::vector<SplinePoint> points;
    for (vec3 p : {vec3(0, 0, 0), vec3(2, 0, 10), vec3(12, 1, 14), vec3(15, 3, 30), vec3(5, 2, 42)})
        points.emplace_back(p);
    return points;
}

inline SplineComputer& MakePath(std::vector<SplinePoint> points,
                                SplineComputer::Type type = SplineComputer::Type::CatmullRom) {
    auto& path = GameObject::Create("road").AddComponent<SplineComputer>();
    path.SetType(type);
    path.SetPoints(std::move(points));
    return path;
}

}
