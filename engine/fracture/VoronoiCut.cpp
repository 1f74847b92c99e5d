/*
 * Cuts a convex volume into Voronoi cells. ConvexHull turns loose points into a polyhedron,
 * ScatterSeeds places points inside it, and VoronoiCells carves one cell around each seed by
 * clipping a copy of the whole with ClipByPlane. A polyhedron is a list of face loops wound
 * counter-clockwise seen from outside; the containment test, the distance search and the mesh
 * normals all rely on that winding. An empty polyhedron stands for a degenerate or failed result,
 * so callers test for it. No state is kept between calls.
 */
#include "engine/fracture/detail/VoronoiCut.h"

#include <LinearMath/btConvexHullComputer.h>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace engine::fracture {
namespace {

constexpr float kWeld = 1e-5f;  // points closer than this are one point

vec3 Average(const std::vector<vec3>& pts) {
    vec3 s(0.0f);
    for (const vec3& p : pts) s += p;
    return pts.empty() ? s : s / float(pts.size());
}

vec3 InteriorPoint(const ConvexPolyhedron& poly) {
    // A corner counts once for every face that holds it, so this is not the true centre. Any such
    // weighted average of corners still lies within a convex shape, which is what callers need.
    vec3 s(0.0f);
    size_t n = 0;
    for (const auto& f : poly.faces)
        for (const vec3& p : f) {
            s += p;
            ++n;
        }
    return n ? s / float(n) : s;
}

// Newell's normal of a loop (robust for nearly collinear points), not normalised.
vec3 LoopNormal(const std::vector<vec3>& loop) {
    // The length of the result is twice the loop's area (a unit square gives 2), so callers
    // normalise it before measuring distances and compare it with a tiny limit to drop slivers.
    vec3 n(0.0f);
    for (size_t i = 0; i < loop.size(); ++i) {
        const vec3& a = loop[i];
        const vec3& b = loop[(i + 1) % loop.size()];
        n.x += (a.y - b.y) * (a.z + b.z);
        n.y += (a.z - b.z) * (a.x + b.x);
        n.z += (a.x - b.x) * (a.y + b.y);
    }
    return n;
}

// Drops repeated consecutive points; loops of fewer than three points are dropped by callers.
void Weld(std::vector<vec3>& loop) {
    std::vector<vec3> out;
    out.reserve(loop.size());
    for (const vec3& p : loop)
        if (out.empty() || glm::length(p - out.back()) > kWeld) out.push_back(p);
    while (out.size() > 1 && glm::length(out.front() - out.back()) <= kWeld) out.pop_back();
    loop.swap(out);
}

// Orders points of a planar convex set around their centre, counter-clockwise about `normal`
// (so that cross(b - a, c - a) points along it).
std::vector<vec3> OrderAround(std::vector<vec3> pts, const vec3& normal) {
    // Clipping reports the same crossing from each of the two faces that share an edge; without
    // this step the cap would hold every corner twice.
    std::vector<vec3> unique;
    for (const vec3& p : pts) {
        bool dup = false;
        for (const vec3& q : unique)
            if (glm::length(p - q) <= kWeld) {
                dup = true;
                break;
            }
        if (!dup) unique.push_back(p);
    }
    if (unique.size() < 3) return {};
    vec3 c = Average(unique);
    vec3 n = glm::normalize(normal);
    // The helper axis changes when the normal runs nearly along x, where the cross product would
    // shrink toward zero and could not be normalised.
    vec3 u = glm::abs(n.x) < 0.9f ? glm::normalize(glm::cross(n, vec3(1, 0, 0))) : glm::normalize(glm::cross(n, vec3(0, 1, 0)));
    vec3 v = glm::cross(n, u);
    std::sort(unique.begin(), unique.end(), [&](const vec3& a, const vec3& b) {
        return std::atan2(glm::dot(a - c, v), glm::dot(a - c, u)) < std::atan2(glm::dot(b - c, v), glm::dot(b - c, u));
    });
    // cross(u, v) = n in glm's (right-handed) arithmetic; flip when the order came out reversed.
    if (glm::dot(LoopNormal(unique), n) < 0.0f) std::reverse(unique.begin(), unique.end());
    return unique;
}

// A small, fixed random generator (xorshift), so cuts do not depend on the shared one.
struct Rng {
    uint32_t s;
    explicit Rng(uint32_t seed) : s(seed * 2654435761u + 0x9E3779B9u) {
        // Zero would stay zero through every shift and xor, giving the same number for ever.
        if (s == 0) s = 0x1234567u;
        for (int i = 0; i < 4; ++i) Next();
    }
    uint32_t Next() {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        return s;
    }
    // The top 24 bits fit a float exactly, so the result stays below 1; all 32 bits could round up
    // to it.
    float Unit() { return float(Next() >> 8) / float(1u << 24); }
};

// Mirrors the digits of `index` behind the point: 6 in base 2 is 110, which gives 0.011, or 0.375.
// Successive indices fill the range evenly, and a different base per axis keeps the axes from
// moving in step.
float Halton(uint32_t index, uint32_t base) {
    float f = 1.0f, r = 0.0f;
    while (index > 0) {
        f /= float(base);
        r += f * float(index % base);
        index /= base;
    }
    return r;
}

// How far along `dir` from `from` (inside) the surface is; +inf for a zero direction.
float DistanceToSurface(const ConvexPolyhedron& poly, const vec3& from, const vec3& dir) {
    float best = 1e30f;
    for (const auto& f : poly.faces) {
        vec3 n = LoopNormal(f);
        float len = glm::length(n);
        if (len < 1e-12f) continue;
        n /= len;
        float denom = glm::dot(n, dir);
        // Faces turned away from the direction, or parallel to it, cannot be where the ray leaves.
        // Of the others the nearest is the exit, because the shape is convex.
        if (denom <= 1e-12f) continue;
        float t = glm::dot(n, f[0] - from) / denom;
        best = std::min(best, std::max(t, 0.0f));
    }
    return best;
}

}

// ---------------------------------------------------------------- polyhedron

float ConvexPolyhedron::Volume() const {
    if (empty()) return 0.0f;
    // Each face is split into a fan of triangles, and each triangle forms a tetrahedron with the
    // inner point. The triple product is six times its volume: a unit cube has 12 triangles of 0.5
    // each, and 6 / 6 gives 1.
    const vec3 o = InteriorPoint(*this);
    double v = 0.0;
    for (const auto& f : faces)
        for (size_t i = 1; i + 1 < f.size(); ++i) v += glm::dot(f[0] - o, glm::cross(f[i] - o, f[i + 1] - o));
    return float(std::abs(v) / 6.0);
}

vec3 ConvexPolyhedron::Centroid() const {
    if (empty()) return InteriorPoint(*this);
    const vec3 o = InteriorPoint(*this);
    double total = 0.0;
    glm::dvec3 acc(0.0);
    for (const auto& f : faces)
        for (size_t i = 1; i + 1 < f.size(); ++i) {
            double v = std::abs(glm::dot(f[0] - o, glm::cross(f[i] - o, f[i + 1] - o)));
            total += v;
            // A tetrahedron's centre is the average of its four corners. The weight is six times
            // its volume, a factor that cancels in the division by `total`.
            acc += glm::dvec3((o + f[0] + f[i] + f[i + 1]) * 0.25f) * v;
        }
    return total > 0.0 ? vec3(acc / total) : o;
}

Bounds ConvexPolyhedron::bounds() const {
    vec3 lo(1e30f), hi(-1e30f);
    for (const auto& f : faces)
        for (const vec3& p : f) {
            lo = glm::min(lo, p);
            hi = glm::max(hi, p);
        }
    // The box still has its inverted starting values, so there was no point at all.
    if (lo.x > hi.x) return {};
    return {(lo + hi) * 0.5f, (hi - lo) * 0.5f};
}

std::vector<vec3> ConvexPolyhedron::Corners() const {
    std::vector<vec3> out;
    for (const auto& f : faces)
        for (const vec3& p : f) {
            bool dup = false;
            for (const vec3& q : out)
                if (glm::length(p - q) <= kWeld) {
                    dup = true;
                    break;
                }
            if (!dup) out.push_back(p);
        }
    return out;
}

bool ConvexPolyhedron::Contains(const vec3& p, float tolerance) const {
    // With no faces to fail against, the loop below would accept every point.
    if (empty()) return false;
    for (const auto& f : faces) {
        vec3 n = LoopNormal(f);
        float len = glm::length(n);
        if (len < 1e-12f) continue;
        if (glm::dot(n / len, p - f[0]) > tolerance) return false;
    }
    return true;
}

Mesh ConvexPolyhedron::ToMesh(const vec3& offset) const {
    Mesh m;
    for (const auto& f : faces) {
        vec3 n = LoopNormal(f);
        float len = glm::length(n);
        if (len < 1e-12f) continue;
        n /= len;
        for (size_t i = 1; i + 1 < f.size(); ++i) {
            // Vertices are not shared between triangles, so each face keeps its own flat normal
            // and sharp edges; a four-cornered face yields 6 vertices.
            auto base = uint32_t(m.vertices.size());
            for (const vec3* p : {&f[0], &f[i], &f[i + 1]}) {
                m.vertices.push_back(*p - offset);
                m.normals.push_back(n);
                // Planar projection along the face's main axis: enough for a plain material.
                vec3 a = glm::abs(n);
                vec2 uv = a.x >= a.y && a.x >= a.z ? vec2(p->z, p->y) : a.y >= a.z ? vec2(p->x, p->z) : vec2(p->x, p->y);
                m.uv.push_back(uv);
            }
            m.indices.insert(m.indices.end(), {base, base + 1, base + 2});
        }
    }
    m.MarkChanged();
    return m;
}

// ---------------------------------------------------------------- hull and clipping

ConvexPolyhedron ConvexHull(const std::vector<vec3>& points) {
    ConvexPolyhedron out;
    if (points.size() < 4) return out;
    btConvexHullComputer hc;
    std::vector<float> coords;
    coords.reserve(points.size() * 3);
    for (const vec3& p : points) coords.insert(coords.end(), {p.x, p.y, p.z});
    // The stride is three packed floats, and no shrinking is asked for. Bullet reports failure
    // with a negative result.
    if (hc.compute(coords.data(), int(3 * sizeof(float)), int(points.size()), 0.0f, 0.0f) < 0.0f) return out;
    for (int fi = 0; fi < hc.faces.size(); ++fi) {
        std::vector<vec3> loop;
        const btConvexHullComputer::Edge* start = &hc.edges[hc.faces[fi]];
        const btConvexHullComputer::Edge* e = start;
        int guard = 0;
        do {
            const btVector3& v = hc.vertices[e->getTargetVertex()];
            loop.emplace_back(v.x(), v.y(), v.z());
            e = e->getNextEdgeOfFace();
        } while (e != start && ++guard < 10000);
        Weld(loop);
        if (loop.size() >= 3 && glm::length(LoopNormal(loop)) > 1e-12f) out.faces.push_back(std::move(loop));
    }
    // Fewer than four faces cannot enclose a volume.
    if (out.faces.size() < 4) return {};
    // Orient every face outward.
    const vec3 inside = InteriorPoint(out);
    for (auto& f : out.faces)
        if (glm::dot(LoopNormal(f), f[0] - inside) < 0.0f) std::reverse(f.begin(), f.end());
    if (out.Volume() <= 1e-12f) return {};
    return out;
}

// Keeps the part where dot(normal, p) <= offset and closes the opening with a new face.
ConvexPolyhedron ClipByPlane(const ConvexPolyhedron& poly, const vec3& normal, float offset) {
    ConvexPolyhedron out;
    std::vector<vec3> cut;
    // The tolerance grows with the offset, as float rounding does: an offset of 50 allows 5e-5.
    const float eps = 1e-6f * std::max(1.0f, std::abs(offset));
    for (const auto& f : poly.faces) {
        std::vector<vec3> kept;
        kept.reserve(f.size() + 2);
        for (size_t i = 0; i < f.size(); ++i) {
            const vec3& a = f[i];
            const vec3& b = f[(i + 1) % f.size()];
            float da = glm::dot(normal, a) - offset;
            float db = glm::dot(normal, b) - offset;
            bool ina = da <= eps, inb = db <= eps;
            if (ina) kept.push_back(a);
            if (ina != inb) {
                // With a at -1 and b at 3 from the plane, t is 0.25: the crossing lies a quarter
                // of the way along. The signed distances differ here, since only one end is
                // inside.
                float t = da / (da - db);
                vec3 p = a + (b - a) * t;
                kept.push_back(p);
                cut.push_back(p);
            } else if (ina && std::abs(da) <= eps) {
                // Corners lying on the plane belong to the cap as well, though no edge crosses
                // there.
                cut.push_back(a);
            }
        }
        Weld(kept);
        if (kept.size() >= 3 && glm::length(LoopNormal(kept)) > 1e-12f) out.faces.push_back(std::move(kept));
    }
    if (out.faces.empty()) return {};
    // The kept part lies behind the plane, so a cap wound about `normal` faces outward. A plane
    // that only touches a corner or an edge gives fewer than three points and no cap.
    std::vector<vec3> cap = OrderAround(std::move(cut), normal);
    if (cap.size() >= 3 && glm::length(LoopNormal(cap)) > 1e-10f) out.faces.push_back(std::move(cap));
    if (out.faces.size() < 4 || out.Volume() <= 1e-12f) return {};
    return out;
}

// ---------------------------------------------------------------- seeds and cells

std::vector<vec3> ScatterSeeds(const ConvexPolyhedron& volume, const SeedSettings& settings) {
    std::vector<vec3> seeds;
    if (volume.empty()) return seeds;
    const int count = std::max(1, settings.count);
    const float variation = std::clamp(settings.patternVariation, 0, 100) / 100.0f;
    const float bias = std::clamp(settings.contactBias, 0.0f, 1.0f);
    const float fade = std::clamp(settings.depthFade, 0.0f, 1.0f);
    const Bounds box = volume.bounds();
    const vec3 lo = box.min(), size = box.size();
    const vec3 centre = volume.Centroid();
    Rng rng(settings.seed);
    const float minGap = 1e-3f * std::max({size.x, size.y, size.z});
    uint32_t index = 1;
    // Candidates come from the bounding box and many may miss the volume, so the tries are
    // limited; a thin shape may end with fewer seeds than asked. `index` moves on after a miss
    // too, or the same even point would come up again.
    for (int attempt = 0; int(seeds.size()) < count && attempt < count * 200; ++attempt, ++index) {
        vec3 even(Halton(index, 2), Halton(index, 3), Halton(index, 5));
        vec3 random(rng.Unit(), rng.Unit(), rng.Unit());
        // Variation 0 takes the even point, 1 the random one. At 0.25, even 0.5 and random 0.9
        // give 0.6, which in a box from -1 to 1 lands at 0.2.
        vec3 p = lo + size * glm::mix(even, random, variation);
        if (!volume.Contains(p)) continue;
        // Gather toward the contact point: seeds close to it make its pieces small.
        if (bias > 0.0f) {
            vec3 q = glm::mix(p, settings.contactPoint, bias * rng.Unit());
            // The contact point may lie outside the volume; a move that would leave it is dropped
            // and the seed stays put.
            if (volume.Contains(q)) p = q;
        }
        // Push toward the surface: a big core and small pieces on the outside.
        if (fade > 0.0f) {
            vec3 d = p - centre;
            float len = glm::length(d);
            if (len > 1e-6f) {
                float reach = DistanceToSurface(volume, centre, d / len);
                float now = len / reach;
                // Works in shares of the way to the surface: with reach 2, a seed at 1 (share
                // 0.5), fade 1 and a draw of 0, the share becomes 0.725 and the distance 1.45.
                p = centre + d / len * (reach * glm::mix(now, 0.95f, fade * (0.5f + 0.5f * rng.Unit())));
            }
        }
        bool tooClose = false;
        for (const vec3& s : seeds)
            if (glm::length(s - p) < minGap) {
                tooClose = true;
                break;
            }
        if (!tooClose) seeds.push_back(p);
    }
    // A volume that is not empty thus gets at least one seed, and so can come out as a single
    // piece.
    if (seeds.empty()) seeds.push_back(centre);
    return seeds;
}

std::vector<ConvexPolyhedron> VoronoiCells(const ConvexPolyhedron& volume, const std::vector<vec3>& seeds) {
    std::vector<ConvexPolyhedron> cells;
    if (volume.empty()) return cells;
    std::vector<size_t> order(seeds.size());
    for (size_t i = 0; i < seeds.size(); ++i) {
        const vec3& si = seeds[i];
        std::iota(order.begin(), order.end(), size_t(0));
        // Nearest first, so the cell shrinks early and the loop can stop at the first seed too far
        // to matter. Equal distances fall back to the index, which keeps the clipping order fixed.
        std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
            float da = glm::length(seeds[a] - si), db = glm::length(seeds[b] - si);
            return da != db ? da < db : a < b;
        });
        ConvexPolyhedron cell = volume;
        for (size_t j : order) {
            if (j == i) continue;
            const vec3 d = seeds[j] - si;
            const float dist = glm::length(d);
            if (dist < 1e-7f) continue;
            // Past the cell's farthest corner the bisector (dist / 2 away) cannot cut any more,
            // and the remaining seeds are farther still.
            float reach = 0.0f;
            for (const auto& f : cell.faces)
                for (const vec3& p : f) reach = std::max(reach, glm::length(p - si));
            if (dist * 0.5f > reach) break;
            const vec3 n = d / dist;
            cell = ClipByPlane(cell, n, glm::dot(n, si + d * 0.5f));
            if (cell.empty()) break;
        }
        // Cells that vanish are left out, so the result can be shorter than `seeds` and its
        // indices need not match them.
        if (!cell.empty()) cells.push_back(std::move(cell));
    }
    return cells;
}

}
