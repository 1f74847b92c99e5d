// GL submission: programs, buffers and meshes on the GPU, and the frame's draw calls.
#include "engine/render/detail/RendererImpl.h"

namespace engine {

namespace {

// Returns the shader name, or 0 after logging the driver's message, so callers can test the result
// as a flag.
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

// Fixed at compile time, so every program in a build is generated for the same GLSL dialect.
constexpr auto kDialect = gl::kEs3 ? detail::ShaderDialect::Es300 : detail::ShaderDialect::Desktop330;

// Builds one program from its two sources and returns 0 on failure. Both stages are compiled
// before either is tested, so errors in both reach the log in one run.
GLuint Link(const detail::ShaderProgramSource& p) {
    GLuint vs = Compile(GL_VERTEX_SHADER, detail::ShaderText(p.vertex, kDialect, false), p.name);
    GLuint fs = Compile(GL_FRAGMENT_SHADER, detail::ShaderText(p.fragment, kDialect, true), p.name);
    if (!vs || !fs) return 0;
    GLuint prog = glCreateProgram();
    glAttachShader(prog, vs);
    glAttachShader(prog, fs);
    glLinkProgram(prog);
    // The shaders are still attached, so GL only marks them here and frees them together with the
    // program.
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

}

// Creates everything that does not depend on scene content: programs, streaming buffers and vertex
// layouts. It is cheap to call every frame, since later calls return the first result; a failed
// attempt is not repeated, which also keeps its error from being logged each frame. ok is set
// last, so it is true only when every step succeeded.
bool Renderer::Impl::Init() {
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
        // Programs are matched by name, so renaming one in the shader list also needs a change
        // here.
        if (n == "mesh") meshProg = prog;
        else if (n == "shadow") shadowProg = prog;
        else if (n == "particle") particleProg = prog;
        else if (n == "label") labelProg = prog;
        else if (n == "ui") uiProg = prog;
    }
    glGenBuffers(1, &instanceVbo);
    glGenBuffers(1, &shadowVbo);
    glGenBuffers(1, &particleVbo);

    // Two triangles covering the square from -1 to 1. Shadows and particles both stretch this one
    // quad per instance, adding their own attributes from location 2 up.
    const float corners[] = {-1, -1, 1, -1, 1, 1, -1, -1, 1, 1, -1, 1};
    glGenVertexArrays(1, &quadVao);
    glGenBuffers(1, &quadVbo);
    glBindVertexArray(quadVao);
    glBindBuffer(GL_ARRAY_BUFFER, quadVbo);
    glBufferData(GL_ARRAY_BUFFER, sizeof corners, corners, GL_STATIC_DRAW);
    // An attribute call records the buffer bound at that moment into the bound vertex array, so
    // both binds must come before it. The same holds for the label and UI layouts below.
    SetFloatAttrib(0, 2, 0, 0, false);

    glGenVertexArrays(1, &labelVao);
    glGenBuffers(1, &labelVbo);
    glBindVertexArray(labelVao);
    glBindBuffer(GL_ARRAY_BUFFER, labelVbo);
    // The locations, component counts and offsets here must agree with both the vertex struct and
    // the inputs of the label shader; a changed field needs all three updated.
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

void Renderer::Impl::Release() {
    if (!ok) return;
    // Clearing both flags lets the next Init build everything again.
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

// Finds or creates the GPU record for a mesh and marks it used this frame. It makes no GL calls:
// it copies the bounds and sub-mesh ranges and leaves the buffers to Upload, so it can run while
// the frame is being prepared.
GpuMesh* Renderer::Impl::Track(const MeshPtr& mesh) {
    GpuMesh& g = meshes[mesh.get()];
    g.lastUsed = frame;
    // The map is keyed by address, and a new mesh may be allocated where a dead one was. The
    // version alone could match by chance, so the weak pointer must also lead to this same mesh.
    if (g.version == mesh->version() && g.source.lock() == mesh) return &g;
    g.source = mesh;
    g.version = mesh->version();
    g.bounds = mesh->bounds();
    g.subMeshes.clear();
    for (size_t i = 0; i < mesh->subMeshCount(); ++i) g.subMeshes.push_back(mesh->subMesh(i));
    g.needsUpload = true;
    return &g;
}

// Fills the vertex and index buffers when Track has flagged a change. GL names are created on the
// first upload and reused afterwards, so a mesh edited every frame refills the same buffers.
void Renderer::Impl::Upload(GpuMesh& g) {
    if (!g.needsUpload) return;
    MeshPtr mesh = g.source.lock();
    // The mesh died after it was tracked; the flag stays set and the buffers are left as they
    // were.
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
        // The scratch mesh gets only triangles whose indices are in range. Dropping the others is
        // fine here because only its per-vertex normals are used, not its index positions.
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
        // Six floats per vertex, so the stride is 24 bytes and the normal starts at byte 12, as
        // the attribute calls below state.
        data.insert(data.end(), {p.x, p.y, p.z, n.x, n.y, n.z});
    }
    // Indices that point past the vertex list would read garbage: those triangles collapse.
    std::vector<uint32_t> idx;
    idx.reserve(mesh->indices.size());
    // Only whole triples are taken: 8 indices give 6, and the last two are dropped.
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
    // The index buffer binding is stored in the vertex array, so it has to happen while g.vao is
    // bound. Unbinding the array afterwards keeps later index buffer binds from changing this
    // mesh.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ibo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(idx.size() * sizeof(uint32_t)), idx.data(), GL_STATIC_DRAW);
    glBindVertexArray(0);
    ++stats.uploads;
}

// Frees the GL objects of meshes that are no longer needed. Records that were tracked but never
// uploaded still hold name 0, which GL ignores on delete.
void Renderer::Impl::DropUnusedMeshes() {
    for (auto it = meshes.begin(); it != meshes.end();) {
        // Gone meshes go at once; unused live ones after a few seconds of frames.
        if (it->second.source.expired() || frame - it->second.lastUsed > 600) {
            glDeleteVertexArrays(1, &it->second.vao);
            glDeleteBuffers(1, &it->second.vbo);
            glDeleteBuffers(1, &it->second.ibo);
            // erase returns the next entry; advancing the erased iterator would be undefined.
            it = meshes.erase(it);
        } else {
            ++it;
        }
    }
}

// Returns the atlas texture of a font, refilling it whenever the atlas version has moved on. Call
// it after the text has been laid out, so that newly added glyphs are included. It binds the
// texture only when creating or refilling it, and then to whichever unit is active, so callers
// must bind the result themselves.
GLuint Renderer::Impl::FontTexture(Font& font) {
    GpuFont& g = fonts[&font];
    if (!g.texture) {
        glGenTextures(1, &g.texture);
        glBindTexture(GL_TEXTURE_2D, g.texture);
        // Only level 0 is ever filled. GL's default minifying filter expects mipmaps and would
        // leave the texture incomplete.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }
    if (g.version != font.atlasVersion()) {
        glBindTexture(GL_TEXTURE_2D, g.texture);
        // Texels are one byte, so rows need not be a multiple of four. With GL's default alignment
        // of 4, a row 5 texels wide would be read as 8 bytes and the glyphs would shear.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, font.atlasWidth(), font.atlasHeight(), 0, GL_RED, GL_UNSIGNED_BYTE,
                     font.atlas().data());
        g.version = font.atlasVersion();
    }
    return g.texture;
}

// Makes the program current and sets the camera and fog values. It must come before a program's
// own uniforms, because glUniform calls act on the current program.
void Renderer::Impl::CommonUniforms(GLuint prog) {
    glUseProgram(prog);
    glUniformMatrix4fv(U(prog, "uViewProj"), 1, GL_FALSE, &viewProj[0][0]);
    glUniform3fv(U(prog, "uCameraPos"), 1, &cameraPos[0]);
    vec3 fogColor = Rgb(settings.fogColor);
    glUniform3fv(U(prog, "uFogColor"), 1, &fogColor[0]);
    glUniform3f(U(prog, "uFog"), settings.fogStart, settings.fogEnd, settings.fog ? 1.0f : 0.0f);
}

// Draws each batch as one instanced call over a slice of a shared instance buffer. Every mesh
// named by a batch must have gone through Track, since a plain map lookup would create a record
// without sub-meshes.
void Renderer::Impl::DrawBatches(const std::vector<Instance>& instances, const std::vector<Batch>& batches) {
    if (batches.empty()) return;
    // Uploads bind their own vertex array and buffer, so they are all finished before the instance
    // buffer is bound and filled.
    for (const Batch& b : batches) Upload(meshes[b.mesh]);
    glBindBuffer(GL_ARRAY_BUFFER, instanceVbo);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(instances.size() * sizeof(Instance)), instances.data(), GL_STREAM_DRAW);
    for (const Batch& b : batches) {
        GpuMesh& g = meshes[b.mesh];
        // A slot beyond the last sub-mesh reuses the last one: slot 3 of a mesh with two
        // sub-meshes draws sub-mesh 1 again. This is how extra materials are layered over the same
        // triangles.
        SubMesh sub = g.subMeshes[std::min<size_t>(b.subMesh, g.subMeshes.size() - 1)];
        if (sub.indexCount == 0) continue;
        glBindVertexArray(g.vao);
        glBindBuffer(GL_ARRAY_BUFFER, instanceVbo);
        // GL 3.3 has no base instance parameter, so the attributes are pointed at the batch's
        // first instance instead. A batch with first = 10 starts 10 * sizeof(Instance) bytes in.
        // The vertex array keeps these pointers, so they must be set again for each batch.
        size_t base = size_t(b.first) * sizeof(Instance);
        for (int c = 0; c < 4; ++c) SetFloatAttrib(GLuint(2 + c), 4, sizeof(Instance), base + size_t(c) * sizeof(vec4), true);
        SetFloatAttrib(6, 4, sizeof(Instance), base + offsetof(Instance, color), true);
        SetFloatAttrib(7, 4, sizeof(Instance), base + offsetof(Instance, emission), true);
        glDrawElementsInstanced(GL_TRIANGLES, GLsizei(sub.indexCount), GL_UNSIGNED_INT,
                                reinterpret_cast<const void*>(size_t(sub.indexStart) * sizeof(uint32_t)), GLsizei(b.count));
        ++stats.drawCalls;
        stats.instances += int(b.count);
        // A sub-mesh of 36 indices drawn 5 times counts 12 * 5 = 60 triangles.
        stats.triangles += int(sub.indexCount / 3 * b.count);
    }
}

void Renderer::Impl::MeshUniforms() {
    CommonUniforms(meshProg);
    // The setting is the way light travels, while the shader gets the direction towards the sun. A
    // zero vector cannot be normalised, so the setting must have a length.
    vec3 toSun = -glm::normalize(settings.sunDirection);
    vec3 sun = Rgb(settings.sunColor) * settings.sunIntensity;
    vec3 sky = Rgb(settings.ambientSky), eq = Rgb(settings.ambientEquator), gr = Rgb(settings.ambientGround);
    glUniform3fv(U(meshProg, "uToSun"), 1, &toSun[0]);
    glUniform3fv(U(meshProg, "uSunColor"), 1, &sun[0]);
    glUniform3fv(U(meshProg, "uSky"), 1, &sky[0]);
    glUniform3fv(U(meshProg, "uEquator"), 1, &eq[0]);
    glUniform3fv(U(meshProg, "uGround"), 1, &gr[0]);
}

// Blends all blob shadows in one instanced call, after the opaque meshes so that their depth can
// hide shadows behind them.
void Renderer::Impl::DrawShadows() {
    if (shadows.empty()) return;
    CommonUniforms(shadowProg);
    glBindVertexArray(quadVao);
    glBindBuffer(GL_ARRAY_BUFFER, shadowVbo);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(shadows.size() * sizeof(ShadowInstance)), shadows.data(), GL_STREAM_DRAW);
    SetFloatAttrib(2, 4, sizeof(ShadowInstance), offsetof(ShadowInstance, disc), true);
    SetFloatAttrib(3, 1, sizeof(ShadowInstance), offsetof(ShadowInstance, strength), true);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // Shadows test depth without writing it, so overlapping ones do not cut each other out. The
    // negative polygon offset pulls them towards the camera, or they would flicker against the
    // ground they lie on.
    glDepthMask(GL_FALSE);
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(-1.0f, -4.0f);
    glDisable(GL_CULL_FACE);
    glDrawArraysInstanced(GL_TRIANGLES, 0, 6, GLsizei(shadows.size()));
    glDisable(GL_POLYGON_OFFSET_FILL);
    ++stats.drawCalls;
    stats.shadows = int(shadows.size());
}

// Called once per blend kind, which is why the particle count is added to rather than set.
void Renderer::Impl::DrawParticles(const std::vector<ParticleInstance>& list, bool additive) {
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
    // The result is source + target * (1 - alpha). A source of 0.3 over 0.6 gives 0.6 at alpha
    // 0.5, but 0.9 at alpha 0, so one blend function serves both kinds.
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);   // premultiplied; additive writes alpha 0
    glDepthMask(GL_FALSE);
    glDisable(GL_CULL_FACE);
    glDrawArraysInstanced(GL_TRIANGLES, 0, 6, GLsizei(list.size()));
    ++stats.drawCalls;
    stats.particles += int(list.size());
}

void Renderer::Impl::Viewport() {
    if (areaWidth > 0 && areaHeight > 0) {
        glViewport(areaX, areaY, areaWidth, areaHeight);
        return;
    }
    int w = width > 0 ? width : Screen::width();
    int h = height > 0 ? height : Screen::height();
    glViewport(0, 0, w, h);
}

// Clears the frame, with black bars around the game area if there is one. glClear obeys the
// scissor and the write masks, so state left by earlier drawing is reset first.
void Renderer::Impl::ClearFrame(const Color& color) {
    glDisable(GL_SCISSOR_TEST);
    glDepthMask(GL_TRUE);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    if (areaWidth > 0 && areaHeight > 0) {
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        // glClear ignores the viewport, so the scissor limits the second clear. With an area 608
        // wide at x = 656 in a frame 1920 wide, columns 0 to 655 and 1264 to 1919 stay black.
        glEnable(GL_SCISSOR_TEST);
        glScissor(areaX, areaY, areaWidth, areaHeight);
    }
    glClearColor(color.r, color.g, color.b, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
}

// Draws the frame in a fixed order: opaque meshes, shadows, transparent meshes, particles, labels.
// Opaque meshes are the only ones that write depth; everything after them only tests against it.
void Renderer::Impl::Submit() {
    if (!prepared) Prepare();
    // Used up at once, so the next Submit without a Prepare rebuilds the lists instead of drawing
    // old ones.
    prepared = false;
    ClearFrame(settings.clearColor);
    Viewport();
    // Without a camera the frame is still cleared, so no old picture remains.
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
        // Drawing shadows changes the program and turns culling off, so both are set again here,
        // along with blending in case there were no shadows.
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
    // Runs after all drawing, as the batches still refer to these records. A mesh last used on
    // frame 100 is dropped at frame 720, the first multiple of 120 more than 600 frames later.
    if (frame % 120 == 0) DropUnusedMeshes();
}

}
