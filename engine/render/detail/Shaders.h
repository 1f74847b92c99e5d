#pragma once
// The renderer's GLSL programs. Each body is written once for GLSL 3.30 core and GLSL ES 3.00
// (the web build): only the #version line and the precision lines differ.
#include <string>
#include <vector>

namespace engine::detail {

enum class ShaderDialect { Desktop330, Es300 };

struct ShaderProgramSource {
    const char* name;
    const char* vertex;
    const char* fragment;
};

/// Every program the renderer uses: "mesh", "shadow", "particle", "label", "ui".
const std::vector<ShaderProgramSource>& ShaderPrograms();
/// A stage's full source text for a dialect.
std::string ShaderText(const char* body, ShaderDialect dialect, bool fragment);

}
