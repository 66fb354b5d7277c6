#!/usr/bin/env python3
"""Writes the program's built-in visual effects, one folder each, for the build to pack into
effect files (".yvfx") in the bundle folder.

    build_effects.py OUT_DIR

OUT_DIR/<Name>/shader.json holds the effect's record (name, script, vertex and fragment program)
and OUT_DIR/<Name>/_banner.png its banner picture (drawn here). Every effect draws the camera
picture once over the whole frame with its own fragment program; the script passes the first
four parameter bytes to the program as `params` (each byte / 255).
"""
import json
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from build_resources import Canvas, circle, png, ring, segment  # noqa: E402

SCRIPT = """
class {cls}
  def initialize
    @vao = [0]
    @vbo = [0]
    @params = [{zeros}]
    @textures = {{ camera: 0 }}
    @texture_matrices = {{ camera: :@camera_matrix }}
    @camera_matrix = GLM::Mat3.new
  end

  def compile
    @position = GL.GetAttribLocation(@program, 'position')
    @picture = GL.GetUniformLocation(@program, 'picture')
    @matrix = GL.GetUniformLocation(@program, 'tex_matrix')
    @values = GL.GetUniformLocation(@program, 'params')
    GL.BindVertexArray(@vao[0])
    GL.BindBuffer(GL::GL_ARRAY_BUFFER, @vbo[0])
    quad = [-1.0, -1.0, 1.0, -1.0, -1.0, 1.0, 1.0, 1.0].pack('f*')
    GL.BufferData(GL::GL_ARRAY_BUFFER, quad.bytesize, quad, GL::GL_STATIC_DRAW)
    GL.EnableVertexAttribArray(@position)
    GL.VertexAttribPointer(@position, 2, GL::GL_FLOAT, false, 0, nil)
  end

  def proc
    v = (0...4).map {{ |i| (@params[i] || 0) / 255.0 }}
    GL.UseProgram(@program)
    GL.BindVertexArray(@vao[0])
    GL.Uniform1i(@picture, 0)
    GL.UniformMatrix3fv(@matrix, 1, false, @camera_matrix)
    GL.Uniform4f(@values, v[0], v[1], v[2], v[3])
    GL.DrawArrays(GL::GL_TRIANGLE_STRIP, 0, 4)
  end
end

$__shader_config__ = {{ name: '{name}', params: [{params}] }}
$__shader_object__ = {cls}.new
"""

VERTEX = """#version 330 core
in vec2 position;
uniform mat3 tex_matrix;
out vec2 uv;
void main() {
  // The picture upright: its first row at the top.
  uv = (tex_matrix * vec3(position.x * 0.5 + 0.5, 0.5 - position.y * 0.5, 1.0)).xy;
  gl_Position = vec4(position, 0.0, 1.0);
}
"""

HEADER = """#version 330 core
in vec2 uv;
uniform sampler2D picture;
uniform vec4 params;
out vec4 colour;
float luma(vec3 c) { return dot(c, vec3(0.299, 0.587, 0.114)); }
"""

# The picture multiplied by a colour (red, green, blue), mixed in by the amount.
COLOR = HEADER + """void main() {
  vec4 c = texture(picture, uv);
  colour = vec4(mix(c.rgb, c.rgb * params.rgb, params.a), 1.0);
}
"""

# Round dots on a square screen, each in its cell's colour, larger where the picture is brighter.
DOT = HEADER + """void main() {
  vec2 pixels = vec2(textureSize(picture, 0));
  float cell = 4.0 + params.x * 28.0;
  vec2 p = uv * pixels;
  vec2 centre = (floor(p / cell) + 0.5) * cell;
  vec3 c = texture(picture, centre / pixels).rgb;
  float radius = 0.5 * cell * sqrt(luma(c)) * 1.2;
  float inside = 1.0 - smoothstep(radius - 1.0, radius + 1.0, distance(p, centre));
  vec3 dots = c * inside;
  colour = vec4(mix(texture(picture, uv).rgb, dots, params.y), 1.0);
}
"""

# Dark strokes on white at an angle, thicker where the picture is darker.
LINE = HEADER + """void main() {
  vec2 pixels = vec2(textureSize(picture, 0));
  float spacing = 3.0 + params.x * 21.0;
  float angle = params.y * 3.14159265;
  vec2 p = uv * pixels;
  float across = dot(p, vec2(cos(angle), sin(angle))) / spacing;
  float d = abs(fract(across) - 0.5) * spacing;
  vec3 c = texture(picture, uv).rgb;
  float half_width = (1.0 - luma(c)) * spacing * 0.5;
  float ink = 1.0 - smoothstep(half_width - 0.75, half_width + 0.75, d);
  vec3 hatched = vec3(1.0 - ink);
  colour = vec4(mix(c, hatched, params.z), 1.0);
}
"""

# The picture's edges (the slope of its brightness), white on black.
EDGE = HEADER + """void main() {
  vec2 step = 1.0 / vec2(textureSize(picture, 0));
  float l[9];
  for (int j = 0; j < 3; ++j)
    for (int i = 0; i < 3; ++i)
      l[j * 3 + i] = luma(texture(picture, uv + vec2(float(i - 1), float(j - 1)) * step).rgb);
  float gx = (l[2] + 2.0 * l[5] + l[8]) - (l[0] + 2.0 * l[3] + l[6]);
  float gy = (l[6] + 2.0 * l[7] + l[8]) - (l[0] + 2.0 * l[1] + l[2]);
  float edge = clamp(length(vec2(gx, gy)) * (0.5 + params.x * 7.5), 0.0, 1.0);
  vec3 c = texture(picture, uv).rgb;
  colour = vec4(mix(c, vec3(edge), params.y), 1.0);
}
"""

SIZE = 80
WHITE = (255, 255, 255, 255)


def banner_color():
    canvas = Canvas(SIZE, SIZE)
    for i, rgb in enumerate([(235, 64, 52), (245, 166, 35), (80, 200, 120), (52, 120, 235)]):
        canvas.paint(circle(28 + (i % 2) * 24, 28 + (i // 2) * 24, 18), rgb + (200,))
    return canvas


def banner_dot():
    canvas = Canvas(SIZE, SIZE)
    for row in range(5):
        for col in range(5):
            canvas.paint(circle(12 + col * 14, 12 + row * 14, 1.5 + (col + row) * 0.6), WHITE)
    return canvas


def banner_line():
    canvas = Canvas(SIZE, SIZE)
    for k in range(-5, 6):
        x = 40 + k * 12
        canvas.paint(segment(x - 30, 70, x + 30, 10, 2.0 + abs(k) * 0.5), WHITE)
    return canvas


def banner_edge():
    canvas = Canvas(SIZE, SIZE)
    canvas.paint(ring(40, 40, 26, 3), WHITE)
    canvas.paint(segment(14, 66, 66, 66, 3), WHITE)
    return canvas


# Name, class, parameters (name, default), fragment program, banner.
EFFECTS = [
    ("Color", "ColorTint", [("Red", 255), ("Green", 96), ("Blue", 64), ("Amount", 192)], COLOR, banner_color),
    ("Dot", "DotScreen", [("Size", 64), ("Amount", 255)], DOT, banner_dot),
    ("Line", "Hatching", [("Spacing", 64), ("Angle", 64), ("Amount", 255)], LINE, banner_line),
    ("Edge", "EdgeFilter", [("Strength", 96), ("Amount", 255)], EDGE, banner_edge),
]


def main(out_dir):
    for name, cls, params, fragment, banner in EFFECTS:
        folder = os.path.join(out_dir, name)
        os.makedirs(folder, exist_ok=True)
        declared = ", ".join("{{ name: '{}', default_value: {} }}".format(p, v) for p, v in params)
        conf = SCRIPT.format(cls=cls, name=name, zeros=", ".join("0" for _ in params), params=declared)
        record = {"shader": {"name": name, "conf": conf, "vertex": VERTEX, "fragment": fragment}}
        with open(os.path.join(folder, "shader.json"), "w", encoding="utf-8") as f:
            json.dump(record, f, indent=1)
        with open(os.path.join(folder, "_banner.png"), "wb") as f:
            f.write(png(SIZE, SIZE, banner().data()))


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    main(sys.argv[1])
