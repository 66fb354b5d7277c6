/*
 * Drives GLProgram::Initialize and compileShader on a real GL context and checks the link result,
 * the uniform locations and the captured log. The fixture owns one context and one program: a test
 * initializes the program and teardown deletes the name that is left. The failing cases follow the
 * order of the stages, first vertex, then fragment, then link, and the last test compiles with no
 * program and no context at all.
 */
#include "core/graphics/gl/GLProgram.h"
#include "support/GLTestContext.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

namespace yoreva::core {
namespace {

const char* const kVertex = R"(#version 150 core
in vec2 vTexCoord;
in vec2 vCoord;
uniform mat3 mat;
out vec2 fTexPos;
void main() {
  fTexPos = vTexCoord;
  gl_Position = vec4((mat * vec3(vCoord, 1.0)).xy, 0.0, 1.0);
}
)";
const char* const kFragment = R"(#version 150 core
precision mediump float;
in vec2 fTexPos;
uniform vec4 color;
uniform float unused;
out vec4 fragColor;
void main() { fragColor = color * vec4(fTexPos, 1.0, 1.0); }
)";

class ProgramTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(gl.ok()); }
  void TearDown() override {
    // The context is still alive here, because the fixture's members are destroyed only after
    // TearDown.
    if (program.id != 0) glDeleteProgram(program.id);
  }
  testing::GLTestContext gl;
  GLProgram program;
};

TEST_F(ProgramTest, LinksWithBoundAttributesAndLocatedUniforms) {
  // glGetUniformLocation never returns -2, so a variable that still holds it was not written.
  GLint mat = -2, color = -2, unused = -2, absent = -2;
  testing::LogCapture log;
  // The bindings run against the declaration order in kVertex, so a default numbering in that
  // order would fail the checks below. The null target must be tolerated.
  ASSERT_TRUE(program.Initialize(kVertex, kFragment, {{"vTexCoord", 1}, {"vCoord", 0}},
                                 {{"mat", &mat}, {"color", &color}, {"unused", &unused}, {"absent", &absent},
                                  {"skipped", nullptr}}));
  EXPECT_NE(program.id, 0u);
  EXPECT_EQ(glGetAttribLocation(program.id, "vCoord"), 0);
  EXPECT_EQ(glGetAttribLocation(program.id, "vTexCoord"), 1);
  EXPECT_GE(mat, 0);
  EXPECT_GE(color, 0);
  EXPECT_EQ(unused, -1);  // optimised away
  EXPECT_EQ(absent, -1);
  // A clean compile reports nothing.
  EXPECT_TRUE(program.log.empty());
  EXPECT_FALSE(log.has("CompileShader"));
  EXPECT_FALSE(log.has("glLinkProgram"));
}

TEST_F(ProgramTest, AFailedVertexStageStopsBeforeTheFragmentStage) {
  testing::LogCapture log;
  GLint color = -2;
  EXPECT_FALSE(program.Initialize("#version 150 core\nvoid main() { gl_Position = nonsense; }\n",
                                  "#version 150 core\nthis is not compiled either\n", {{"vCoord", 0}},
                                  {{"color", &color}}));
  EXPECT_NE(program.id, 0u);  // the name stays for its owner to delete
  EXPECT_TRUE(log.has("CompileShader vertex shader error:"));
  EXPECT_FALSE(log.has("fragment shader"));
  EXPECT_NE(program.log.find("nonsense"), std::string::npos);
  EXPECT_EQ(color, -2);
  // One attached shader means that the vertex stage was attached before it failed and the fragment
  // stage never was.
  GLint attached = 0;
  glGetProgramiv(program.id, GL_ATTACHED_SHADERS, &attached);
  EXPECT_EQ(attached, 1);
}

TEST_F(ProgramTest, FragmentAndLinkFailuresAreLoggedAsErrors) {
  {
    testing::LogCapture log;
    EXPECT_FALSE(program.Initialize(kVertex, "#version 150 core\nvoid main() { undefined_call(); }\n", {}, {}));
    EXPECT_TRUE(log.has("CompileShader fragment shader error:"));
    // The next Initialize works on the same object, and TearDown deletes only the id it finds
    // there at the end.
    glDeleteProgram(program.id);
  }
  {
    // Both stages compile, but they declare one uniform with two types.
    testing::LogCapture log;
    GLint color = -2;
    EXPECT_FALSE(program.Initialize(
        kVertex, "#version 150 core\nuniform vec4 mat;\nout vec4 c;\nvoid main() { c = mat; }\n",
        {{"vCoord", 0}}, {{"color", &color}}));
    EXPECT_TRUE(log.has("glLinkProgram error:"));
    // Locations are written only after a successful link.
    EXPECT_EQ(color, -2);
  }
}

TEST(ProgramWithoutContext, CompileIntoNoProgramFails) {
  std::string log = "kept";
  EXPECT_FALSE(compileShader(0, GL_VERTEX_SHADER, "vertex shader", kVertex, log));
  EXPECT_EQ(log, "kept");
}

}  // namespace
}  // namespace yoreva::core
