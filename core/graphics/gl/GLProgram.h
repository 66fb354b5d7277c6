#pragma once
// A linked OpenGL program from a vertex and a fragment stage, with fixed attribute locations
// and looked-up uniform locations. Problems are logged and answered with false; nothing
// throws. The program name belongs to the caller, who deletes it with its other OpenGL objects
// (also after a failure).
#include "core/graphics/gl/GL.h"

#include <cstdint>
#include <map>
#include <string>

namespace yoreva::core {

// Compiles one stage, attaches it to `program` (also when it failed) and returns whether it
// compiled. A driver log of more than its terminator goes into `log` and the log records, at
// Warning after a success and at Error after a failure. `name` says which stage it is
// ("vertex shader", "fragment shader").
bool compileShader(GLuint program, GLenum type, const char* name, const std::string& source, std::string& log);

// A new shader object of `type` compiled from `source`; `compiled` tells the driver's verdict.
GLuint create_compiled_shader(GLenum type, const std::string& source, bool& compiled);

// The info log of a shader object or of a program into `log`; false, leaving `log` as it was,
// when the driver's log holds no more than its terminator.
bool shader_info_log(GLuint shader, std::string& log);
bool program_info_log(GLuint program, std::string& log);

class GLProgram {
 public:
  // Attribute name to location, bound before linking.
  using Attributes = std::map<std::string, GLuint>;
  // Uniform name to where its location goes (-1 when the program has no such active uniform);
  // a null pointer skips the name.
  using Uniforms = std::map<std::string, GLint*>;

  // Creates the program into `id`, compiles both stages (the fragment stage only after the
  // vertex stage compiled), binds the attributes, links and looks up the uniforms. True when
  // everything succeeded; after a failed link the uniform locations keep their values.
  bool Initialize(const std::string& vertex, const std::string& fragment, const Attributes& attributes,
                  const Uniforms& uniforms);

  std::uint32_t id = 0;
  // The last non-empty compile or link log.
  std::string log;
};

}  // namespace yoreva::core
