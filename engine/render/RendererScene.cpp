// The scene walk: what the camera sees, gathered and sorted into batches, once per frame.
#include "engine/render/detail/RendererImpl.h"

#include "engine/physics/Shots.h"
#include "engine/render/ShotLooks.h"

namespace engine {

// Has to run before Collect, whose culling and depths use the planes and camera vectors set here.
void Renderer::Impl::SetFrameConstants(Camera& cam) {
    mat4 view = cam.viewMatrix();
    viewProj = cam.projectionMatrix() * view;
    Transform& t = cam.transform();
    cameraPos = t.position();
    camRight = t.right();
    camUp = t.up();
    camForward = t.forward();
    // Frustum planes (Gribb and Hartmann), each as (normal, distance), inside >= 0.
    const mat4& m = viewProj;
    // glm stores matrices by column, so a row is picked out of all four columns.
    auto row = [&](int r) { return vec4(m[0][r], m[1][r], m[2][r], m[3][r]); };
    planes = {row(3) + row(0), row(3) - row(0), row(3) + row(1), row(3) - row(1), row(3) + row(2), row(3) - row(2)};
    // With unit normals the plane equation gives a distance in world units, which Visible can
    // compare with a radius.
    for (vec4& p : planes) p /= glm::length(vec3(p));
}

// Rejects a sphere only when it lies wholly behind one plane. One near a corner of the view may
// pass though it is out of sight, which costs a draw but loses nothing.
bool Renderer::Impl::Visible(const vec3& centre, float radius) const {
    for (const vec4& p : planes)
        if (glm::dot(vec3(p), centre) + p.w < -radius) return false;
    return true;
}

void Renderer::Impl::Collect(Scene& scene) {
    opaque.clear();
    transparent.clear();
    shadows.clear();
    particlesAlpha.clear();
    particlesAdd.clear();
    for (auto& v : labelVerts) v.clear();
    for (auto& v : labelTopVerts) v.clear();
    renderers.clear();
    labels.clear();
    effects.clear();
    const RenderSettings* found = nullptr;
    // The walk only sorts components into lists; the work on them waits until the settings are
    // known. The first RenderSettings met wins.
    scene.ForEachActive([&](Component& c) {
        if (auto* r = dynamic_cast<MeshRenderer*>(&c)) renderers.push_back(r);
        else if (auto* l = dynamic_cast<TextLabel*>(&c)) labels.push_back(l);
        else if (auto* p = dynamic_cast<ParticleEffect*>(&c)) effects.push_back(p);
        else if (auto* rs = dynamic_cast<RenderSettings*>(&c); rs && !found) found = rs;
    });
    // Must precede CollectRenderer, which reads the shadow height and strength from the copy.
    CopySettings(found ? *found : RenderSettings::Defaults());
    for (MeshRenderer* r : renderers) CollectRenderer(*r);
    CollectShots();
    for (TextLabel* l : labels) CollectLabel(*l);
    for (ParticleEffect* p : effects) CollectParticles(*p);
}

void Renderer::Impl::CollectRenderer(MeshRenderer& r) {
    auto* filter = r.gameObject().GetComponent<MeshFilter>();
    if (!filter || !filter->mesh || filter->mesh->indices.empty()) return;
    GpuMesh* g = Track(filter->mesh);
    mat4 model = r.transform().localToWorldMatrix();
    // The length of each basis column is the scale along that axis, whatever the rotation.
    vec3 scale(glm::length(vec3(model[0])), glm::length(vec3(model[1])), glm::length(vec3(model[2])));
    vec3 centre = vec3(model * vec4(g->bounds.center, 1.0f));
    // Half the diagonal of the scaled box, so the sphere encloses the mesh however it is turned.
    float radius = glm::length(g->bounds.extents * scale);

    if (r.castShadow) {
        // Without a set radius, the wider horizontal half-size plus 15 percent: half-sizes of 0.5
        // at scale 2 give a disc of 1.15.
        float disc = r.shadowRadius > 0 ? r.shadowRadius
                                        : std::max(g->bounds.extents.x * scale.x, g->bounds.extents.z * scale.z) * 1.15f;
        float bottom = centre.y - g->bounds.extents.y * scale.y;
        float height = bottom - settings.shadowPlaneHeight;
        // The shadow fades as the object rises; nothing under objects below the ground.
        if (height > -0.05f && disc > 0) {
            // A disc of radius 1 fades out over 7 units of height. At 3.5 the fade is 0.5, so the
            // shadow has half its strength and its radius grows by 15 percent.
            float fade = 1.0f - std::clamp(height / (disc * 6.0f + 1.0f), 0.0f, 1.0f);
            if (fade > 0.01f && Visible({centre.x, settings.shadowPlaneHeight, centre.z}, disc))
                shadows.push_back({{centre.x, settings.shadowPlaneHeight + 0.01f, centre.z, disc * (1.0f + 0.3f * (1.0f - fade))},
                                   settings.shadowStrength * fade});
        }
    }
    // Tested after the shadow, because an object out of view can still have its shadow in view.
    if (!Visible(centre, radius)) return;
    float depth = glm::dot(centre - cameraPos, camForward);
    for (size_t slot = 0; slot < r.sharedMaterials.size(); ++slot) {
        const Material* m = r.sharedMaterials[slot].get();
        // An empty slot draws nothing, but later slots keep their own sub-mesh numbers.
        if (!m) continue;
        Item item;
        item.mesh = filter->mesh.get();
        // Slots past the end repeat the last sub-mesh: with two sub-meshes, slot 3 draws number 1.
        // The size is unsigned, so this relies on the tracked mesh having at least one.
        item.subMesh = uint32_t(std::min(slot, g->subMeshes.size() - 1));
        item.slot = uint32_t(slot);
        item.depth = depth;
        // Counting both lists gives each item a distinct number that rises in the order of
        // gathering.
        item.order = uint32_t(opaque.size() + transparent.size());
        Color e = m->EffectiveEmission();
        // The fourth emission component carries the unlit flag, so lit and unlit items share one
        // instance layout.
        item.instance = {model, m->color.ToVec4(), vec4(e.r, e.g, e.b, m->unlit ? 1.0f : 0.0f)};
        (m->transparent ? transparent : opaque).push_back(item);
    }
}

// The pool's shots, each drawn as its look says, turned along its way.
void Renderer::Impl::CollectShots() {
    const ShotPool* pool = ShotPool::Find();
    if (!pool) return;
    // Look 0 is skipped below, so the first shot drawn always differs from this and triggers a
    // lookup.
    uint16_t lastLook = 0;
    const ShotLook* look = nullptr;
    GpuMesh* g = nullptr;
    for (uint32_t s : pool->live()) {
        const uint16_t id = pool->lookAt(s);
        if (id == 0) continue;
        // Neighbouring shots with the same look reuse the mesh found for the first of them. A look
        // without a usable mesh or material leaves g null, and its whole run is skipped.
        if (id != lastLook) {
            lastLook = id;
            look = ShotLooks::Of(id);
            g = look && look->mesh && !look->mesh->indices.empty() && look->material ? Track(look->mesh) : nullptr;
        }
        if (!g) continue;
        const vec3 way = pool->directionAt(s);
        const float length = glm::length(way);
        // A shot with no direction points along +x rather than dividing by zero.
        const vec3 x = length > 1e-9f ? way / length : vec3(1.0f, 0.0f, 0.0f);
        vec3 z = glm::cross(x, vec3(0.0f, 1.0f, 0.0f));
        // For a shot flying straight up or down the cross product vanishes, so +z stands in as the
        // side axis. For one flying along +x the axes come out as plain x, y and z.
        z = glm::length(z) > 1e-6f ? glm::normalize(z) : vec3(0.0f, 0.0f, 1.0f);
        const vec3 y = glm::cross(z, x);
        const vec3 at = pool->positionAt(s);
        mat4 model(vec4(x * look->scale.x, 0.0f), vec4(y * look->scale.y, 0.0f), vec4(z * look->scale.z, 0.0f), vec4(at, 1.0f));
        const vec3 centre = vec3(model * vec4(g->bounds.center, 1.0f));
        // A mirrored look has negative scale, and abs keeps each half-size positive.
        const float radius = glm::length(g->bounds.extents * glm::abs(look->scale));
        if (!Visible(centre, radius)) continue;
        const Material* m = look->material.get();
        Item item;
        item.mesh = look->mesh.get();
        item.subMesh = 0;
        item.slot = 0;
        item.depth = glm::dot(centre - cameraPos, camForward);
        item.order = uint32_t(opaque.size() + transparent.size());
        const Color e = m->EffectiveEmission();
        item.instance = {model, m->color.ToVec4(), vec4(e.r, e.g, e.b, m->unlit ? 1.0f : 0.0f)};
        (m->transparent ? transparent : opaque).push_back(item);
    }
}

void Renderer::Impl::CollectParticles(ParticleEffect& p) {
    const auto& list = p.particles();
    if (list.empty()) return;
    auto* pr = p.gameObject().GetComponent<ParticleRenderer>();
    bool additive = pr && pr->blend == ParticleBlend::Additive;
    float sizeScale = pr ? pr->sizeScale : 1.0f;
    mat4 toWorld = p.simulationToWorld();
    auto& out = additive ? particlesAdd : particlesAlpha;
    for (const auto& q : list) {
        vec3 w = vec3(toWorld * vec4(q.position, 1.0f));
        if (!Visible(w, q.size)) continue;
        // The particle's size goes in the fourth component of its centre, and its rotation is
        // turned from degrees to radians.
        out.push_back({vec4(w, q.size * sizeScale), q.color.ToVec4(), q.rotation * math::kDeg2Rad});
    }
}

// Builds the frame's draw lists in a fixed order: the camera constants first, then the scene walk
// that culls with them, then the batches made from the collected items.
void Renderer::Impl::Prepare() {
    stats = RenderStats{};
    ++frame;
    prepared = true;
    Camera* cam = Engine::HasCurrent() ? Camera::main() : nullptr;
    haveCamera = cam != nullptr;
    // Cleared before the camera check, so that a frame without a camera does not keep the last
    // frame's items and batches.
    opaque.clear();
    transparent.clear();
    opaqueBatches.clear();
    transparentBatches.clear();
    if (!cam) {
        // Nothing to film; the background still takes the scene's colour.
        RenderSettings* found = RenderSettings::Find();
        CopySettings(found ? *found : RenderSettings::Defaults());
        return;
    }
    SetFrameConstants(*cam);
    Collect(Engine::Current().activeScene());
    BuildBatches(opaque, false, instancing, opaqueInstances, opaqueBatches);
    BuildBatches(transparent, true, instancing, transparentInstances, transparentBatches);
    // Back to front, so that soft edges blend over what lies behind them.
    vec3 eye = cameraPos, fwd = camForward;
    // Sorted by distance along the view direction, the same measure the items use for depth.
    // Additive particles are left unsorted, since a sum does not depend on its order.
    std::sort(particlesAlpha.begin(), particlesAlpha.end(), [&](const ParticleInstance& a, const ParticleInstance& b) {
        return glm::dot(vec3(a.centre) - eye, fwd) > glm::dot(vec3(b.centre) - eye, fwd);
    });
}

// Copies field by field, so a setting added to RenderSettings takes effect only once it is copied
// here too.
void Renderer::Impl::CopySettings(const RenderSettings& s) {
    // A vector of almost no length gives no direction, so the sun then shines straight down. Other
    // values are kept as given, without being normalised.
    settings.sunDirection = glm::length(s.sunDirection) > 1e-6f ? s.sunDirection : vec3(0, -1, 0);
    settings.sunColor = s.sunColor;
    settings.sunIntensity = s.sunIntensity;
    settings.ambientSky = s.ambientSky;
    settings.ambientEquator = s.ambientEquator;
    settings.ambientGround = s.ambientGround;
    settings.fog = s.fog;
    settings.fogColor = s.fogColor;
    settings.fogStart = s.fogStart;
    settings.fogEnd = s.fogEnd;
    settings.clearColor = s.clearColor;
    settings.shadowStrength = s.shadowStrength;
    settings.shadowPlaneHeight = s.shadowPlaneHeight;
}

}
