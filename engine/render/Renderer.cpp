#include "engine/render/Renderer.h"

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

#include "engine/platform/GlApi.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <tuple>
#include <unordered_map>

namespace engine {

namespace {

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

GLuint Compile(GLenum stage, const std::string& text, const char* name) {
    GLuint s = glCreateShader(stage);
    const char* src = text.c_str();
    glShaderSource(s, 1, &src, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[2048] = {};
        glGetShaderInfoLog(s, sizeof log, nullptr, log);
        Log::Error(std::string("[Renderer] shader ") + name + " does not compile: " + log);
        glDeleteShader(s);
        return 0;
    }
    return s;
}

constexpr auto kDialect = gl::kEs3 ? detail::ShaderDialect::Es300 : detail::ShaderDialect::Desktop330;

GLuint Link(const detail::ShaderProgramSource& p) {
    GLuint vs = Compile(GL_VERTEX_SHADER, detail::ShaderText(p.vertex, kDialect, false), p.name);
    GLuint fs = Compile(GL_FRAGMENT_SHADER, detail::ShaderText(p.fragment, kDialect, true), p.name);
    if (!vs || !fs) return 0;
    GLuint prog = glCreateProgram();
    glAttachShader(prog, vs);
    glAttachShader(prog, fs);
    glLinkProgram(prog);
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = 0;
    glGetProgramiv(prog, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[2048] = {};
        glGetProgramInfoLog(prog, sizeof log, nullptr, log);
        Log::Error(std::string("[Renderer] program ") + p.name + " does not link: " + log);
        glDeleteProgram(prog);
        return 0;
    }
    return prog;
}

vec3 Rgb(const Color& c) { return {c.r, c.g, c.b}; }

void SetFloatAttrib(GLuint index, int size, GLsizei stride, size_t offset, bool perInstance) {
    glEnableVertexAttribArray(index);
    glVertexAttribPointer(index, size, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(offset));
    glVertexAttribDivisor(index, perInstance ? 1 : 0);
}

}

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

    bool Init() {
        if (initTried) return ok;
        initTried = true;
        // GL entry points resolve against whatever context is current; without one there is
        // nothing to draw into.
        if (!gl::ContextIsUsable()) {
            Log::Error("[Renderer] no OpenGL 3.3 context is current; nothing will be drawn");
            return false;
        }
        for (const auto& p : detail::ShaderPrograms()) {
            GLuint prog = Link(p);
            if (!prog) return false;
            std::string n = p.name;
            if (n == "mesh") meshProg = prog;
            else if (n == "shadow") shadowProg = prog;
            else if (n == "particle") particleProg = prog;
            else if (n == "label") labelProg = prog;
            else if (n == "ui") uiProg = prog;
        }
        glGenBuffers(1, &instanceVbo);
        glGenBuffers(1, &shadowVbo);
        glGenBuffers(1, &particleVbo);

        const float corners[] = {-1, -1, 1, -1, 1, 1, -1, -1, 1, 1, -1, 1};
        glGenVertexArrays(1, &quadVao);
        glGenBuffers(1, &quadVbo);
        glBindVertexArray(quadVao);
        glBindBuffer(GL_ARRAY_BUFFER, quadVbo);
        glBufferData(GL_ARRAY_BUFFER, sizeof corners, corners, GL_STATIC_DRAW);
        SetFloatAttrib(0, 2, 0, 0, false);

        glGenVertexArrays(1, &labelVao);
        glGenBuffers(1, &labelVbo);
        glBindVertexArray(labelVao);
        glBindBuffer(GL_ARRAY_BUFFER, labelVbo);
        const auto ls = GLsizei(sizeof(LabelVertex));
        SetFloatAttrib(0, 3, ls, offsetof(LabelVertex, pos), false);
        SetFloatAttrib(1, 2, ls, offsetof(LabelVertex, uv), false);
        SetFloatAttrib(2, 4, ls, offsetof(LabelVertex, color), false);
        SetFloatAttrib(3, 4, ls, offsetof(LabelVertex, outlineColor), false);
        SetFloatAttrib(4, 1, ls, offsetof(LabelVertex, outline), false);

        glGenVertexArrays(1, &uiVao);
        glGenBuffers(1, &uiVbo);
        glBindVertexArray(uiVao);
        glBindBuffer(GL_ARRAY_BUFFER, uiVbo);
        const auto us = GLsizei(sizeof(UiVertex));
        SetFloatAttrib(0, 2, us, offsetof(UiVertex, pos), false);
        SetFloatAttrib(1, 2, us, offsetof(UiVertex, local), false);
        SetFloatAttrib(2, 4, us, offsetof(UiVertex, color), false);
        SetFloatAttrib(3, 4, us, offsetof(UiVertex, shape), false);
        SetFloatAttrib(4, 4, us, offsetof(UiVertex, outlineColor), false);
        SetFloatAttrib(5, 2, us, offsetof(UiVertex, mode), false);
        glBindVertexArray(0);
        ok = true;
        return true;
    }

    void Release() {
        if (!ok) return;
        ok = false;
        initTried = false;
        if (!glGetString(GL_VERSION)) return;   // the context is gone already
        for (auto& [_, g] : meshes) {
            glDeleteVertexArrays(1, &g.vao);
            glDeleteBuffers(1, &g.vbo);
            glDeleteBuffers(1, &g.ibo);
        }
        meshes.clear();
        for (auto& [_, f] : fonts) glDeleteTextures(1, &f.texture);
        fonts.clear();
        for (GLuint p : {meshProg, shadowProg, particleProg, labelProg, uiProg}) glDeleteProgram(p);
        for (GLuint b : {instanceVbo, shadowVbo, particleVbo, quadVbo, labelVbo, uiVbo}) glDeleteBuffers(1, &b);
        for (GLuint a : {quadVao, labelVao, uiVao}) glDeleteVertexArrays(1, &a);
        uniforms.clear();
    }

    // ---------------------------------------------------------------- resources

    GpuMesh* Track(const MeshPtr& mesh) {
        GpuMesh& g = meshes[mesh.get()];
        g.lastUsed = frame;
        if (g.version == mesh->version() && g.source.lock() == mesh) return &g;
        g.source = mesh;
        g.version = mesh->version();
        g.bounds = mesh->bounds();
        g.subMeshes.clear();
        for (size_t i = 0; i < mesh->subMeshCount(); ++i) g.subMeshes.push_back(mesh->subMesh(i));
        g.needsUpload = true;
        return &g;
    }

    void Upload(GpuMesh& g) {
        if (!g.needsUpload) return;
        MeshPtr mesh = g.source.lock();
        if (!mesh) return;
        g.needsUpload = false;
        if (!g.vao) {
            glGenVertexArrays(1, &g.vao);
            glGenBuffers(1, &g.vbo);
            glGenBuffers(1, &g.ibo);
        }
        // Positions and normals interleaved; a mesh without (enough) normals gets them from its
        // faces here, as RecalculateNormals would, without touching the mesh.
        const std::vector<vec3>* normals = &mesh->normals;
        std::vector<vec3> computed;
        if (mesh->normals.size() != mesh->vertices.size()) {
            Mesh copy;
            copy.vertices = mesh->vertices;
            copy.indices.reserve(mesh->indices.size());
            for (size_t i = 0; i + 2 < mesh->indices.size(); i += 3) {
                uint32_t a = mesh->indices[i], b = mesh->indices[i + 1], c = mesh->indices[i + 2];
                if (a < copy.vertices.size() && b < copy.vertices.size() && c < copy.vertices.size())
                    copy.indices.insert(copy.indices.end(), {a, b, c});
            }
            copy.RecalculateNormals();
            computed = std::move(copy.normals);
            normals = &computed;
        }
        std::vector<float> data;
        data.reserve(mesh->vertices.size() * 6);
        for (size_t i = 0; i < mesh->vertices.size(); ++i) {
            const vec3& p = mesh->vertices[i];
            const vec3& n = (*normals)[i];
            data.insert(data.end(), {p.x, p.y, p.z, n.x, n.y, n.z});
        }
        // Indices that point past the vertex list would read garbage: those triangles collapse.
        std::vector<uint32_t> idx;
        idx.reserve(mesh->indices.size());
        for (size_t i = 0; i + 2 < mesh->indices.size(); i += 3) {
            uint32_t a = mesh->indices[i], b = mesh->indices[i + 1], c = mesh->indices[i + 2];
            if (a < mesh->vertices.size() && b < mesh->vertices.size() && c < mesh->vertices.size())
                idx.insert(idx.end(), {a, b, c});
            else
                idx.insert(idx.end(), {0, 0, 0});   // keeps sub-mesh ranges in place
        }
        glBindVertexArray(g.vao);
        glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(data.size() * sizeof(float)), data.data(), GL_STATIC_DRAW);
        SetFloatAttrib(0, 3, 6 * sizeof(float), 0, false);
        SetFloatAttrib(1, 3, 6 * sizeof(float), 3 * sizeof(float), false);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ibo);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(idx.size() * sizeof(uint32_t)), idx.data(), GL_STATIC_DRAW);
        glBindVertexArray(0);
        ++stats.uploads;
    }

    void DropUnusedMeshes() {
        for (auto it = meshes.begin(); it != meshes.end();) {
            // Gone meshes go at once; unused live ones after a few seconds of frames.
            if (it->second.source.expired() || frame - it->second.lastUsed > 600) {
                glDeleteVertexArrays(1, &it->second.vao);
                glDeleteBuffers(1, &it->second.vbo);
                glDeleteBuffers(1, &it->second.ibo);
                it = meshes.erase(it);
            } else {
                ++it;
            }
        }
    }

    GLuint FontTexture(Font& font) {
        GpuFont& g = fonts[&font];
        if (!g.texture) {
            glGenTextures(1, &g.texture);
            glBindTexture(GL_TEXTURE_2D, g.texture);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        }
        if (g.version != font.atlasVersion()) {
            glBindTexture(GL_TEXTURE_2D, g.texture);
            glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, font.atlasWidth(), font.atlasHeight(), 0, GL_RED, GL_UNSIGNED_BYTE,
                         font.atlas().data());
            g.version = font.atlasVersion();
        }
        return g.texture;
    }

    // ---------------------------------------------------------------- frame set-up

    void SetFrameConstants(Camera& cam) {
        mat4 view = cam.viewMatrix();
        viewProj = cam.projectionMatrix() * view;
        Transform& t = cam.transform();
        cameraPos = t.position();
        camRight = t.right();
        camUp = t.up();
        camForward = t.forward();
        // Frustum planes (Gribb and Hartmann), each as (normal, distance), inside >= 0.
        const mat4& m = viewProj;
        auto row = [&](int r) { return vec4(m[0][r], m[1][r], m[2][r], m[3][r]); };
        planes = {row(3) + row(0), row(3) - row(0), row(3) + row(1), row(3) - row(1), row(3) + row(2), row(3) - row(2)};
        for (vec4& p : planes) p /= glm::length(vec3(p));
    }

    bool Visible(const vec3& centre, float radius) const {
        for (const vec4& p : planes)
            if (glm::dot(vec3(p), centre) + p.w < -radius) return false;
        return true;
    }

    void CommonUniforms(GLuint prog) {
        glUseProgram(prog);
        glUniformMatrix4fv(U(prog, "uViewProj"), 1, GL_FALSE, &viewProj[0][0]);
        glUniform3fv(U(prog, "uCameraPos"), 1, &cameraPos[0]);
        vec3 fogColor = Rgb(settings.fogColor);
        glUniform3fv(U(prog, "uFogColor"), 1, &fogColor[0]);
        glUniform3f(U(prog, "uFog"), settings.fogStart, settings.fogEnd, settings.fog ? 1.0f : 0.0f);
    }

    // ---------------------------------------------------------------- scene walk

    // One walk over the scene's live components finds everything the frame draws, and the
    // scene's render settings on the way.
    void Collect(Scene& scene) {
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
        scene.ForEachActive([&](Component& c) {
            if (auto* r = dynamic_cast<MeshRenderer*>(&c)) renderers.push_back(r);
            else if (auto* l = dynamic_cast<TextLabel*>(&c)) labels.push_back(l);
            else if (auto* p = dynamic_cast<ParticleEffect*>(&c)) effects.push_back(p);
            else if (auto* rs = dynamic_cast<RenderSettings*>(&c); rs && !found) found = rs;
        });
        CopySettings(found ? *found : RenderSettings::Defaults());
        for (MeshRenderer* r : renderers) CollectRenderer(*r);
        for (TextLabel* l : labels) CollectLabel(*l);
        for (ParticleEffect* p : effects) CollectParticles(*p);
    }

    void CollectRenderer(MeshRenderer& r) {
        auto* filter = r.gameObject().GetComponent<MeshFilter>();
        if (!filter || !filter->mesh || filter->mesh->indices.empty()) return;
        GpuMesh* g = Track(filter->mesh);
        mat4 model = r.transform().localToWorldMatrix();
        vec3 scale(glm::length(vec3(model[0])), glm::length(vec3(model[1])), glm::length(vec3(model[2])));
        vec3 centre = vec3(model * vec4(g->bounds.center, 1.0f));
        float radius = glm::length(g->bounds.extents * scale);

        if (r.castShadow) {
            float disc = r.shadowRadius > 0 ? r.shadowRadius
                                            : std::max(g->bounds.extents.x * scale.x, g->bounds.extents.z * scale.z) * 1.15f;
            float bottom = centre.y - g->bounds.extents.y * scale.y;
            float height = bottom - settings.shadowPlaneHeight;
            // The shadow fades as the object rises; nothing under objects below the ground.
            if (height > -0.05f && disc > 0) {
                float fade = 1.0f - std::clamp(height / (disc * 6.0f + 1.0f), 0.0f, 1.0f);
                if (fade > 0.01f && Visible({centre.x, settings.shadowPlaneHeight, centre.z}, disc))
                    shadows.push_back({{centre.x, settings.shadowPlaneHeight + 0.01f, centre.z, disc * (1.0f + 0.3f * (1.0f - fade))},
                                       settings.shadowStrength * fade});
            }
        }
        if (!Visible(centre, radius)) return;
        float depth = glm::dot(centre - cameraPos, camForward);
        for (size_t slot = 0; slot < r.sharedMaterials.size(); ++slot) {
            const Material* m = r.sharedMaterials[slot].get();
            if (!m) continue;
            Item item;
            item.mesh = filter->mesh.get();
            item.subMesh = uint32_t(std::min(slot, g->subMeshes.size() - 1));
            item.slot = uint32_t(slot);
            item.depth = depth;
            item.order = uint32_t(opaque.size() + transparent.size());
            Color e = m->EffectiveEmission();
            item.instance = {model, m->color.ToVec4(), vec4(e.r, e.g, e.b, m->unlit ? 1.0f : 0.0f)};
            (m->transparent ? transparent : opaque).push_back(item);
        }
    }

    void CollectLabel(TextLabel& l) {
        if (l.text.empty() || l.size <= 0 || l.color.a <= 0) return;
        Font* font = nullptr;
        try {
            font = &Font::Default(l.bold);
        } catch (const FontError& e) {
            static bool told = false;
            if (!told) Log::Error(std::string("[Renderer] ") + e.what());
            told = true;
            return;
        }
        vec3 anchor = l.transform().position() + l.offset;
        float emSize = l.size / std::max(font->capHeight(), 0.1f);
        if (!Visible(anchor, emSize * float(l.text.size()))) return;
        vec3 right = camRight, up = camUp;
        if (l.facing == TextFacing::Fixed) {
            right = l.transform().right();
            up = l.transform().up();
        }
        TextAlign align = l.alignment == TextAlignment::Left ? TextAlign::Left
                          : l.alignment == TextAlignment::Right ? TextAlign::Right : TextAlign::Center;
        TextLabel::LayoutCache& cache = l.layout_;
        if (cache.text != l.text || cache.bold != l.bold || cache.alignment != l.alignment || cache.emSize != emSize) {
            cache.quads = font->Layout(l.text, emSize, align);
            cache.text = l.text;
            cache.bold = l.bold;
            cache.alignment = l.alignment;
            cache.emSize = emSize;
        }
        const std::vector<GlyphQuad>& quads = cache.quads;
        // Centre the capitals of the first line on the anchor.
        float lift = -l.size * 0.5f;
        float outline = l.outlineWidth > 0 ? std::min(l.outlineWidth * font->capHeight() / font->distanceRange(), 0.45f) : 0.0f;
        auto& out = (l.alwaysOnTop ? labelTopVerts : labelVerts)[l.bold ? 1 : 0];
        vec4 col = l.color.ToVec4(), oc = l.outlineColor.ToVec4();
        // The outline reaches past the glyph quads' padding only when it is wider than it.
        for (const GlyphQuad& q : quads) {
            auto at = [&](float x, float y) { return anchor + right * x + up * (y + lift); };
            LabelVertex v[4] = {
                {at(q.min.x, q.min.y), {q.uvMin.x, q.uvMin.y}, col, oc, outline},
                {at(q.max.x, q.min.y), {q.uvMax.x, q.uvMin.y}, col, oc, outline},
                {at(q.max.x, q.max.y), {q.uvMax.x, q.uvMax.y}, col, oc, outline},
                {at(q.min.x, q.max.y), {q.uvMin.x, q.uvMax.y}, col, oc, outline},
            };
            out.insert(out.end(), {v[0], v[1], v[2], v[0], v[2], v[3]});
        }
        ++stats.labels;
    }

    void CollectParticles(ParticleEffect& p) {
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
            out.push_back({vec4(w, q.size * sizeScale), q.color.ToVec4(), q.rotation * math::kDeg2Rad});
        }
    }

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

    void DrawBatches(const std::vector<Instance>& instances, const std::vector<Batch>& batches) {
        if (batches.empty()) return;
        for (const Batch& b : batches) Upload(meshes[b.mesh]);
        glBindBuffer(GL_ARRAY_BUFFER, instanceVbo);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(instances.size() * sizeof(Instance)), instances.data(), GL_STREAM_DRAW);
        for (const Batch& b : batches) {
            GpuMesh& g = meshes[b.mesh];
            SubMesh sub = g.subMeshes[std::min<size_t>(b.subMesh, g.subMeshes.size() - 1)];
            if (sub.indexCount == 0) continue;
            glBindVertexArray(g.vao);
            glBindBuffer(GL_ARRAY_BUFFER, instanceVbo);
            size_t base = size_t(b.first) * sizeof(Instance);
            for (int c = 0; c < 4; ++c) SetFloatAttrib(GLuint(2 + c), 4, sizeof(Instance), base + size_t(c) * sizeof(vec4), true);
            SetFloatAttrib(6, 4, sizeof(Instance), base + offsetof(Instance, color), true);
            SetFloatAttrib(7, 4, sizeof(Instance), base + offsetof(Instance, emission), true);
            glDrawElementsInstanced(GL_TRIANGLES, GLsizei(sub.indexCount), GL_UNSIGNED_INT,
                                    reinterpret_cast<const void*>(size_t(sub.indexStart) * sizeof(uint32_t)), GLsizei(b.count));
            ++stats.drawCalls;
            stats.instances += int(b.count);
            stats.triangles += int(sub.indexCount / 3 * b.count);
        }
    }

    void MeshUniforms() {
        CommonUniforms(meshProg);
        vec3 toSun = -glm::normalize(settings.sunDirection);
        vec3 sun = Rgb(settings.sunColor) * settings.sunIntensity;
        vec3 sky = Rgb(settings.ambientSky), eq = Rgb(settings.ambientEquator), gr = Rgb(settings.ambientGround);
        glUniform3fv(U(meshProg, "uToSun"), 1, &toSun[0]);
        glUniform3fv(U(meshProg, "uSunColor"), 1, &sun[0]);
        glUniform3fv(U(meshProg, "uSky"), 1, &sky[0]);
        glUniform3fv(U(meshProg, "uEquator"), 1, &eq[0]);
        glUniform3fv(U(meshProg, "uGround"), 1, &gr[0]);
    }

    void DrawShadows() {
        if (shadows.empty()) return;
        CommonUniforms(shadowProg);
        glBindVertexArray(quadVao);
        glBindBuffer(GL_ARRAY_BUFFER, shadowVbo);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(shadows.size() * sizeof(ShadowInstance)), shadows.data(), GL_STREAM_DRAW);
        SetFloatAttrib(2, 4, sizeof(ShadowInstance), offsetof(ShadowInstance, disc), true);
        SetFloatAttrib(3, 1, sizeof(ShadowInstance), offsetof(ShadowInstance, strength), true);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glDepthMask(GL_FALSE);
        glEnable(GL_POLYGON_OFFSET_FILL);
        glPolygonOffset(-1.0f, -4.0f);
        glDisable(GL_CULL_FACE);
        glDrawArraysInstanced(GL_TRIANGLES, 0, 6, GLsizei(shadows.size()));
        glDisable(GL_POLYGON_OFFSET_FILL);
        ++stats.drawCalls;
        stats.shadows = int(shadows.size());
    }

    void DrawLabels(std::vector<LabelVertex> (&verts)[2], bool onTop) {
        for (int bold = 0; bold < 2; ++bold) {
            auto& v = verts[bold];
            if (v.empty()) continue;
            Font& font = Font::Default(bold == 1);
            GLuint tex = FontTexture(font);
            CommonUniforms(labelProg);
            glActiveTexture(GL_TEXTURE0);
            glBindTexture(GL_TEXTURE_2D, tex);
            glUniform1i(U(labelProg, "uAtlas"), 0);
            glBindVertexArray(labelVao);
            glBindBuffer(GL_ARRAY_BUFFER, labelVbo);
            glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(v.size() * sizeof(LabelVertex)), v.data(), GL_STREAM_DRAW);
            glEnable(GL_BLEND);
            glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
            glDepthMask(GL_FALSE);
            glDisable(GL_CULL_FACE);
            if (onTop) glDisable(GL_DEPTH_TEST);
            else {
                glEnable(GL_DEPTH_TEST);
                glEnable(GL_POLYGON_OFFSET_FILL);
                glPolygonOffset(-1.0f, -8.0f);
            }
            glDrawArrays(GL_TRIANGLES, 0, GLsizei(v.size()));
            glDisable(GL_POLYGON_OFFSET_FILL);
            glEnable(GL_DEPTH_TEST);
            ++stats.drawCalls;
        }
    }

    void DrawParticles(const std::vector<ParticleInstance>& list, bool additive) {
        if (list.empty()) return;
        CommonUniforms(particleProg);
        glUniform3fv(U(particleProg, "uCamRight"), 1, &camRight[0]);
        glUniform3fv(U(particleProg, "uCamUp"), 1, &camUp[0]);
        glUniform1f(U(particleProg, "uAdditive"), additive ? 1.0f : 0.0f);
        glBindVertexArray(quadVao);
        glBindBuffer(GL_ARRAY_BUFFER, particleVbo);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(list.size() * sizeof(ParticleInstance)), list.data(), GL_STREAM_DRAW);
        SetFloatAttrib(2, 4, sizeof(ParticleInstance), offsetof(ParticleInstance, centre), true);
        SetFloatAttrib(3, 4, sizeof(ParticleInstance), offsetof(ParticleInstance, color), true);
        SetFloatAttrib(4, 1, sizeof(ParticleInstance), offsetof(ParticleInstance, rotation), true);
        glEnable(GL_BLEND);
        glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);   // premultiplied; additive writes alpha 0
        glDepthMask(GL_FALSE);
        glDisable(GL_CULL_FACE);
        glDrawArraysInstanced(GL_TRIANGLES, 0, 6, GLsizei(list.size()));
        ++stats.drawCalls;
        stats.particles += int(list.size());
    }

    void Viewport() {
        if (areaWidth > 0 && areaHeight > 0) {
            glViewport(areaX, areaY, areaWidth, areaHeight);
            return;
        }
        int w = width > 0 ? width : Screen::width();
        int h = height > 0 ? height : Screen::height();
        glViewport(0, 0, w, h);
    }

    // Bars beside a letterboxed game are black; the game's part takes its scene's colour.
    void ClearFrame(const Color& color) {
        glDisable(GL_SCISSOR_TEST);
        glDepthMask(GL_TRUE);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        if (areaWidth > 0 && areaHeight > 0) {
            glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            glEnable(GL_SCISSOR_TEST);
            glScissor(areaX, areaY, areaWidth, areaHeight);
        }
        glClearColor(color.r, color.g, color.b, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glDisable(GL_SCISSOR_TEST);
    }

    // Everything the frame needs that is not GL: the scene walk, batching, label layout.
    void Prepare() {
        stats = RenderStats{};
        ++frame;
        prepared = true;
        Camera* cam = Engine::HasCurrent() ? Camera::main() : nullptr;
        haveCamera = cam != nullptr;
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
        std::sort(particlesAlpha.begin(), particlesAlpha.end(), [&](const ParticleInstance& a, const ParticleInstance& b) {
            return glm::dot(vec3(a.centre) - eye, fwd) > glm::dot(vec3(b.centre) - eye, fwd);
        });
    }

    void Submit() {
        if (!prepared) Prepare();
        prepared = false;
        ClearFrame(settings.clearColor);
        Viewport();
        if (!haveCamera) return;

        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);   // later material slots draw over the same triangles
        glEnable(GL_CULL_FACE);
        glCullFace(GL_BACK);
        glFrontFace(GL_CW);       // the engine's meshes wind clockwise seen from outside
        glDisable(GL_BLEND);
        glDepthMask(GL_TRUE);
        MeshUniforms();
        DrawBatches(opaqueInstances, opaqueBatches);

        DrawShadows();

        if (!transparentBatches.empty()) {
            MeshUniforms();
            glEnable(GL_BLEND);
            glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
            glDepthMask(GL_FALSE);
            glEnable(GL_CULL_FACE);
            DrawBatches(transparentInstances, transparentBatches);
        }
        DrawParticles(particlesAlpha, false);
        DrawParticles(particlesAdd, true);
        // Labels after everything see-through: a number on a wall stays readable through the
        // tracers and sparks in front of it, while solid things still hide it.
        DrawLabels(labelVerts, false);
        DrawLabels(labelTopVerts, true);

        glDepthMask(GL_TRUE);
        glDisable(GL_BLEND);
        glBindVertexArray(0);
        if (frame % 120 == 0) DropUnusedMeshes();
    }

    void CopySettings(const RenderSettings& s) {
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

    // ---------------------------------------------------------------- 2D

    void PushUiQuad(const Rect& r, vec2 localMin, vec2 localMax, const vec4& color, const vec4& shape,
                    const vec4& outlineColor, vec2 mode) {
        UiVertex a{{r.x, r.y}, localMin, color, shape, outlineColor, mode};
        UiVertex b{{r.x + r.width, r.y}, {localMax.x, localMin.y}, color, shape, outlineColor, mode};
        UiVertex c{{r.x + r.width, r.y + r.height}, localMax, color, shape, outlineColor, mode};
        UiVertex d{{r.x, r.y + r.height}, {localMin.x, localMax.y}, color, shape, outlineColor, mode};
        uiVerts.insert(uiVerts.end(), {a, b, c, a, c, d});
    }

    void PushUiText(const Draw2D::Command& cmd, vec2 shift, const Color& color, bool outline) {
        const TextStyle& st = cmd.style;
        Font* font = nullptr;
        try {
            font = &Font::Default(st.bold);
        } catch (const FontError&) {
            return;
        }
        FontTexture(*font);
        std::vector<GlyphQuad> quads = font->Layout(cmd.text, st.size, st.align);
        float dy = Draw2D::BaselineShift(st);
        float outlineValue = outline && st.outlineWidth > 0
                                 ? std::min(st.outlineWidth / st.size / font->distanceRange(), 0.45f) : 0.0f;
        vec4 col = color.ToVec4(), oc = st.outlineColor.ToVec4();
        vec2 mode(st.bold ? 2.0f : 1.0f, outlineValue);
        vec2 o = cmd.origin + shift + vec2(0, dy);
        for (const GlyphQuad& q : quads) {
            Rect r{o.x + q.min.x, o.y + q.min.y, q.max.x - q.min.x, q.max.y - q.min.y};
            PushUiQuad(r, q.uvMin, q.uvMax, col, vec4(0), oc, mode);
        }
    }

    void Render2D(std::vector<Draw2D::Command>& cmds) {
        if (cmds.empty()) return;
        int w = areaWidth > 0 ? areaWidth : width > 0 ? width : Screen::width();
        int h = areaHeight > 0 ? areaHeight : height > 0 ? height : Screen::height();
        Viewport();
        glUseProgram(uiProg);
        glUniform2f(U(uiProg, "uScreen"), float(w), float(h));
        glActiveTexture(GL_TEXTURE0);
        try {
            glBindTexture(GL_TEXTURE_2D, FontTexture(Font::Default(false)));
            glActiveTexture(GL_TEXTURE1);
            glBindTexture(GL_TEXTURE_2D, FontTexture(Font::Default(true)));
        } catch (const FontError&) {
        }
        glUniform1i(U(uiProg, "uRegular"), 0);
        glUniform1i(U(uiProg, "uBold"), 1);
        glBindVertexArray(uiVao);
        glBindBuffer(GL_ARRAY_BUFFER, uiVbo);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_CULL_FACE);
        glDepthMask(GL_FALSE);
        glEnable(GL_BLEND);
        glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);

        size_t i = 0;
        while (i < cmds.size()) {
            // One draw per run of commands under the same clip rectangle.
            Rect clip = cmds[i].clip;
            uiVerts.clear();
            for (; i < cmds.size() && cmds[i].clip == clip; ++i) {
                // Text may bake new glyphs: bind the atlases after the run is built.
                const Draw2D::Command& c = cmds[i];
                if (c.kind == Draw2D::Command::Kind::Rect) {
                    vec2 half(c.rect.width * 0.5f, c.rect.height * 0.5f);
                    float pad = c.softness;   // room for the smoothed edge
                    Rect r{c.rect.x - pad, c.rect.y - pad, c.rect.width + 2 * pad, c.rect.height + 2 * pad};
                    PushUiQuad(r, -half - vec2(pad), half + vec2(pad), c.color.ToVec4(),
                               vec4(half, c.cornerRadius, c.softness), vec4(0), vec2(0));
                } else if (c.kind == Draw2D::Command::Kind::Text) {
                    if (c.style.shadowOffset != vec2(0.0f)) PushUiText(c, c.style.shadowOffset, c.style.shadowColor, false);
                    PushUiText(c, vec2(0.0f), c.style.color, true);
                } else {
                    for (const vec2& p : c.points) {
                        UiVertex v{p, vec2(0), c.color.ToVec4(), vec4(0), vec4(0), vec2(3, 0)};
                        uiVerts.push_back(v);
                    }
                }
            }
            if (uiVerts.empty()) continue;
            if (clip.width >= 0) {
                glEnable(GL_SCISSOR_TEST);
                glScissor(areaX + int(std::floor(clip.x)), areaY + int(std::floor(clip.y)), int(std::ceil(clip.width)), int(std::ceil(clip.height)));
            } else {
                glDisable(GL_SCISSOR_TEST);
            }
            try {
                glActiveTexture(GL_TEXTURE0);
                glBindTexture(GL_TEXTURE_2D, FontTexture(Font::Default(false)));
                glActiveTexture(GL_TEXTURE1);
                glBindTexture(GL_TEXTURE_2D, FontTexture(Font::Default(true)));
                glActiveTexture(GL_TEXTURE0);
            } catch (const FontError&) {
            }
            glUseProgram(uiProg);
            glBindVertexArray(uiVao);
            glBindBuffer(GL_ARRAY_BUFFER, uiVbo);
            glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(uiVerts.size() * sizeof(UiVertex)), uiVerts.data(), GL_STREAM_DRAW);
            glDrawArrays(GL_TRIANGLES, 0, GLsizei(uiVerts.size()));
            ++stats.drawCalls;
        }
        glDisable(GL_SCISSOR_TEST);
        glDisable(GL_BLEND);
        glDepthMask(GL_TRUE);
        glEnable(GL_DEPTH_TEST);
        glBindVertexArray(0);
    }
};

Renderer::Renderer() : impl_(std::make_unique<Impl>()) {}
Renderer::~Renderer() = default;

void Renderer::OnRender() {
    if (!impl_->Init()) return;
    impl_->Prepare();
    impl_->Submit();
}

void Renderer::Prepare() { impl_->Prepare(); }

void Renderer::Submit() {
    if (!impl_->Init()) return;
    impl_->Submit();
}

void Renderer::OnEndOfFrame() {
    if (!impl_->ok) return;
    if (auto* d = Engine::Current().FindService<Draw2D>()) {
        std::vector<Draw2D::Command> cmds = d->Take();
        impl_->Render2D(cmds);
    }
}

void Renderer::OnSceneUnloading() {}

void Renderer::ReleaseGpuResources() { impl_->Release(); }

void Renderer::SetViewport(int width, int height) {
    impl_->width = width;
    impl_->height = height;
    impl_->areaX = impl_->areaY = impl_->areaWidth = impl_->areaHeight = 0;
}

void Renderer::SetGameArea(int x, int y, int width, int height) {
    impl_->areaX = x;
    impl_->areaY = y;
    impl_->areaWidth = width;
    impl_->areaHeight = height;
}

int Renderer::viewportWidth() const { return impl_->width > 0 ? impl_->width : Screen::width(); }
int Renderer::viewportHeight() const { return impl_->height > 0 ? impl_->height : Screen::height(); }
const RenderStats& Renderer::stats() const { return impl_->stats; }
void Renderer::SetInstancing(bool on) { impl_->instancing = on; }
bool Renderer::ready() const { return impl_->ok; }

FrameImage Renderer::ReadPixels() const {
    FrameImage img;
    if (!impl_->ok) return img;
    img.width = viewportWidth();
    img.height = viewportHeight();
    img.pixels.resize(size_t(img.width) * size_t(img.height) * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, img.width, img.height, GL_RGBA, GL_UNSIGNED_BYTE, img.pixels.data());
    // GL rows start at the bottom; images start at the top. The frame is opaque.
    const size_t row = size_t(img.width) * 4;
    for (int y = 0; y < img.height / 2; ++y)
        std::swap_ranges(img.pixels.begin() + ptrdiff_t(size_t(y) * row), img.pixels.begin() + ptrdiff_t(size_t(y + 1) * row),
                         img.pixels.begin() + ptrdiff_t(size_t(img.height - 1 - y) * row));
    for (size_t i = 3; i < img.pixels.size(); i += 4) img.pixels[i] = 255;
    return img;
}

bool Renderer::SaveScreenshot(const std::string& path) const {
    FrameImage img = ReadPixels();
    if (img.pixels.empty()) {
        Log::Error("[Renderer] no frame to save to " + path);
        return false;
    }
    if (!WritePng(path, img)) {
        Log::Error("[Renderer] cannot write the screenshot " + path);
        return false;
    }
    return true;
}

}
