/*
 * Turns the road's length into one mesh of axis-aligned boxes and refits the ground plane under
 * it. When enabled, the component subscribes to the path's rebuild signal and fits once; each fit
 * rebuilds only if the length has changed. The mesh builder appends boxes group by group and
 * closes each group as its own sub-mesh, so the order of the groups decides which material slot
 * each one gets.
 */
#include "runscene/RoadMesh.h"

#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/path/SplineComputer.h"
#include "engine/render/MeshFilter.h"

#include <algorithm>
#include <cmath>

namespace {

using engine::vec2;
using engine::vec3;

// Appends a box as six flat faces to the index range of the mesh's sub-mesh being filled.
void AddBox(engine::Mesh& mesh, vec3 min, vec3 max) {
    // Corners 0 to 3 go round the min-z side and 4 to 7 repeat them at max z; the face table below
    // indexes this order.
    const vec3 c[8] = {{min.x, min.y, min.z}, {max.x, min.y, min.z}, {max.x, max.y, min.z}, {min.x, max.y, min.z},
                       {min.x, min.y, max.z}, {max.x, min.y, max.z}, {max.x, max.y, max.z}, {min.x, max.y, max.z}};
    struct Face { int a, b, c, d; vec3 n; };
    static const Face faces[6] = {{0, 1, 2, 3, {0, 0, -1}}, {5, 4, 7, 6, {0, 0, 1}}, {4, 0, 3, 7, {-1, 0, 0}},
                                  {1, 5, 6, 2, {1, 0, 0}},  {3, 2, 6, 7, {0, 1, 0}}, {4, 5, 1, 0, {0, -1, 0}}};
    for (const Face& f : faces) {
        // Each face gets four vertices of its own, so its normal stays flat; a box adds 24
        // vertices and 36 indices.
        const uint32_t base = uint32_t(mesh.vertices.size());
        for (int i : {f.a, f.b, f.c, f.d}) {
            mesh.vertices.push_back(c[i]);
            mesh.normals.push_back(f.n);
            mesh.uv.emplace_back(0.0f, 0.0f);
        }
        // Wind each triangle so that its cross product points out of the box.
        const vec3 p0 = c[f.a], p1 = c[f.b], p2 = c[f.c];
        const bool outward = glm::dot(glm::cross(p1 - p0, p2 - p0), f.n) > 0.0f;
        const uint32_t q[4] = {base, base + 1, base + 2, base + 3};
        if (outward) {
            for (uint32_t i : {q[0], q[1], q[2], q[0], q[2], q[3]}) mesh.indices.push_back(i);
        } else {
            for (uint32_t i : {q[0], q[2], q[1], q[0], q[3], q[2]}) mesh.indices.push_back(i);
        }
    }
}

}

void RoadMesh::Awake() {
    if (!meshFilter) meshFilter = GetComponent<engine::MeshFilter>();
}

// The immediate fit catches a length the road was given before this subscription existed.
void RoadMesh::OnEnable() {
    if (spline) subscriptions.Add(spline->onRebuild, this, &RoadMesh::Fit);
    Fit();
}

void RoadMesh::Fit() {
    const float length = spline ? float(spline->length()) : 0.0f;
    // The stored length starts at -1, so the first fit builds even for a road of length 0.
    // Changing a width or dash field alone does not get past this test.
    if (length == builtLength_) return;
    builtLength_ = length;
    if (meshFilter) meshFilter->mesh = Build(length);
    if (ground) {
        // The ground reaches well past both ends, into the fog.
        const float from = -runUp - 60.0f, to = length + runOut + 140.0f;
        vec3 p = ground->localPosition();
        // With the default run-up and run-out, a length of 100 gives -72 to 264: centre 96, z
        // scale 336. The scale equals the span only for a ground mesh one unit long.
        ground->SetLocalPosition(vec3(p.x, p.y, 0.5f * (from + to)));
        vec3 s = ground->localScale();
        ground->SetLocalScale(vec3(s.x, s.y, to - from));
    }
}

engine::MeshPtr RoadMesh::Build(float length) const {
    auto mesh = std::make_shared<engine::Mesh>("Road");
    const float start = -runUp, end = length + runOut;
    auto begin = [&] { return uint32_t(mesh->indices.size()); };
    auto close = [&](uint32_t from) { mesh->subMeshes.push_back({from, uint32_t(mesh->indices.size()) - from}); };

    // Surface.
    uint32_t from = begin();
    AddBox(*mesh, vec3(-halfWidth, -thickness, start), vec3(halfWidth, 0.0f, end));
    close(from);

    // Kerbs in alternating pieces, light and dark, so that speed reads at a glance.
    const int pieces = std::max(1, int(std::ceil((end - start) / kerbPiece)));
    for (int parity = 0; parity < 2; ++parity) {
        from = begin();
        for (int i = parity; i < pieces; i += 2) {
            const float z0 = start + float(i) * kerbPiece;
            // The last piece is cut at the road's end: for length 100 the span of 136 needs 91
            // pieces, and the last runs from 123 to 124 instead of 124.5.
            const float z1 = std::min(end, z0 + kerbPiece);
            for (float side : {-1.0f, 1.0f}) {
                // On the left side the outer edge is the smaller x, hence the min and max below:
                // AddBox needs ordered corners.
                const float inner = side * halfWidth, outer = side * (halfWidth + kerbWidth);
                AddBox(*mesh, vec3(std::min(inner, outer), -thickness, z0), vec3(std::max(inner, outer), kerbHeight, z1));
            }
        }
        close(from);
    }

    // Lane dashes between the block lanes.
    from = begin();
    // Markings rise slightly above the surface at y = 0, so their tops do not flicker against it.
    const float y0 = 0.0f, y1 = 0.012f;
    for (float x : laneMarks) {
        // Only whole dashes are laid: with the defaults and length 100 they start at 0, 5, up to
        // 95. Dash plus gap must stay above zero or the loop never ends.
        for (float z = 0.0f; z + dashLength <= length - finishBeforeEnd; z += dashLength + dashGap)
            AddBox(*mesh, vec3(x - 0.06f, y0, z), vec3(x + 0.06f, y1, z + dashLength));
    }
    close(from);

    // The finish line where the run stops: a chequered band of dark squares on the road,
    // two rows across its whole width.
    from = begin();
    const float finish = std::max(0.0f, length - finishBeforeEnd);
    // Rounding to whole columns makes the squares fill the width exactly: 6.6 / 0.55 gives 12
    // columns.
    const int columns = std::max(2, int(std::round(2.0f * halfWidth / finishSquare)));
    const float square = 2.0f * halfWidth / float(columns);
    for (int row = 0; row < 2; ++row)
        for (int column = (row % 2); column < columns; column += 2) {
            // Row 0 ends at the finish line and row 1 starts there; the odd row's shifted first
            // column makes the chequer.
            const float x0 = -halfWidth + float(column) * square, z0 = finish - square + float(row) * square;
            AddBox(*mesh, vec3(x0, y0, z0), vec3(x0 + square, y1 + 0.002f, z0 + square));
        }
    close(from);
    return mesh;
}
