/*
 * Turns mouse input over the 3D view into camera moves and session calls, and draws each object's
 * number on top of the scene. A click is converted from window points to view pixels, cast as a
 * ray onto the ground plane and read as a place on the road; picking goes the other way,
 * projecting objects back into window points. Handle keeps a press, its anchor and whether it has
 * moved across frames, so a click and a drag can be told apart. Changes to the level go through
 * the session, which owns selection and undo.
 */
#include "authoring/EditorView.h"

#include "authoring/EditorCamera.h"
#include "authoring/EditorLayout.h"
#include "authoring/EditorSession.h"
#include "authoring/LevelEditor.h"
#include "engine/core/Camera.h"
#include "engine/core/GameObject.h"
#include "engine/core/Screen.h"
#include "engine/core/Transform.h"
#include "engine/path/SplineComputer.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

using engine::vec2;
using engine::vec3;
using Quarrow::Authoring::PlacedKind;
using Quarrow::Authoring::PlacedObject;
using Quarrow::Authoring::RoadPlace;

namespace {

// Also the radius of the ring around a selected object, so the ring shows the area that picks it.
constexpr float kPickRadius = 26.0f;     // pixels around an object's centre that pick it
constexpr float kLabelDistance = 45.0f;  // world units from the camera within which numbers are drawn

ImU32 KindColour(PlacedKind kind) {
    switch (kind) {
    case PlacedKind::Block: return IM_COL32(255, 255, 255, 255);
    case PlacedKind::Barrel: return IM_COL32(255, 140, 60, 255);
    case PlacedKind::Enemy: return IM_COL32(255, 90, 90, 255);
    case PlacedKind::Boss: return IM_COL32(200, 120, 255, 255);
    case PlacedKind::Crowd: return IM_COL32(120, 200, 255, 255);
    }
    return IM_COL32_WHITE;
}

using Quarrow::Authoring::EditorLayout;

// The view between the panels, in window points, and drawable pixels to a point.
EditorLayout::Rect ViewRect() {
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    return EditorLayout::View(display.x, display.y);
}
float PixelsPerPoint() {
    const float s = ImGui::GetIO().DisplayFramebufferScale.x;
    // A scale of 0 would spoil the conversion between points and pixels, so it counts as 1. At a
    // scale of 2, 100 points are 200 pixels.
    return s > 0.0f ? s : 1.0f;
}

// ImGui's window points (origin top left) and the view's pixels (origin bottom left), which
// are the pixels the camera draws and the engine's touches use.
vec2 ToEngine(vec2 p) { return EditorLayout::ToView(ViewRect(), PixelsPerPoint(), p); }
vec2 ToImGui(vec2 p) { return EditorLayout::ToWindow(ViewRect(), PixelsPerPoint(), p); }

}

// Takes the road as straight along +z from 0, so the last spline point's z is its length. 0 means
// there is no road, which PlaceOfWorldPoint turns into percent 0.
float EditorView::RoadLength() const {
    if (!session || !session->attached()) return 0.0f;
    const LevelEditor& e = session->editor();
    if (!e.mainSpline || e.mainSpline->GetPoints().empty()) return 0.0f;
    return e.mainSpline->GetPoints().back().position.z;
}

void EditorView::FrameRoad() {
    if (!camera) return;
    // Without a road the view still frames 10 units. A road of 120 gives centre 60 and radius 60.
    const float length = std::max(RoadLength(), 10.0f);
    camera->Frame(vec3(0.0f, 0.0f, length * 0.5f), length * 0.5f);
}

void EditorView::ViewStart() {
    if (!camera) return;
    // Looks at the middle of a short road but no further than 32 along a long one: length 40 gives
    // 20, 120 gives 32, no road gives 5.
    camera->target = vec3(0.0f, 0.0f, std::min(std::max(RoadLength(), 10.0f) * 0.5f, 32.0f));
    camera->yaw = 28.0f;
    camera->pitch = 38.0f;
    camera->distance = 38.0f;
    // The fields were set directly, so the camera has to be told to take them over.
    camera->Apply();
}

void EditorView::FrameSelection() {
    if (!camera || !session) return;
    auto objects = session->Objects();
    // The bounds start inside out, so the first object sets both corners.
    vec3 lo(1e9f), hi(-1e9f);
    int n = 0;
    for (int index : session->selection()) {
        if (index < 0 || index >= int(objects.size())) continue;
        const vec3 p = objects[size_t(index)]->transform().position();
        lo = glm::min(lo, p);
        hi = glm::max(hi, p);
        ++n;
    }
    if (n == 0) return FrameRoad();
    // A single object has no extent, so the radius is at least 4; two objects 20 apart give 10.
    camera->Frame((lo + hi) * 0.5f, std::max(glm::length(hi - lo) * 0.5f, 4.0f));
}

// Intersects the mouse ray with the plane y = 0. The hit may lie beside or beyond the road, since
// limiting it is left to SnapPlace; on false, place is unchanged.
bool EditorView::RoadPointUnderMouse(vec2 mouse, RoadPlace& place) const {
    const engine::Camera* cam = camera ? camera->GetComponent<engine::Camera>() : nullptr;
    if (!cam) return false;
    const engine::Ray ray = cam->ScreenPointToRay(ToEngine(mouse));
    // A ray almost level with the ground would divide by nearly zero.
    if (std::fabs(ray.direction.y) < 1e-5f) return false;
    const float t = -ray.origin.y / ray.direction.y;
    // The plane lies behind the camera. From height 20 with a direction y of -0.5, t is 40 and the
    // hit counts.
    if (t <= 0.0f) return false;
    const vec3 hit = ray.GetPoint(t);
    place = Quarrow::Authoring::PlaceOfWorldPoint(hit.x, hit.z, RoadLength());
    return true;
}

int EditorView::PickObject(vec2 mouse) const {
    const engine::Camera* cam = camera ? camera->GetComponent<engine::Camera>() : nullptr;
    if (!cam) return -1;
    auto objects = session->Objects();
    int best = -1;
    float bestDistance = kPickRadius;
    for (size_t i = 0; i < objects.size(); ++i) {
        const vec3 s = cam->WorldToScreenPoint(objects[i]->transform().position() + vec3(0.0f, 0.5f, 0.0f));
        if (s.z <= 0.0f) continue;
        // Measured in window points, the mouse's own unit, so the pick area has the same size on a
        // high-density display.
        const float d = glm::length(ToImGui(vec2(s.x, s.y)) - mouse);
        // The limit starts at the pick radius and shrinks with each hit, so the nearest centre
        // wins and a tie keeps the earlier object.
        if (d < bestDistance) {
            bestDistance = d;
            best = int(i);
        }
    }
    return best;
}

void EditorView::Handle() {
    ImGuiIO& io = ImGui::GetIO();
    const vec2 mouse(io.MousePos.x, io.MousePos.y);
    // Guards only the start of an action. A drag already under way goes on over a panel, and its
    // release is still noticed there.
    const bool overPanels = io.WantCaptureMouse || !ViewRect().Contains(mouse);
    const bool snap = !io.KeyAlt;

    if (camera && !overPanels) {
        if (io.MouseWheel != 0.0f) camera->Zoom(io.MouseWheel);
        if (ImGui::IsMouseDragging(ImGuiMouseButton_Right, 0.0f))
            camera->Orbit(io.MouseDelta.x * 0.3f, io.MouseDelta.y * 0.3f);
        // ImGui's y grows downwards, so it is negated for the pan.
        if (ImGui::IsMouseDragging(ImGuiMouseButton_Middle, 0.0f))
            camera->Pan(io.MouseDelta.x, -io.MouseDelta.y, ViewRect().height);
    }

    if (ImGui::IsMouseClicked(ImGuiMouseButton_Left) && !overPanels) {
        RoadPlace place;
        const bool onRoad = RoadPointUnderMouse(mouse, place);
        if (placing) {
            if (onRoad) session->Place(*placing, Quarrow::Authoring::SnapPlace(place, snap));
            if (!io.KeyShift) placing.reset();  // Shift keeps placing
            // Returning here keeps a placing click from also picking or dragging an object.
            return;
        }
        const int picked = PickObject(mouse);
        if (picked < 0) {
            if (!io.KeyShift) session->SelectNone();
            return;
        }
        // A plain click on an object that is already selected changes nothing, so a group can be
        // dragged by any of its members; with Shift it toggles.
        if (!session->IsSelected(picked) || io.KeyShift) session->Select(picked, io.KeyShift);
        // A Shift-click may just have dropped the object, in which case no drag starts.
        leftDown_ = onRoad && session->IsSelected(picked);
        dragMoved_ = false;
        pressAt_ = mouse;
        dragAnchor_ = place;
    }
    if (leftDown_ && ImGui::IsMouseDown(ImGuiMouseButton_Left)) {
        RoadPlace place;
        // Up to 3 points of movement is still a click. Once past that, the drag also follows the
        // mouse back to its starting point.
        if ((dragMoved_ || glm::length(mouse - pressAt_) > 3.0f) && RoadPointUnderMouse(mouse, place)) {
            dragMoved_ = true;
            session->DragSelection(dragAnchor_, place, snap);
        }
    }
    if (leftDown_ && !ImGui::IsMouseDown(ImGuiMouseButton_Left)) {
        leftDown_ = false;
        // The session starts its drag with the first real move, so a plain click has nothing to
        // end.
        if (dragMoved_) session->EndDrag();
    }
}

// Every object's number over it in the view, the selection ringed.
void EditorView::DrawLabels() {
    const engine::Camera* cam = camera ? camera->GetComponent<engine::Camera>() : nullptr;
    if (!cam) return;
    // This list is drawn behind ImGui's windows, so labels don't cover the panels.
    ImDrawList* draw = ImGui::GetBackgroundDrawList();
    auto objects = session->Objects();
    for (size_t i = 0; i < objects.size(); ++i) {
        PlacedObject o;
        if (!Quarrow::Authoring::CaptureObject(*objects[i], o)) continue;
        const vec3 s = cam->WorldToScreenPoint(objects[i]->transform().position() + vec3(0.0f, 1.6f, 0.0f));
        const bool selected = session->IsSelected(int(i));
        // Far away the numbers would pile up: there the blocks' own numbers do, the selection keeps its own.
        if (s.z <= 0.0f || (s.z > kLabelDistance && !selected)) continue;
        const vec2 p = ToImGui(vec2(s.x, s.y));
        if (!ViewRect().Contains(p)) continue;  // beyond the view: under a panel
        char text[32];
        std::snprintf(text, sizeof text, "%d", o.marker.hp);
        const ImVec2 size = ImGui::CalcTextSize(text);
        // Centred over the projected point, with the text's lower edge on it.
        const ImVec2 at(p.x - size.x * 0.5f, p.y - size.y);
        draw->AddRectFilled(ImVec2(at.x - 4, at.y - 2), ImVec2(at.x + size.x + 4, at.y + size.y + 2),
                            selected ? IM_COL32(255, 200, 40, 230) : IM_COL32(30, 34, 60, 190), 4.0f);
        draw->AddText(at, selected ? IM_COL32(20, 20, 20, 255) : KindColour(o.kind), text);
        if (selected) {
            // The same half unit of height that PickObject aims at, so ring and pick area share a
            // centre.
            const vec3 c = cam->WorldToScreenPoint(objects[i]->transform().position() + vec3(0.0f, 0.5f, 0.0f));
            const vec2 q = ToImGui(vec2(c.x, c.y));
            draw->AddCircle(ImVec2(q.x, q.y), kPickRadius, IM_COL32(255, 200, 40, 255), 24, 2.5f);
        }
    }
}
