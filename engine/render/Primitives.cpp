/*
 * Generates flat-shaded meshes and keeps shared instances of common ones. Shapes are built from
 * Tri, which works out the face normal and gives each triangle three vertices of its own; Quad4,
 * Revolve and Disc settle the corner order that makes those normals point outward. Each builder
 * passes its mesh through Finish before returning it. The Shared functions look up a mutex-guarded
 * map by string key and build only on a miss, so callers get the same mesh until ClearCache.
 */
#include "engine/render/Primitives.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <cstdio>
#include <map>
#include <mutex>
#include <tuple>

namespace engine {
namespace {

constexpr float kPi = std::numbers::pi_v<float>;

// Appends one flat triangle; degenerate ones (collapsed rounded corners) are left out.
void Tri(Mesh& m, vec3 a, vec3 b, vec3 c, vec2 ua = {0, 0}, vec2 ub = {1, 0}, vec2 uc = {1, 1}) {
    // The length of this cross product is twice the triangle's area. Near zero it gives no usable
    // normal, so the triangle is dropped before anything is appended and the vertex, normal and uv
    // arrays stay equally long.
    vec3 n = glm::cross(b - a, c - a);
    float len = glm::length(n);
    if (len < 1e-10f) return;
    n /= len;
    // Taken before the insert, so it is the index of the first new vertex: the second triangle of
    // a mesh gets 3, 4, 5.
    auto base = uint32_t(m.vertices.size());
    m.vertices.insert(m.vertices.end(), {a, b, c});
    m.normals.insert(m.normals.end(), {n, n, n});
    m.uv.insert(m.uv.end(), {ua, ub, uc});
    m.indices.insert(m.indices.end(), {base, base + 1, base + 2});
}

// a b c d go round the quad so that cross(b - a, c - a) points out.
void Quad4(Mesh& m, vec3 a, vec3 b, vec3 c, vec3 d) {
    Tri(m, a, b, c, {0, 0}, {1, 0}, {1, 1});
    Tri(m, a, c, d, {0, 0}, {1, 1}, {0, 1});
}

MeshPtr Finish(MeshPtr m) {
    m->MarkChanged();
    return m;
}


// Bands of a surface of revolution: ring r is at height y[r] with radius rad[r]; each band
// between rings becomes quads (or triangles where a ring has radius 0).
void Revolve(Mesh& m, const std::vector<float>& y, const std::vector<float>& rad, int sides) {
    // The two lists must be equally long, and heights must rise with r, or the bands would face
    // inward.
    for (size_t r = 0; r + 1 < y.size(); ++r) {
        for (int s = 0; s < sides; ++s) {
            // Longitude starts at +z and turns towards +x: with 4 sides, the first side runs from
            // (0, y, rad) to (rad, y, 0).
            float a0 = 2.0f * kPi * float(s) / float(sides), a1 = 2.0f * kPi * float(s + 1) / float(sides);
            vec3 p00(std::sin(a0) * rad[r], y[r], std::cos(a0) * rad[r]);
            vec3 p01(std::sin(a1) * rad[r], y[r], std::cos(a1) * rad[r]);
            vec3 p10(std::sin(a0) * rad[r + 1], y[r + 1], std::cos(a0) * rad[r + 1]);
            vec3 p11(std::sin(a1) * rad[r + 1], y[r + 1], std::cos(a1) * rad[r + 1]);
            // Round (p00 -> p01) then up (-> p11) faces outward for this longitude order.
            Quad4(m, p00, p01, p11, p10);
        }
    }
}

// A flat disc at height y facing up (+1) or down (-1).
void Disc(Mesh& m, float y, float radius, int sides, float facing) {
    vec3 c(0, y, 0);
    for (int s = 0; s < sides; ++s) {
        float a0 = 2.0f * kPi * float(s) / float(sides), a1 = 2.0f * kPi * float(s + 1) / float(sides);
        vec3 p0(std::sin(a0) * radius, y, std::cos(a0) * radius), p1(std::sin(a1) * radius, y, std::cos(a1) * radius);
        // With that turn from +z to +x, p0 cross p1 points up, so a downward disc swaps the two.
        if (facing > 0) Tri(m, c, p0, p1);
        else Tri(m, c, p1, p0);
    }
}

}

MeshPtr Primitives::Box(vec3 size) { return RoundedBox(size, 0.0f, 1); }

MeshPtr Primitives::RoundedBox(vec3 size, float radius, int segments) {
    auto m = std::make_shared<Mesh>(radius > 0 ? "RoundedBox" : "Box");
    // A negative size counts as its absolute value, which keeps the faces from turning inside out.
    vec3 H = glm::abs(size) * 0.5f;
    // The radius cannot exceed the smallest half extent: a 2 x 4 x 4 box asked for radius 3 gets
    // 1.
    float r = std::clamp(radius, 0.0f, std::min({H.x, H.y, H.z}));
    vec3 h = H - vec3(r);
    // Each face is a grid whose border cells bend round the edge: coordinates in the corner
    // band are placed so that the bend's angle steps evenly from 0 to 45 degrees (the next
    // face takes the other 45).
    int steps = r > 0 ? std::max(1, (segments + 1) / 2) : 0;
    // Gives the grid lines along one face direction. With inner 0.4, outer 0.5 and 4 segments
    // there are 2 steps, and tan(22.5 degrees) = 0.414 gives -0.5, -0.441, -0.4, 0.4, 0.441, 0.5.
    // Odd segment counts round up, so 3 gives the same grid.
    auto coords = [&](float inner, float outer) {
        std::vector<float> c;
        for (int k = steps; k >= 1; --k) c.push_back(-(inner + (outer - inner) * std::tan(float(k) / float(steps) * kPi / 4.0f)));
        c.push_back(-inner);
        c.push_back(inner);
        for (int k = 1; k <= steps; ++k) c.push_back(inner + (outer - inner) * std::tan(float(k) / float(steps) * kPi / 4.0f));
        if (steps == 0) c = {-outer, outer};
        return c;
    };
    // Clamps the point to the inner box and moves it out from there by r. Face middles stay put,
    // edges become cylindrical and corners spherical: with half extents 0.5 and r 0.1, the corner
    // (0.5, 0.5, 0.5) moves to about 0.458 on each axis.
    auto place = [&](vec3 onBox) {
        vec3 inner = glm::clamp(onBox, -h, h);
        vec3 d = onBox - inner;
        float len = glm::length(d);
        return len > 1e-9f ? inner + d / len * r : onBox;
    };
    for (int axis = 0; axis < 3; ++axis) {
        for (float sign : {1.0f, -1.0f}) {
            vec3 n(0.0f);
            n[axis] = sign;
            int ua = (axis + 1) % 3, va = (axis + 2) % 3;
            if (sign < 0) std::swap(ua, va);   // keep cross(u, v) = n
            std::vector<float> us = coords(h[ua], H[ua]), vs = coords(h[va], H[va]);
            for (size_t i = 0; i + 1 < us.size(); ++i) {
                for (size_t j = 0; j + 1 < vs.size(); ++j) {
                    auto at = [&](size_t a, size_t b) {
                        vec3 p = n * H[axis];
                        p[ua] = us[a];
                        p[va] = vs[b];
                        return place(p);
                    };
                    // When the radius uses up a whole half extent, the middle cells have no width
                    // and Tri drops them.
                    Quad4(*m, at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j + 1));
                }
            }
        }
    }
    return Finish(m);
}

MeshPtr Primitives::Cylinder(float radius, float height, int sides) {
    auto m = std::make_shared<Mesh>("Cylinder");
    sides = std::max(sides, 3);
    float hh = height * 0.5f;
    Revolve(*m, {-hh, hh}, {radius, radius}, sides);
    Disc(*m, hh, radius, sides, 1.0f);
    Disc(*m, -hh, radius, sides, -1.0f);
    return Finish(m);
}

MeshPtr Primitives::Cone(float radius, float height, int sides) {
    auto m = std::make_shared<Mesh>("Cone");
    sides = std::max(sides, 3);
    float hh = height * 0.5f;
    // The top ring has radius 0, so each side quad loses one triangle and the tip needs no disc.
    Revolve(*m, {-hh, hh}, {radius, 0.0f}, sides);
    Disc(*m, -hh, radius, sides, -1.0f);
    return Finish(m);
}

MeshPtr Primitives::Sphere(float radius, int segments, int rings) {
    auto m = std::make_shared<Mesh>("Sphere");
    rings = std::max(rings, 2);
    std::vector<float> y, rad;
    for (int r = 0; r <= rings; ++r) {
        float lat = -kPi / 2 + kPi * float(r) / float(rings);
        y.push_back(std::sin(lat) * radius);
        // The poles are set to exactly 0 because the float cosine there is only nearly 0 and could
        // leave slivers that Tri would keep.
        rad.push_back(r == 0 || r == rings ? 0.0f : std::cos(lat) * radius);
    }
    Revolve(*m, y, rad, std::max(segments, 3));
    return Finish(m);
}

MeshPtr Primitives::Capsule(float radius, float height, int segments, int rings) {
    auto m = std::make_shared<Mesh>("Capsule");
    rings = std::max(rings, 1);
    // Half the length of the straight part: radius 0.5 and height 2 give 0.5, with poles at -1 and
    // 1. A height below twice the radius gives 0, which makes a sphere.
    float half = std::max(height * 0.5f - radius, 0.0f);
    std::vector<float> y, rad;
    for (int r = 0; r <= rings; ++r) {   // bottom cap, pole to equator
        float lat = -kPi / 2 + kPi / 2 * float(r) / float(rings);
        y.push_back(-half + std::sin(lat) * radius);
        rad.push_back(r == 0 ? 0.0f : std::cos(lat) * radius);
    }
    // The equator is pushed a second time, at +half, and the band between the two equators forms
    // the straight side. With half at 0 that band is flat and is dropped.
    for (int r = 0; r <= rings; ++r) {   // top cap, equator to pole
        float lat = kPi / 2 * float(r) / float(rings);
        y.push_back(half + std::sin(lat) * radius);
        rad.push_back(r == rings ? 0.0f : std::cos(lat) * radius);
    }
    Revolve(*m, y, rad, std::max(segments, 3));
    return Finish(m);
}

MeshPtr Primitives::Plane(vec2 size, int subdivisions) {
    auto m = std::make_shared<Mesh>("Plane");
    int n = std::max(subdivisions, 1);
    vec2 half = size * 0.5f;
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            // The count applies to each direction, so 2 subdivisions of a 10 x 10 plane give four
            // cells 5 wide.
            float x0 = -half.x + size.x * float(i) / float(n), x1 = -half.x + size.x * float(i + 1) / float(n);
            float z0 = -half.y + size.y * float(j) / float(n), z1 = -half.y + size.y * float(j + 1) / float(n);
            // (z, x) order: cross(+z, +x) = +y.
            Quad4(*m, {x0, 0, z0}, {x0, 0, z1}, {x1, 0, z1}, {x1, 0, z0});
        }
    }
    return Finish(m);
}

MeshPtr Primitives::Quad(vec2 size) {
    auto m = std::make_shared<Mesh>("Quad");
    vec2 h = size * 0.5f;
    // Faces -z, towards a camera looking along +z: cross(+y, +x) = -z.
    Quad4(*m, {-h.x, -h.y, 0}, {-h.x, h.y, 0}, {h.x, h.y, 0}, {h.x, -h.y, 0});
    return Finish(m);
}

namespace {

struct Cache {
    std::mutex mutex;
    std::map<std::string, MeshPtr> meshes;
};

Cache& TheCache() {
    static Cache cache;
    return cache;
}

// The lock is held while building, so two threads asking for one key share one mesh. For the same
// reason build must not call a Shared function: the mutex is not recursive and would deadlock.
template <class F> MeshPtr Cached(const std::string& key, F&& build) {
    Cache& c = TheCache();
    std::lock_guard<std::mutex> lock(c.mutex);
    auto it = c.meshes.find(key);
    if (it != c.meshes.end()) return it->second;
    MeshPtr m = build();
    c.meshes.emplace(key, m);
    return m;
}

}

MeshPtr Primitives::SharedBox() { return Cached("box", [] { return Box(); }); }
MeshPtr Primitives::SharedSphere() { return Cached("sphere", [] { return Sphere(); }); }
MeshPtr Primitives::SharedCylinder() { return Cached("cylinder", [] { return Cylinder(); }); }
MeshPtr Primitives::SharedCapsule() { return Cached("capsule", [] { return Capsule(); }); }
MeshPtr Primitives::SharedPlane() { return Cached("plane", [] { return Plane(); }); }
MeshPtr Primitives::SharedCone() { return Cached("cone", [] { return Cone(); }); }
MeshPtr Primitives::SharedRoundedBox(vec3 size, float radius, int segments) {
    char key[160];
    // Six significant digits decide what counts as the same box, so sizes that differ only beyond
    // them share a mesh. Size 1, radius 0.1 and 2 segments give "rbox 1 1 1 0.1 2".
    std::snprintf(key, sizeof key, "rbox %.6g %.6g %.6g %.6g %d", double(size.x), double(size.y), double(size.z),
                  double(radius), segments);
    return Cached(key, [&] { return RoundedBox(size, radius, segments); });
}

// Only the cache's references go: meshes still held elsewhere live on, and the next Shared call
// builds a separate one.
void Primitives::ClearCache() {
    std::lock_guard<std::mutex> lock(TheCache().mutex);
    TheCache().meshes.clear();
}

}
