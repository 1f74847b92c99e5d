#pragma once
// The renderer's inside, shared by its files: the scene walk and batching (RendererScene.cpp),
// labels and screen text (RendererLabels.cpp) and GL submission (RendererGl.cpp).
#include "engine/render/detail/Renderer.h"

#include "engine/core/Camera.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/core/Screen.h"
#include "engine/core/Transform.h"
#include "engine/fx/ParticleEffect.h"
#include "engine/render/Draw2D.h"
#include "engine/render/Font.h"
#include "engine/render/MeshFilter.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/ParticleRenderer.h"
#include "engine/render/RenderSettings.h"
#include "engine/render/TextLabel.h"
#include "engine/render/detail/Shaders.h"

#include "engine/platform/detail/GlApi.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <tuple>
#include <unordered_map>

namespace engine::render_detail {

// One mesh instance: its world matrix, base colour and emission (alpha 1: unlit).
struct Instance {
    mat4 model;
    vec4 color;
    vec4 emission;
};
static_assert(sizeof(Instance) == 24 * sizeof(float));

struct ShadowInstance {
    vec4 disc;       // centre x, ground y, centre z, radius
    float strength;
};

struct ParticleInstance {
    vec4 centre;     // xyz, size
    vec4 color;
    float rotation;  // radians
};

struct LabelVertex {
    vec3 pos;
    vec2 uv;
    vec4 color;
    vec4 outlineColor;
    float outline;
};

struct UiVertex {
    vec2 pos;
    vec2 local;
    vec4 color;
    vec4 shape;
    vec4 outlineColor;
    vec2 mode;
};

// A mesh as the renderer knows it: its bounds and sub-meshes (kept up to date while the frame
// is prepared) and its GL buffers (filled when the frame is submitted).
struct GpuMesh {
    std::weak_ptr<Mesh> source;
    uint64_t version = 0;
    bool needsUpload = true;
    GLuint vao = 0, vbo = 0, ibo = 0;
    std::vector<SubMesh> subMeshes;
    Bounds bounds;
    uint64_t lastUsed = 0;
};

struct GpuFont {
    GLuint texture = 0;
    uint64_t version = 0;
};

// A draw of one sub-mesh for a run of instances.
struct Batch {
    Mesh* mesh;
    uint32_t subMesh;
    uint32_t slot;        // later slots draw over earlier ones
    uint32_t first, count;
};

// What the scene walk found for one (mesh, sub-mesh) in one pass.
struct Item {
    Mesh* mesh;
    uint32_t subMesh;
    uint32_t slot;
    float depth;          // view distance (transparent sorting)
    uint32_t order;       // walk order, to keep sorting stable without a merge buffer
    Instance instance;
};

inline vec3 Rgb(const Color& c) { return {c.r, c.g, c.b}; }

inline void SetFloatAttrib(GLuint index, int size, GLsizei stride, size_t offset, bool perInstance) {
    glEnableVertexAttribArray(index);
    glVertexAttribPointer(index, size, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(offset));
    glVertexAttribDivisor(index, perInstance ? 1 : 0);
}

}

namespace engine {

using namespace render_detail;

struct Renderer::Impl {
    bool initTried = false, ok = false;
    bool instancing = true;
    int width = 0, height = 0;
    // The game's part of the frame (letterboxing); empty: the whole frame.
    int areaX = 0, areaY = 0, areaWidth = 0, areaHeight = 0;
    RenderStats stats;
    uint64_t frame = 0;

    GLuint meshProg = 0, shadowProg = 0, particleProg = 0, labelProg = 0, uiProg = 0;
    GLuint instanceVbo = 0;
    GLuint quadVao = 0, quadVbo = 0;             // unit corners for shadows and particles
    GLuint shadowVbo = 0, particleVbo = 0;
    GLuint labelVao = 0, labelVbo = 0;
    GLuint uiVao = 0, uiVbo = 0;
    std::unordered_map<Mesh*, GpuMesh> meshes;
    std::unordered_map<Font*, GpuFont> fonts;
    std::unordered_map<GLuint, std::unordered_map<std::string, GLint>> uniforms;

    // Per-frame scratch, kept to reuse the memory.
    std::vector<Item> opaque, transparent;
    std::vector<MeshRenderer*> renderers;
    std::vector<TextLabel*> labels;
    std::vector<ParticleEffect*> effects;
    std::vector<Instance> opaqueInstances, transparentInstances;
    std::vector<Batch> opaqueBatches, transparentBatches;
    bool prepared = false, haveCamera = false;
    std::vector<ShadowInstance> shadows;
    std::vector<ParticleInstance> particlesAlpha, particlesAdd;
    std::vector<LabelVertex> labelVerts[2], labelTopVerts[2];
    std::vector<UiVertex> uiVerts;

    // Frame constants.
    mat4 viewProj{1.0f};
    vec3 cameraPos{0.0f}, camRight{1, 0, 0}, camUp{0, 1, 0}, camForward{0, 0, 1};
    std::array<vec4, 6> planes{};
    RenderSettings settings;   // copied values only (never added to a scene)

    ~Impl() { Release(); }

    GLint U(GLuint prog, const char* name) {
        auto& m = uniforms[prog];
        auto it = m.find(name);
        if (it != m.end()) return it->second;
        GLint loc = glGetUniformLocation(prog, name);
        m.emplace(name, loc);
        return loc;
    }

    bool Init();

    void Release();

    // ---------------------------------------------------------------- resources

    GpuMesh* Track(const MeshPtr& mesh);

    void Upload(GpuMesh& g);

    void DropUnusedMeshes();

    GLuint FontTexture(Font& font);

    // ---------------------------------------------------------------- frame set-up

    void SetFrameConstants(Camera& cam);

    bool Visible(const vec3& centre, float radius) const;

    void CommonUniforms(GLuint prog);

    // ---------------------------------------------------------------- scene walk

    // One walk over the scene's live components finds everything the frame draws, and the
    // scene's render settings on the way.
    void Collect(Scene& scene);

    void CollectRenderer(MeshRenderer& r);
    void CollectShots();

    void CollectLabel(TextLabel& l);

    void CollectParticles(ParticleEffect& p);

    // ---------------------------------------------------------------- passes

    static void BuildBatches(std::vector<Item>& items, bool sortByDepth, bool instancing, std::vector<Instance>& instances,
                             std::vector<Batch>& batches) {
        if (sortByDepth) {
            std::sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
                return a.depth != b.depth ? a.depth > b.depth : a.order < b.order;
            });
        } else {
            std::sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
                return std::tie(a.slot, a.mesh, a.subMesh, a.order) < std::tie(b.slot, b.mesh, b.subMesh, b.order);
            });
        }
        instances.clear();
        batches.clear();
        for (const Item& it : items) {
            bool join = instancing && !batches.empty() && batches.back().mesh == it.mesh &&
                        batches.back().subMesh == it.subMesh && batches.back().slot == it.slot;
            if (!join) batches.push_back({it.mesh, it.subMesh, it.slot, uint32_t(instances.size()), 0});
            instances.push_back(it.instance);
            ++batches.back().count;
        }
    }

    void DrawBatches(const std::vector<Instance>& instances, const std::vector<Batch>& batches);

    void MeshUniforms();

    void DrawShadows();

    void DrawLabels(std::vector<LabelVertex> (&verts)[2], bool onTop);

    void DrawParticles(const std::vector<ParticleInstance>& list, bool additive);

    void Viewport();

    // Bars beside a letterboxed game are black; the game's part takes its scene's colour.
    void ClearFrame(const Color& color);

    // Everything the frame needs that is not GL: the scene walk, batching, label layout.
    void Prepare();

    void Submit();

    void CopySettings(const RenderSettings& s);

    // ---------------------------------------------------------------- 2D

    void PushUiQuad(const Rect& r, vec2 localMin, vec2 localMax, const vec4& color, const vec4& shape,
                    const vec4& outlineColor, vec2 mode) {
        UiVertex a{{r.x, r.y}, localMin, color, shape, outlineColor, mode};
        UiVertex b{{r.x + r.width, r.y}, {localMax.x, localMin.y}, color, shape, outlineColor, mode};
        UiVertex c{{r.x + r.width, r.y + r.height}, localMax, color, shape, outlineColor, mode};
        UiVertex d{{r.x, r.y + r.height}, {localMin.x, localMax.y}, color, shape, outlineColor, mode};
        uiVerts.insert(uiVerts.end(), {a, b, c, a, c, d});
    }

    void PushUiText(const Draw2D::Command& cmd, vec2 shift, const Color& color, bool outline);

    void Render2D(std::vector<Draw2D::Command>& cmds);
};

}
