#include "engine/render/Primitives.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <tuple>

namespace engine {
namespace {

using Key = std::tuple<long, long, long>;
Key Quantize(vec3 p) { return {std::lround(p.x * 1e4f), std::lround(p.y * 1e4f), std::lround(p.z * 1e4f)}; }

// Every directed edge of a closed, consistently wound surface meets its reverse exactly once.
// Returns the number of edges that do not (0 for a good mesh).
int OpenOrFlippedEdges(const Mesh& m) {
    std::map<std::pair<Key, Key>, int> edges;
    for (size_t i = 0; i + 2 < m.indices.size(); i += 3)
        for (int k = 0; k < 3; ++k) {
            Key a = Quantize(m.vertices[m.indices[i + size_t(k)]]), b = Quantize(m.vertices[m.indices[i + size_t((k + 1) % 3)]]);
            ++edges[{a, b}];
        }
    int bad = 0;
    for (const auto& [e, n] : edges) {
        auto it = edges.find({e.second, e.first});
        if (n != 1 || it == edges.end() || it->second != 1) ++bad;
    }
    return bad;
}

struct Shape {
    std::string name;
    MeshPtr mesh;
    vec3 size;   // expected bounds
};

std::vector<Shape> Shapes() {
    return {
        {"box", Primitives::Box(vec3(2, 1, 3)), vec3(2, 1, 3)},
        {"rounded box", Primitives::RoundedBox(vec3(1.5f, 1.5f, 1.5f), 0.3f, 3), vec3(1.5f)},
        {"rounded box, radius past half", Primitives::RoundedBox(vec3(1, 2, 1), 5.0f, 2), vec3(1, 2, 1)},
        {"cylinder", Primitives::Cylinder(0.5f, 2.0f, 10), vec3(1.0f, 2.0f, 1.0f)},
        {"cone", Primitives::Cone(1.0f, 1.0f, 12), vec3(2.0f, 1.0f, 2.0f)},
        {"sphere", Primitives::Sphere(1.0f, 16, 8), vec3(2.0f)},
        {"capsule", Primitives::Capsule(0.5f, 2.0f, 12, 4), vec3(1.0f, 2.0f, 1.0f)},
    };
}

TEST(Primitives, SolidsAreClosedWoundOutwardAndSized) {
    for (const Shape& s : Shapes()) {
        const Mesh& m = *s.mesh;
        ASSERT_GT(m.triangleCount(), 0u) << s.name;
        ASSERT_EQ(m.normals.size(), m.vertices.size()) << s.name;
        EXPECT_EQ(OpenOrFlippedEdges(m), 0) << s.name;
        Bounds b = m.bounds();
        // Round shapes with few sides fall a little inside their nominal width.
        EXPECT_NEAR(b.size().y, s.size.y, 1e-4f) << s.name;
        EXPECT_NEAR(b.size().x, s.size.x, s.size.x * 0.06f) << s.name;
        EXPECT_NEAR(b.size().z, s.size.z, s.size.z * 0.06f) << s.name;
        EXPECT_NEAR(glm::length(b.center), 0.0f, 1e-4f) << s.name;
        // Convex solids around the origin: every face normal points away from the centre and
        // agrees with the winding (cross(b - a, c - a)).
        for (size_t i = 0; i + 2 < m.indices.size(); i += 3) {
            vec3 a = m.vertices[m.indices[i]], bb = m.vertices[m.indices[i + 1]], c = m.vertices[m.indices[i + 2]];
            vec3 n = m.normals[m.indices[i]];
            vec3 centroid = (a + bb + c) / 3.0f;
            ASSERT_GT(glm::dot(n, centroid), 0.0f) << s.name << " triangle " << i / 3;
            ASSERT_GT(glm::dot(glm::cross(bb - a, c - a), n), 0.0f) << s.name << " triangle " << i / 3;
        }
    }
}

TEST(Primitives, FlatPiecesFaceTheirWay) {
    struct Case { std::string name; MeshPtr mesh; vec3 normal; };
    for (const auto& c : {Case{"plane", Primitives::Plane(vec2(4, 6), 3), vec3(0, 1, 0)},
                          Case{"quad", Primitives::Quad(vec2(2, 1)), vec3(0, 0, -1)}}) {
        ASSERT_GT(c.mesh->triangleCount(), 0u) << c.name;
        for (size_t i = 0; i + 2 < c.mesh->indices.size(); i += 3) {
            const auto& v = c.mesh->vertices;
            const auto& ix = c.mesh->indices;
            vec3 n = glm::normalize(glm::cross(v[ix[i + 1]] - v[ix[i]], v[ix[i + 2]] - v[ix[i]]));
            EXPECT_NEAR(glm::dot(n, c.normal), 1.0f, 1e-5f) << c.name;
        }
    }
    EXPECT_EQ(Primitives::Plane(vec2(4, 6), 3)->triangleCount(), 18u);
    Bounds b = Primitives::Plane(vec2(4, 6), 3)->bounds();
    EXPECT_NEAR(b.size().x, 4.0f, 1e-5f);
    EXPECT_NEAR(b.size().z, 6.0f, 1e-5f);
}

TEST(Primitives, RoundedCornersStayOnTheirSphere) {
    // Every point of a rounded box lies within `radius` of the inner box, and those off the
    // flat faces lie exactly on the rounding.
    vec3 size(2.0f, 1.0f, 1.5f);
    float r = 0.25f;
    MeshPtr m = Primitives::RoundedBox(size, r, 4);
    vec3 inner = size * 0.5f - vec3(r);
    for (const vec3& p : m->vertices) {
        vec3 q = glm::clamp(p, -inner, inner);
        EXPECT_NEAR(glm::length(p - q), r, 1e-4f);
    }
}

TEST(Primitives, SharedMeshesAreBuiltOnce) {
    EXPECT_EQ(Primitives::SharedBox(), Primitives::SharedBox());
    EXPECT_EQ(Primitives::SharedRoundedBox(vec3(1), 0.1f), Primitives::SharedRoundedBox(vec3(1), 0.1f));
    EXPECT_NE(Primitives::SharedRoundedBox(vec3(1), 0.1f), Primitives::SharedRoundedBox(vec3(1), 0.2f));
    MeshPtr before = Primitives::SharedSphere();
    Primitives::ClearCache();
    EXPECT_NE(Primitives::SharedSphere(), before);
    // Fresh builders always give a mesh of one's own to edit.
    EXPECT_NE(Primitives::Box(), Primitives::Box());
}

TEST(Mesh, SubMeshesDefaultToTheWholeListAndClampPastTheLast) {
    Mesh m = *Primitives::Box();
    EXPECT_EQ(m.subMeshCount(), 1u);
    EXPECT_EQ(m.subMesh(3).indexCount, m.indices.size());
    m.subMeshes = {{0, 6}, {6, 30}};
    EXPECT_EQ(m.subMeshCount(), 2u);
    EXPECT_EQ(m.subMesh(1).indexStart, 6u);
    EXPECT_EQ(m.subMesh(7).indexStart, 6u);
}

}
}
