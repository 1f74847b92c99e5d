#pragma once
// The GL entry points the renderer draws with: OpenGL 3.3 core through epoxy on the desktop,
// OpenGL ES 3.0 (WebGL 2) in the browser. The renderer uses only what both offer; the shaders
// differ in their #version and precision lines alone.
#ifdef __EMSCRIPTEN__
#include <GLES3/gl3.h>
#else
#include <epoxy/gl.h>
#endif

namespace engine::gl {

/// True where the context is OpenGL ES 3.0 (the browser's WebGL 2).
#ifdef __EMSCRIPTEN__
inline constexpr bool kEs3 = true;
#else
inline constexpr bool kEs3 = false;
#endif

/// Whether the current context has what the renderer needs (GL 3.3 core, or ES 3.0 in the
/// browser). False without a current context.
inline bool ContextIsUsable() {
    if (!glGetString(GL_VERSION)) return false;
#ifdef __EMSCRIPTEN__
    GLint major = 0;
    glGetIntegerv(GL_MAJOR_VERSION, &major);
    return major >= 3;
#else
    return epoxy_gl_version() >= 33;
#endif
}

}
