/*
 * Checks the shader sources in both dialects, first with an external validator and then by
 * comparing the generated text. The first test writes each stage to a scratch file, runs the tool
 * on it through the shell and shows the tool's log if it fails.
 */
#include "engine/render/detail/Shaders.h"
#include "support/ScratchDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace engine::detail {
namespace {

// The web build will compile the same programs as GLSL ES 3.00; glslangValidator checks both
// dialects here (the desktop one is also compiled by the pixel tests under a real driver).
TEST(Shaders, EveryProgramCompilesForDesktopAndEs) {
    // A non-zero status also covers a shell that cannot find the tool, so the test is skipped
    // instead of failing.
    if (std::system("glslangValidator --version > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "glslangValidator is not installed (Debian package glslang-tools)";
    const test_support::ScratchDir dir("quarrow-shaders");
    for (const auto& p : ShaderPrograms()) {
        for (auto dialect : {ShaderDialect::Desktop330, ShaderDialect::Es300}) {
            for (bool fragment : {false, true}) {
                std::string tag = std::string(p.name) + (dialect == ShaderDialect::Es300 ? ".es" : ".gl");
                // The validator picks the shader stage from the file's extension.
                auto file = dir / (tag + (fragment ? ".frag" : ".vert"));
                // The stream is a temporary and closes here, so the file is complete before the
                // validator starts.
                std::ofstream(file) << ShaderText(fragment ? p.fragment : p.vertex, dialect, fragment);
                auto log = dir / "log.txt";
                std::string cmd = "glslangValidator \"" + file.string() + "\" > \"" + log.string() + "\" 2>&1";
                int rc = std::system(cmd.c_str());
                std::stringstream out;
                out << std::ifstream(log).rdbuf();
                EXPECT_EQ(rc, 0) << file.filename().string() << ":\n" << out.str();
            }
        }
    }
}

TEST(Shaders, DialectsDifferOnlyInTheirHeader) {
    const auto& mesh = ShaderPrograms().front();
    std::string gl = ShaderText(mesh.fragment, ShaderDialect::Desktop330, true);
    std::string es = ShaderText(mesh.fragment, ShaderDialect::Es300, true);
    // rfind with position 0 matches only at the start, so this is a prefix test.
    EXPECT_EQ(gl.rfind("#version 330 core\n", 0), 0u);
    EXPECT_EQ(es.rfind("#version 300 es\nprecision highp float;", 0), 0u);
    // The desktop header is exactly one line; everything after its newline must equal the source.
    EXPECT_EQ(gl.substr(gl.find('\n') + 1), std::string(mesh.fragment));
    EXPECT_NE(es.find(mesh.fragment), std::string::npos);
}

}
}
