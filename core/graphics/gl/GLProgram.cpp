/*
 * Compiles two shader stages, links them into a program and collects the driver's messages on the
 * way. GLProgram::Initialize() runs compileShader() for each stage, which builds on
 * create_compiled_shader(), and stops at the first failure. The log readers share one template, as
 * shaders and programs differ only in the OpenGL functions that are asked.
 */
#include "core/graphics/gl/GLProgram.h"

#include "common/logger/Logger.h"

#include <vector>

namespace yoreva::core {
namespace {

// The info log of a shader or program; false when it holds nothing but its terminator.
template <class GetLength, class GetLog>
bool read_info_log(GLuint object, GetLength get_length, GetLog get_log, std::string& log) {
  GLint length = 0;
  get_length(object, GL_INFO_LOG_LENGTH, &length);
  // The reported length includes the terminator, so 1 means an empty log.
  if (length <= 1) return false;
  std::vector<GLchar> text(static_cast<std::size_t>(length));
  GLsizei written = 0;
  get_log(object, length, &written, text.data());
  // The written count excludes the terminator, which thus stays out of the string.
  log.assign(text.data(), static_cast<std::size_t>(written));
  return true;
}

}  // namespace

bool shader_info_log(GLuint shader, std::string& log) {
  return read_info_log(shader, glGetShaderiv, glGetShaderInfoLog, log);
}

bool program_info_log(GLuint program, std::string& log) {
  return read_info_log(program, glGetProgramiv, glGetProgramInfoLog, log);
}

GLuint create_compiled_shader(GLenum type, const std::string& source, bool& compiled) {
  const GLuint shader = glCreateShader(type);
  const GLchar* text = source.data();
  const GLint length = static_cast<GLint>(source.size());
  // With the length passed along, the driver does not look for a terminator.
  glShaderSource(shader, 1, &text, &length);
  glCompileShader(shader);
  GLint status = GL_FALSE;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &status);
  compiled = status == GL_TRUE;
  return shader;
}

bool compileShader(GLuint program, GLenum type, const char* name, const std::string& source, std::string& log) {
  if (program == 0) return false;
  bool compiled = false;
  const GLuint shader = create_compiled_shader(type, source, compiled);
  if (shader_info_log(shader, log)) {
    if (compiled)
      LOG(log::Warning, "CompileShader %s log: %s", name, log);
    else
      LOG(log::Error, "CompileShader %s error: %s", name, log);
  }
  glAttachShader(program, shader);
  // An attached shader is only marked for deletion here and goes away with the program.
  glDeleteShader(shader);
  return compiled;
}

bool GLProgram::Initialize(const std::string& vertex, const std::string& fragment, const Attributes& attributes,
                           const Uniforms& uniforms) {
  // GLEW's function pointer is null until it is loaded.
  if (glCreateProgram == nullptr) return false;
  id = glCreateProgram();
  if (!compileShader(id, GL_VERTEX_SHADER, "vertex shader", vertex, log)) return false;
  if (!compileShader(id, GL_FRAGMENT_SHADER, "fragment shader", fragment, log)) return false;
  // Attribute locations take effect at the next link, so they are bound before it.
  for (const auto& attribute : attributes) glBindAttribLocation(id, attribute.second, attribute.first.c_str());
  glLinkProgram(id);
  GLint status = GL_FALSE;
  glGetProgramiv(id, GL_LINK_STATUS, &status);
  if (program_info_log(id, log)) {
    if (status == GL_TRUE)
      LOG(log::Warning, "glLinkProgram log: %s", log);
    else
      LOG(log::Error, "glLinkProgram error: %s", log);
  }
  if (status != GL_TRUE) return false;
  // Locations exist only after a successful link.
  for (const auto& uniform : uniforms)
    if (uniform.second) *uniform.second = glGetUniformLocation(id, uniform.first.c_str());
  return true;
}

}  // namespace yoreva::core
