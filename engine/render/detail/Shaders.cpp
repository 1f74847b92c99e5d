/*
 * Holds the GLSL text of the renderer's draw programs and assembles it into source that can be
 * compiled. Each program pairs a vertex and a fragment body, joined by varyings whose names and
 * types must agree on both sides. Attribute locations are fixed in the text, so the vertex layouts
 * set up in C++ have to match them. A body alone has no version line: a caller takes a pair from
 * ShaderPrograms and passes each stage through ShaderText, which adds the header. The world-space
 * programs repeat one fog formula, to be changed together; the ui program works in pixels without
 * fog.
 */
#include "engine/render/detail/Shaders.h"

namespace engine::detail {
namespace {

// Lit, instanced meshes: flat normals from the mesh, hemisphere ambient, one sun, fog.
const char* kMeshVs = R"(
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec4 iModel0;
layout(location = 3) in vec4 iModel1;
layout(location = 4) in vec4 iModel2;
layout(location = 5) in vec4 iModel3;
layout(location = 6) in vec4 iColor;
layout(location = 7) in vec4 iEmission;   // rgb: emission, a: 1 for unlit
uniform mat4 uViewProj;
out vec3 vNormal;
out vec3 vWorld;
out vec4 vColor;
out vec4 vEmission;
void main() {
    mat4 model = mat4(iModel0, iModel1, iModel2, iModel3);
    vec4 world = model * vec4(aPos, 1.0);
    vWorld = world.xyz;
    vNormal = transpose(inverse(mat3(model))) * aNormal;
    vColor = iColor;
    vEmission = iEmission;
    gl_Position = uViewProj * world;
}
)";

// Ambient light blends from the equator colour towards sky or ground by the normal's height, so a
// vertical wall gets pure equator. Emission is added after the unlit mix and so applies to unlit
// meshes too. Fog grows linearly: with start 20 and end 60, a point at 30 is a quarter fogged. The
// 0.001 floor avoids a division by zero when start and end coincide, and alpha is left unfogged.
const char* kMeshFs = R"(
in vec3 vNormal;
in vec3 vWorld;
in vec4 vColor;
in vec4 vEmission;
uniform vec3 uToSun;
uniform vec3 uSunColor;
uniform vec3 uSky;
uniform vec3 uEquator;
uniform vec3 uGround;
uniform vec3 uCameraPos;
uniform vec3 uFogColor;
uniform vec3 uFog;   // start, end, on
layout(location = 0) out vec4 outColor;
void main() {
    vec3 n = normalize(vNormal);
    vec3 ambient = n.y > 0.0 ? mix(uEquator, uSky, n.y) : mix(uEquator, uGround, -n.y);
    float sun = max(dot(n, uToSun), 0.0);
    vec3 lit = vColor.rgb * (ambient + uSunColor * sun);
    vec3 c = mix(lit, vColor.rgb, vEmission.a) + vEmission.rgb;
    float dist = length(vWorld - uCameraPos);
    float fog = uFog.z * clamp((dist - uFog.x) / max(uFog.y - uFog.x, 0.001), 0.0, 1.0);
    outColor = vec4(mix(c, uFogColor, fog), vColor.a);
}
)";

// Blob shadows: a soft dark disc on the ground plane for each caster.
const char* kShadowVs = R"(
layout(location = 0) in vec2 aCorner;      // -1..1
layout(location = 2) in vec4 iDisc;        // centre x, y (ground height), z, radius
layout(location = 3) in float iStrength;
uniform mat4 uViewProj;
out vec2 vLocal;
out float vStrength;
out vec3 vWorld;
void main() {
    vec3 world = vec3(iDisc.x + aCorner.x * iDisc.w, iDisc.y, iDisc.z + aCorner.y * iDisc.w);
    vLocal = aCorner;
    vStrength = iStrength;
    vWorld = world;
    gl_Position = uViewProj * vec4(world, 1.0);
}
)";

// The falloff reaches zero at radius 1, which hides the corners of the quad; halfway out it is
// 0.75 to the power 1.5, about 0.65 of the strength. Fog lowers the alpha instead of mixing in a
// colour, so a distant shadow vanishes rather than darkening the fog.
const char* kShadowFs = R"(
in vec2 vLocal;
in float vStrength;
in vec3 vWorld;
uniform vec3 uCameraPos;
uniform vec3 uFog;
layout(location = 0) out vec4 outColor;
void main() {
    float r2 = dot(vLocal, vLocal);
    float a = vStrength * pow(max(1.0 - r2, 0.0), 1.5);
    float dist = length(vWorld - uCameraPos);
    float fog = uFog.z * clamp((dist - uFog.x) / max(uFog.y - uFog.x, 0.001), 0.0, 1.0);
    outColor = vec4(0.0, 0.0, 0.0, a * (1.0 - fog));
}
)";

// Particles: camera-facing soft discs.
const char* kParticleVs = R"(
layout(location = 0) in vec2 aCorner;
layout(location = 2) in vec4 iCentre;      // xyz, size
layout(location = 3) in vec4 iColor;
layout(location = 4) in float iRotation;   // radians
uniform mat4 uViewProj;
uniform vec3 uCamRight;
uniform vec3 uCamUp;
out vec2 vLocal;
out vec4 vColor;
out vec3 vWorld;
void main() {
    float c = cos(iRotation), s = sin(iRotation);
    vec2 k = vec2(c * aCorner.x - s * aCorner.y, s * aCorner.x + c * aCorner.y) * 0.5 * iCentre.w;
    vec3 world = iCentre.xyz + uCamRight * k.x + uCamUp * k.y;
    vLocal = aCorner;
    vColor = iColor;
    vWorld = world;
    gl_Position = uViewProj * vec4(world, 1.0);
}
)";

// A particle is solid out to 0.6 of its radius, then fades to nothing at the edge. Alpha particles
// take on the fog colour. Additive ones are dimmed instead, because adding fog colour for each
// overlapping particle would make the fog glow.
const char* kParticleFs = R"(
in vec2 vLocal;
in vec4 vColor;
in vec3 vWorld;
uniform vec3 uCameraPos;
uniform vec3 uFogColor;
uniform vec3 uFog;
uniform float uAdditive;
layout(location = 0) out vec4 outColor;
void main() {
    float r = length(vLocal);
    float a = vColor.a * clamp((1.0 - r) * 2.5, 0.0, 1.0);
    float dist = length(vWorld - uCameraPos);
    float fog = uFog.z * clamp((dist - uFog.x) / max(uFog.y - uFog.x, 0.001), 0.0, 1.0);
    vec3 c = mix(vColor.rgb, uFogColor, fog * (1.0 - uAdditive));
    a *= 1.0 - fog * uAdditive;
    outColor = vec4(c * a, a * (1.0 - uAdditive));   // premultiplied; additive keeps the back
}
)";

// World text: signed-distance glyphs with an outline.
const char* kLabelVs = R"(
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
layout(location = 3) in vec4 aOutlineColor;
layout(location = 4) in float aOutline;    // outline width in atlas value units
uniform mat4 uViewProj;
out vec2 vUv;
out vec4 vColor;
out vec4 vOutlineColor;
out float vOutline;
out vec3 vWorld;
void main() {
    vUv = aUv;
    vColor = aColor;
    vOutlineColor = aOutlineColor;
    vOutline = aOutline;
    vWorld = aPos;
    gl_Position = uViewProj * vec4(aPos, 1.0);
}
)";

// Glyph edges sit at 0.502 in the atlas, and larger values lie inside. The fwidth term makes the
// soft edge about a pixel wide at any distance. An outline of 0.1 moves the outer edge to 0.402,
// and the fill is laid over it. The colour is already multiplied by alpha here, so the fog colour
// must be multiplied by it too before mixing.
const char* kLabelFs = R"(
in vec2 vUv;
in vec4 vColor;
in vec4 vOutlineColor;
in float vOutline;
in vec3 vWorld;
uniform sampler2D uAtlas;
uniform vec3 uCameraPos;
uniform vec3 uFogColor;
uniform vec3 uFog;
layout(location = 0) out vec4 outColor;
void main() {
    float d = texture(uAtlas, vUv).r;
    float w = max(fwidth(d) * 0.7, 0.002);
    float edge = 0.502;
    float fill = smoothstep(edge - w, edge + w, d) * vColor.a;
    float line = vOutline > 0.0 ? smoothstep(edge - vOutline - w, edge - vOutline + w, d) * vOutlineColor.a : 0.0;
    float a = fill + line * (1.0 - fill);
    vec3 c = vColor.rgb * fill + vOutlineColor.rgb * line * (1.0 - fill);
    float dist = length(vWorld - uCameraPos);
    float fog = uFog.z * clamp((dist - uFog.x) / max(uFog.y - uFog.x, 0.001), 0.0, 1.0);
    outColor = vec4(mix(c, uFogColor * a, fog), a);
}
)";

// Screen-space shapes and text for the user interface.
const char* kUiVs = R"(
layout(location = 0) in vec2 aPos;         // pixels, origin bottom left
layout(location = 1) in vec2 aLocal;       // pixels from the shape's centre (shapes) or uv (text)
layout(location = 2) in vec4 aColor;
layout(location = 3) in vec4 aShape;       // half width, half height, corner radius, softness
layout(location = 4) in vec4 aOutlineColor;
layout(location = 5) in vec2 aMode;        // 0 shape, 1 regular text, 2 bold text, 3 solid; outline
uniform vec2 uScreen;
out vec2 vLocal;
out vec4 vColor;
out vec4 vShape;
out vec4 vOutlineColor;
out vec2 vMode;
void main() {
    vLocal = aLocal;
    vColor = aColor;
    vShape = aShape;
    vOutlineColor = aOutlineColor;
    vMode = aMode;
    gl_Position = vec4(aPos / uScreen * 2.0 - 1.0, 0.0, 1.0);
}
)";

// Shapes use the signed distance to a rounded box, negative inside. For half size 50 by 20 and
// corner radius 8, the point (50, 0) gives q = (8, -12) and d = 0, so coverage is one half;
// softness is the width of the ramp around that edge. The text branch divides its blended colour
// by alpha because the last line multiplies by it again, and the test for a > 0 avoids dividing by
// zero. Modes are compared halfway between whole numbers, as they arrive as interpolated floats.
const char* kUiFs = R"(
in vec2 vLocal;
in vec4 vColor;
in vec4 vShape;
in vec4 vOutlineColor;
in vec2 vMode;
uniform sampler2D uRegular;
uniform sampler2D uBold;
layout(location = 0) out vec4 outColor;
void main() {
    float a;
    vec3 c = vColor.rgb;
    if (vMode.x < 0.5) {
        vec2 q = abs(vLocal) - (vShape.xy - vec2(vShape.z));
        float d = length(max(q, 0.0)) + min(max(q.x, q.y), 0.0) - vShape.z;
        a = vColor.a * clamp(0.5 - d / max(vShape.w, 0.001), 0.0, 1.0);
    } else if (vMode.x < 2.5) {
        float d = vMode.x < 1.5 ? texture(uRegular, vLocal).r : texture(uBold, vLocal).r;
        float w = max(fwidth(d) * 0.7, 0.002);
        float edge = 0.502;
        float fill = smoothstep(edge - w, edge + w, d) * vColor.a;
        float line = vMode.y > 0.0 ? smoothstep(edge - vMode.y - w, edge - vMode.y + w, d) * vOutlineColor.a : 0.0;
        a = fill + line * (1.0 - fill);
        c = a > 0.0 ? (vColor.rgb * fill + vOutlineColor.rgb * line * (1.0 - fill)) / a : c;
    } else {
        a = vColor.a;
    }
    outColor = vec4(c * a, a);
}
)";

// The entries hold bare pointers to string literals, which live as long as the program. The vector
// itself is built during static initialisation, so another file's static initialiser must not rely
// on it being filled.
const std::vector<ShaderProgramSource> kPrograms = {
    {"mesh", kMeshVs, kMeshFs},
    {"shadow", kShadowVs, kShadowFs},
    {"particle", kParticleVs, kParticleFs},
    {"label", kLabelVs, kLabelFs},
    {"ui", kUiVs, kUiFs},
};

}

const std::vector<ShaderProgramSource>& ShaderPrograms() { return kPrograms; }

// The version line must come before everything else in a shader, so bodies must not carry their
// own.
std::string ShaderText(const char* body, ShaderDialect dialect, bool fragment) {
    std::string text = dialect == ShaderDialect::Es300 ? "#version 300 es\n" : "#version 330 core\n";
    // GLSL ES has no default float precision in fragment shaders, so leaving this out would stop
    // them compiling. Its samplers default to low precision, which is raised here for the distance
    // atlas. Both lines must precede the body's first declarations. Desktop sources get neither.
    if (dialect == ShaderDialect::Es300) text += fragment ? "precision highp float;\nprecision mediump sampler2D;\n" : "precision highp float;\n";
    text += body;
    return text;
}

}
