#pragma once
// A camera: perspective (or orthographic) projection from its transform. The main camera is
// the first enabled camera marked main.
#include "engine/core/Component.h"
#include "engine/core/Math.h"

namespace engine {

struct Ray {
    vec3 origin{0.0f};
    vec3 direction{0.0f, 0.0f, 1.0f};  // unit length
    vec3 GetPoint(float distance) const { return origin + direction * distance; }
};

class Camera : public Component {
public:
    float fieldOfView = 60.0f;      // vertical, degrees
    float nearClipPlane = 0.3f;     // world units
    float farClipPlane = 1000.0f;
    bool orthographic = false;
    float orthographicSize = 5.0f;  // half the view height, world units
    bool isMain = true;

    static Camera* main();

    float aspect() const;
    mat4 viewMatrix() const;
    mat4 projectionMatrix() const;
    /// Ray from the camera through a screen point (pixels, origin bottom left).
    Ray ScreenPointToRay(const vec2& screenPoint) const;
    /// Screen pixels (origin bottom left) and depth along the view in world units.
    vec3 WorldToScreenPoint(const vec3& world) const;
    vec3 ScreenToWorldPoint(const vec3& screenPointAndDepth) const;

    void OnEnable() override;
    void OnDisable() override;
};

}
