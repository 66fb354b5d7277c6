#pragma once
// The compile function of effect shaders, installed into Shader at start-up: it releases what
// the last compilation built, runs the conf script and reads its configuration, builds the GLSL
// program from the three stage texts with a status per stage, and hooks the script's effect
// object up to the program. Engine thread only, with its OpenGL context current.
#include <cstdint>
#include <string>

#include "core/graphics/gl/GL.h"
#include "core/model/Shader.h"

namespace yoreva::core {

// Installs compile_effect_shader as the shaders' compile function (again is harmless).
void install_effect_compiler();

// The compilation of `shader`, whose mutex the caller holds; returns the stored status.
Shader::ShaderStatus compile_effect_shader(Shader& shader);

// Builds a program from the three texts; an empty geometry text means no geometry stage. The
// vertex, geometry, fragment and link statuses are filled and logged. The program name is
// returned also when a stage or the link failed; 0 without OpenGL's program entry points.
std::uint32_t compile(const std::string& vertex, const std::string& geometry, const std::string& fragment,
                      Shader::ShaderStatus& status);

// Compiles one stage into `program` (nothing for program 0) and attaches it, also when it failed.
void compile_stage(GLuint program, GLenum type, const std::string& source, Shader::StageStatus& status);

}  // namespace yoreva::core
