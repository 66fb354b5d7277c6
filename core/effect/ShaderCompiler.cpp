/*
 * Builds a shader's OpenGL program from its stage texts and ties the shader's script to it.
 * compile_effect_shader drops the previous build, loads the script, passes the three texts to
 * compile, and then hooks the script up to the resulting program. Stage and link statuses share
 * one code: 1 failed with a log, 2 succeeded with a log, 3 no log to read.
 */
#include "core/effect/ShaderCompiler.h"

#include "common/logger/Logger.h"
#include "core/effect/EffectScript.h"
#include "core/graphics/gl/GLProgram.h"

namespace yoreva::core {
namespace {

struct StageMessages {
  const char* error;
  const char* warning;
};

// Status 2 means the stage compiled but the driver still left text, hence a warning; status 3 logs
// nothing.
void log_stage(const Shader::StageStatus& stage, const StageMessages& messages) {
  if (stage.status == 1) LOG(log::Error, messages.error, stage.log);
  if (stage.status == 2) LOG(log::Warning, messages.warning, stage.log);
}

}  // namespace

void install_effect_compiler() { Shader::set_compiler(compile_effect_shader); }

void compile_stage(GLuint program, GLenum type, const std::string& source, Shader::StageStatus& status) {
  if (program == 0) return;
  bool compiled = false;
  const GLuint stage = create_compiled_shader(type, source, compiled);
  if (!shader_info_log(stage, status.log)) {
    // Without a log the stage counts as done, whatever the driver decided.
    status.status = 3;
  } else {
    status.status = compiled ? 2 : 1;
  }
  glAttachShader(program, stage);
  // Deleting an attached stage only flags it; OpenGL frees it once the program is deleted or
  // detaches it.
  glDeleteShader(stage);
}

std::uint32_t compile(const std::string& vertex, const std::string& geometry, const std::string& fragment,
                      Shader::ShaderStatus& status) {
  if (!glCreateProgram) return 0;
  const GLuint program = glCreateProgram();
  compile_stage(program, GL_VERTEX_SHADER, vertex, status.vertex);
  log_stage(status.vertex, {"CompileVertexShader error: %s", "CompileVertexShader warning: %s"});
  if (!geometry.empty()) {
    compile_stage(program, GL_GEOMETRY_SHADER, geometry, status.geometry);
    log_stage(status.geometry, {"CompileGeometryShader error: %s", "CompileGeometryShader warning: %s"});
  }
  compile_stage(program, GL_FRAGMENT_SHADER, fragment, status.fragment);
  log_stage(status.fragment, {"CompileFragmentShader error: %s", "CompileFragmentShader warning: %s"});
  if (program == 0) return 0;
  glLinkProgram(program);
  GLint linked = GL_FALSE;
  glGetProgramiv(program, GL_LINK_STATUS, &linked);
  if (!program_info_log(program, status.link.log)) {
    status.link.status = 3;
  } else {
    status.link.status = linked == GL_TRUE ? 2 : 1;
    log_stage(status.link, {"glLinkProgram error: %s", "glLinkProgram warning: %s"});
  }
  // A nonzero name does not prove a usable program: link status 1 marks a failed link, and 3 hides
  // the result.
  return program;
}

Shader::ShaderStatus compile_effect_shader(Shader& shader) {
  // What the last compilation built goes first; the name and declarations stay until a new
  // configuration replaces them.
  shader.script.reset();
  // Has to precede the reset of shader.gl, which would otherwise lose the old object names.
  delete_gl_objects(shader.gl);
  shader.gl = Shader::GLState();
  shader.status = Shader::ShaderStatus();

  std::unique_ptr<EffectScript> script = EffectScript::load(shader);
  shader.gl.program = compile(to_utf8(shader.vertex), to_utf8(shader.geometry), to_utf8(shader.fragment), shader.status);
  // Needs shader.gl.program already set. Without a script the program is still built and its
  // statuses returned.
  if (script) script->hook_up(shader);
  shader.script = std::move(script);
  return shader.status;
}

}  // namespace yoreva::core
