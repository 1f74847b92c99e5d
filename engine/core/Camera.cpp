/*
 * Turns a camera's transform and lens into matrices and converts between screen pixels and world
 * points, using the screen size held here. Enabled cameras sit in a shared list of raw pointers,
 * so OnDisable must run before a camera goes away.
 */
#include "engine/core/Camera.h"

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/core/Screen.h"

#include <algorithm>
#include <glm/gtc/matrix_transform.hpp>
#include <vector>

namespace engine {
namespace {
std::vector<Camera*>& Cameras() {
    static std::vector<Camera*> cameras;
    return cameras;
}
int g_width = Screen::kDefaultWidth, g_height = Screen::kDefaultHeight;
float g_dpi = 160.0f;
Screen::Insets g_safe;
}

int Screen::width() { return g_width; }
int Screen::height() { return g_height; }
float Screen::dpi() { return g_dpi; }
void Screen::SetSize(int w, int h, float d) {
    // At least one pixel each way, so `aspect()` and the pixel conversions never divide by zero.
    g_width = std::max(1, w);
    g_height = std::max(1, h);
    g_dpi = d;
}
Screen::Insets Screen::safeInsets() { return g_safe; }
void Screen::SetSafeInsets(Insets insets) { g_safe = insets; }

Camera* Camera::main() {
    for (Camera* c : Cameras())
        if (c->isMain) return c;
    return nullptr;
}

void Camera::OnEnable() { Cameras().push_back(this); }
void Camera::OnDisable() {
    auto& list = Cameras();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

float Camera::aspect() const { return float(Screen::width()) / float(Screen::height()); }

mat4 Camera::viewMatrix() const {
    // Scale is left out, so a scaled parent cannot distort the view.
    mat4 world = glm::translate(mat4(1.0f), transform().position()) * glm::mat4_cast(transform().rotation());
    return glm::inverse(world);
}

mat4 Camera::projectionMatrix() const {
    if (orthographic) {
        float h = orthographicSize, w = h * aspect();
        return glm::orthoLH_NO(-w, w, -h, h, nearClipPlane, farClipPlane);
    }
    return glm::perspectiveLH_NO(fieldOfView * math::kDeg2Rad, aspect(), nearClipPlane, farClipPlane);
}

Ray Camera::ScreenPointToRay(const vec2& p) const {
    // Maps pixels to -1..1: on a screen 800 wide, x 600 gives 2 * 600 / 800 - 1 = 0.5.
    float nx = 2.0f * p.x / float(Screen::width()) - 1.0f;
    float ny = 2.0f * p.y / float(Screen::height()) - 1.0f;
    mat4 inv = glm::inverse(projectionMatrix() * viewMatrix());
    // Depth runs from -1 at the near plane to 1 at the far plane, matching the _NO projections, so
    // the two points span the view volume.
    vec4 nearP = inv * vec4(nx, ny, -1.0f, 1.0f);
    vec4 farP = inv * vec4(nx, ny, 1.0f, 1.0f);
    vec3 a = vec3(nearP) / nearP.w, b = vec3(farP) / farP.w;
    Ray ray;
    ray.origin = orthographic ? a : transform().position();
    ray.direction = glm::normalize(b - a);
    return ray;
}

vec3 Camera::WorldToScreenPoint(const vec3& world) const {
    vec4 clip = projectionMatrix() * viewMatrix() * vec4(world, 1.0f);
    vec3 viewPos = vec3(viewMatrix() * vec4(world, 1.0f));
    // In perspective, w is zero for a point level with the camera, which has no screen position;
    // only its depth is returned.
    if (std::abs(clip.w) < 1e-9f) return {0, 0, viewPos.z};
    vec3 ndc = vec3(clip) / clip.w;
    return {(ndc.x + 1.0f) * 0.5f * float(Screen::width()), (ndc.y + 1.0f) * 0.5f * float(Screen::height()), viewPos.z};
}

vec3 Camera::ScreenToWorldPoint(const vec3& s) const {
    Ray ray = ScreenPointToRay(vec2(s));
    vec3 fwd = transform().forward();
    float cosA = glm::dot(ray.direction, fwd);
    // `s.z` is depth along the view, not distance along the ray. In perspective, a ray 60 degrees
    // off the axis has cosine 0.5, so depth 10 means going 20 units.
    return ray.GetPoint(cosA > 1e-6f ? s.z / cosA : s.z);
}

}
