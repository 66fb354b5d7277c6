/*
 * Pairs of script and GLSL texts for two effects. Each script publishes its object in
 * $__shader_object__; its compile hook looks up attribute and uniform locations in @program by
 * name, and proc draws with them, so a renamed GLSL variable must change in the script too. Tint
 * uploads its quad once in compile, leaving the layout in the vertex array. DiffDots uploads @diff
 * anew in proc, and returns before touching $moved when the image has no elements.
 */
#pragma once
// The effects written for the tests: a colour tint of the camera picture with one parameter,
// and dots where the difference image moved, drawn from its bytes.
#include <string>

namespace yoreva::testing {

// Multiplies the camera picture by (1, 1 - amount, 1 - amount): amount 255 keeps the red alone.
inline const std::wstring kTintConf = LR"(
class Tint
  def initialize
    @vao = [0]
    @vbo = [0]
    @params = [0]
    @textures = { camera: 0 }
    @texture_matrices = { camera: :@camera_matrix }
    @camera_matrix = GLM::Mat3.new
  end

  def compile
    @position = GL.GetAttribLocation(@program, 'position')
    @picture = GL.GetUniformLocation(@program, 'picture')
    @matrix = GL.GetUniformLocation(@program, 'tex_matrix')
    @tint = GL.GetUniformLocation(@program, 'tint')
    GL.BindVertexArray(@vao[0])
    GL.BindBuffer(GL::GL_ARRAY_BUFFER, @vbo[0])
    quad = [-1.0, -1.0, 1.0, -1.0, -1.0, 1.0, 1.0, 1.0].pack('f*')
    GL.BufferData(GL::GL_ARRAY_BUFFER, quad.bytesize, quad, GL::GL_STATIC_DRAW)
    GL.EnableVertexAttribArray(@position)
    GL.VertexAttribPointer(@position, 2, GL::GL_FLOAT, false, 0, nil)
  end

  def proc
    amount = @params[0] / 255.0
    GL.UseProgram(@program)
    GL.BindVertexArray(@vao[0])
    GL.Uniform1i(@picture, 0)
    GL.UniformMatrix3fv(@matrix, 1, false, @camera_matrix)
    GL.Uniform4f(@tint, 1.0, 1.0 - amount, 1.0 - amount, 1.0)
    GL.DrawArrays(GL::GL_TRIANGLE_STRIP, 0, 4)
  end
end

$__shader_config__ = { name: 'Tint', params: [{ name: 'Amount', default_value: 128 }] }
$__shader_object__ = Tint.new
)";

// Clip space has y pointing up, so y is negated: position.y = 1 gives 0.5 - 0.5 = 0, the picture's
// first row, and -1 gives 1.
inline const std::wstring kTintVertex = LR"(#version 330 core
in vec2 position;
uniform mat3 tex_matrix;
out vec2 uv;
void main() {
  // The picture upright: its first row at the top.
  uv = (tex_matrix * vec3(position.x * 0.5 + 0.5, 0.5 - position.y * 0.5, 1.0)).xy;
  gl_Position = vec4(position, 0.0, 1.0);
}
)";

// With the default amount of 128, tint is about (1, 0.498, 0.498, 1), which halves green and blue.
inline const std::wstring kTintFragment = LR"(#version 330 core
in vec2 uv;
uniform sampler2D picture;
uniform vec4 tint;
out vec4 colour;
void main() { colour = texture(picture, uv) * tint; }
)";

// One point per pixel of the difference image, orange where it moved, on a frame buffer of the
// image's size.
inline const std::wstring kDiffConf = LR"(
class DiffDots
  def initialize
    @vao = [0]
    @vbo = [0]
    @images = { diff: :@diff }
    @diff = CV::Mat.new
  end

  def compile
    @level = GL.GetAttribLocation(@program, 'level')
    @columns = GL.GetUniformLocation(@program, 'columns')
    @rows = GL.GetUniformLocation(@program, 'rows')
  end

  def proc
    count = @diff.rows * @diff.cols
    return if count == 0
    $moved = (0...count).count { |i| @diff[i] > 0 }
    GL.UseProgram(@program)
    GL.BindVertexArray(@vao[0])
    GL.BindBuffer(GL::GL_ARRAY_BUFFER, @vbo[0])
    GL.BufferData(GL::GL_ARRAY_BUFFER, count, @diff, GL::GL_DYNAMIC_DRAW)
    GL.EnableVertexAttribArray(@level)
    GL.VertexAttribPointer(@level, 1, GL::GL_UNSIGNED_BYTE, true, 0, nil)
    GL.Uniform1i(@columns, @diff.cols)
    GL.Uniform1i(@rows, @diff.rows)
    GL.DrawArrays(GL::GL_POINTS, 0, count)
  end
end

$__shader_config__ = { name: 'Diff dots' }
$__shader_object__ = DiffDots.new
)";

// There is no position attribute: the vertex number gives the cell, and 0.5 moves the point to its
// centre. With 4 columns and 2 rows, vertex 5 is column 1, row 1: cell (0.375, 0.75), drawn at
// (-0.25, -0.5).
inline const std::wstring kDiffVertex = LR"(#version 330 core
in float level;
uniform int columns;
uniform int rows;
out float strength;
void main() {
  vec2 cell = (vec2(gl_VertexID % columns, gl_VertexID / columns) + 0.5) / vec2(columns, rows);
  gl_Position = vec4(cell.x * 2.0 - 1.0, 1.0 - cell.y * 2.0, 0.0, 1.0);
  strength = level;
}
)";

// The bytes arrive normalised to 0..1, so a level of 25 (0.098) is discarded and 26 (0.102) is
// drawn. $moved counts levels above 0 and can exceed the number of visible dots.
inline const std::wstring kDiffFragment = LR"(#version 330 core
in float strength;
out vec4 colour;
void main() {
  if (strength < 0.1) discard;
  colour = vec4(1.0, 0.5 * strength, 0.0, 1.0);
}
)";

}  // namespace yoreva::testing
