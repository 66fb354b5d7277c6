/*
 * Draws the stage's pictures, rectangles, background, grab ring and hand skeleton from fixed
 * vertex data and GLSL sources kept in the anonymous namespace. initialize() turns each pair of
 * sources into a program block: a vertex buffer, one or two vertex arrays over it and the uniform
 * locations that the drawing calls write to. A drawing call then puts its program in use, sets the
 * uniforms, binds a vertex array, draws and leaves through finish_draw(), which unbinds both.
 * release_resources() zeroes the names again, and draw_ring() and draw_joints() take a zero
 * program name as their sign to draw nothing.
 */
#include "core/graphics/gl/GLGraphicsContext.h"

#include "common/util/Format.h"
#include "common/util/LockHolds.h"

#include <cstddef>
#include <string>
#include <vector>

namespace yoreva::core {
namespace {

// Positions (-1, -1), (-1, 1), (1, -1), (1, 1) at byte 0, their texture coordinates at byte 32.
const GLfloat kTexturedQuad[16] = {-1, -1, -1, 1, 1, -1, 1, 1, 0, 0, 0, 1, 1, 0, 1, 1};
// The outline as a closed strip of five points at byte 0, the filled quad's strip at byte 40.
const GLfloat kColourQuads[18] = {-1, -1, -1, 1, 1, 1, 1, -1, -1, -1, -1, -1, -1, 1, 1, -1, 1, 1};
// Four positions of two 4-byte floats come first: 4 * 2 * 4 = 32.
constexpr std::size_t kTexCoordOffset = 32;
// The outline's five points of two floats come first: 5 * 2 * 4 = 40.
constexpr std::size_t kFilledOffset = 40;

// An affine mat gives p.z = 1, which is the far limit of the clip volume and still inside it. A
// third row yielding more than 1 would get the quad clipped; w stays 1, so there is no perspective
// division.
const char* const kTextureVertex = R"(#version 150 core
in vec2 vCoord;
in vec2 vTexCoord;
uniform mat3 mat;
uniform mat3 texMat;
out vec2 fTexPos;
void main() {
  vec3 p = mat * vec3(vCoord, 1.0);
  gl_Position = vec4(p.x, p.y, p.z, 1.0);
  fTexPos = (texMat * vec3(vTexCoord, 1.0)).xy;
}
)";
// A std::string so that the two sources below can be joined to it; it has to stay above them,
// because objects of one source file are initialised in the order of their definition.
const std::string kTextureFragmentHead = R"(#version 150 core
precision mediump float;
in vec2 fTexPos;
uniform sampler2D tex;
uniform float alpha;
out vec4 fragColor;
)";
const std::string kColourTextureFragment = kTextureFragmentHead + R"(void main() {
  vec4 c = texture(tex, fTexPos);
  fragColor = vec4(c.rgb, c.a * alpha);
}
)";
// Only the red channel is read, as a one-channel texture has nothing else to show; the opacity is
// the uniform alone.
const std::string kGreyTextureFragment = kTextureFragmentHead + R"(void main() {
  float r = texture(tex, fTexPos).r;
  fragColor = vec4(r, r, r, alpha);
}
)";
const char* const kColourVertex = R"(#version 150 core
in vec2 vCoord;
uniform mat3 mat;
void main() {
  vec3 p = mat * vec3(vCoord, 1.0);
  gl_Position = vec4(p.x, p.y, p.z, 1.0);
}
)";
const char* const kColourFragment = R"(#version 150 core
precision mediump float;
uniform vec4 color;
out vec4 fragColor;
void main() { fragColor = color; }
)";
// The matrix moves the corners but not pos, so a mirrored quad carries its pattern along with it.
const char* const kBackgroundVertex = R"(#version 150 core
in vec2 vCoord;
in vec2 vTexCoord;
uniform mat3 mat;
out vec2 pos;
void main() {
  gl_Position = vec4((mat * vec3(vCoord, 1.0)).xy, 0.0, 1.0);
  pos = vTexCoord;
}
)";
// Cells of 8 pixels, white and 0.84 grey.
const char* const kBackgroundFragment = R"(#version 150 core
precision mediump float;
in vec2 pos;
uniform vec2 winSize;
out vec4 fragColor;
void main() {
  float u = mod(floor(pos.x * winSize.x / 8.0), 2.0);
  float v = mod(floor(pos.y * winSize.y / 8.0) + u, 2.0);
  float a = 1.0 - 0.16 * v;
  fragColor = vec4(a, a, a, 1.0);
}
)";

// The grab ring: a quad of +-2 r around (x, y) on the 1920 x 1080 canvas, y down.
const char* const kRingVertex = R"(#version 150 core
in vec2 vCoord;
uniform float x;
uniform float y;
uniform float r;
out vec2 fPos;
void main() {
  mat3 ortho = mat3(2.0 / 1920.0, 0.0, 0.0, 0.0, -2.0 / 1080.0, 0.0, -1.0, 1.0, 1.0);
  mat3 m = ortho * mat3(r, 0.0, 0.0, 0.0, r, 0.0, x, y, 1.0);
  gl_Position = vec4((m * vec3(vCoord, 1.0)).xy, 0.0, 1.0);
  fPos = vCoord;
}
)";
// Lengths in units of r. Four arcs whose ends glow like short radial lines, and four radial bars
// with glowing ends; every edge glows off as (w / (d + w))^2.
const char* const kRingFragment = R"(#version 150 core
precision mediump float;
in vec2 fPos;
uniform float r;
uniform float rot;
uniform float grab;
uniform float alpha;
out vec4 fragColor;
const float PI = 3.14159;
float glow(float d, float w) {
  float q = w / (abs(d) + w);
  return q * q;
}
// The angle a folded into -pi .. pi.
float fold(float a) {
  return a - 2.0 * PI * floor((a + PI) / (2.0 * PI));
}
// Distance of the point (dist, angle phi from a ray) to the ray's piece from r1 to r2.
float to_segment(float dist, float phi, float r1, float r2) {
  float along = dist * cos(phi);
  float across = dist * sin(phi);
  float t = clamp(along, r1, r2);
  return length(vec2(along - t, across));
}
void main() {
  float dist = length(fPos);
  float theta = atan(fPos.y, fPos.x);
  float r2 = mix(0.9, 1.0, grab);
  float r1 = r2 - 19.0 / r;
  float w = 5.0 / r;
  float lineRot = rot * mix(1.0, 0.0, grab);
  float lineWidth = mix(3.0, 1.5, grab) / r;
  float lineR1 = r2 + mix(-42.0, -36.0, grab) / r;
  float lineR2 = r2 + mix(20.0, -18.0, grab) / r;
  float c = 0.0;
  for (int k = 0; k < 4; ++k) {
    float phi = fold(theta - rot + PI / 4.0 + float(k) * PI / 2.0);
    if (abs(phi) <= PI / 8.0) {
      if (dist < r1) c += glow(dist - r1, w);
      else if (dist > r2) c += glow(dist - r2, w);
      else c += 1.0;
    } else {
      float edge = phi > 0.0 ? phi - PI / 8.0 : phi + PI / 8.0;
      c += glow(to_segment(dist, edge, r1, r2), w);
    }
    float psi = fold(theta - lineRot + float(k) * PI / 2.0);
    float along = dist * cos(psi);
    float across = abs(dist * sin(psi));
    if (along >= lineR1 && along <= lineR2) {
      c += across <= lineWidth ? 1.0 : glow(across - lineWidth, w);
    } else if (along > 0.0) {
      float end = along < lineR1 ? lineR1 : lineR2;
      c += glow(length(vec2(along - end, across)) - lineWidth, w);
    }
  }
  fragColor = vec4(c, c, c, c * mix(0.5, 0.9, grab) * alpha);
}
)";
// The ring's quad as a triangle strip.
const GLfloat kRingQuad[8] = {-2, -2, -2, 2, 2, -2, 2, 2};

// The five fingers as joint chains from the wrist; the middle finger's passes the palm centre.
const std::array<std::vector<GLuint>, 5> kFingers = {{{0, 2, 3, 4, 5},
                                                       {0, 6, 7, 8, 9},
                                                       {0, 1, 10, 11, 12, 13},
                                                       {0, 14, 15, 16, 17},
                                                       {0, 18, 19, 20, 21}}};
// 22 points of two floats, 176 bytes: the whole joint array that draw_joints() uploads in one go.
constexpr GLsizeiptr kJointBytes = 22 * 2 * sizeof(GLfloat);
// Every index of one hand: its 22 points and the five strips.
constexpr GLsizeiptr kIndexBytes = (22 + 5 + 5 + 6 + 5 + 5) * sizeof(GLuint);
const IGraphicsContext::Color kHandColour(0.8f, 0.8f, 1.0f, 0.5f);

// The built-in picture of each id; ids left out stay empty.
std::wstring builtin_picture(unsigned id) {
  switch (id) {
    case 9: return L"res:ui/sound_tip.png";
    case 10: return L"res:ui/midi_tip.png";
    case 11: return L"res:ui/bpm_bar.png";
    case 12: return L"res:ui/bpm_bar_gauge.png";
    case 13: return L"res:ui/bpm_bar_side.png";
    case 29: return L"res:ui/rec_microphone.png";
    default: break;
  }
  // Ten digits: id 14 gives 0.png and id 23 gives 9.png.
  if (id >= 14 && id <= 23) return wformat(L"res:ui/bpm_num/%d.png", static_cast<int>(id - 14));
  // Counted from one: id 24 gives rec_action_1.png and id 28 gives rec_action_5.png.
  if (id >= 24 && id <= 28) return wformat(L"res:ui/rec_action_%d.png", static_cast<int>(id - 23));
  return std::wstring();
}

// Leaves the new buffer bound to GL_ARRAY_BUFFER, which make_vertex_array() depends on.
void make_buffer(GLuint& buffer, const void* data, GLsizeiptr size) {
  glGenBuffers(1, &buffer);
  glBindBuffer(GL_ARRAY_BUFFER, buffer);
  glBufferData(GL_ARRAY_BUFFER, size, data, GL_STATIC_DRAW);
}

// A vertex array over the bound buffer: attribute 0 from byte `positions`, attribute 1 from
// byte `tex_coords` when it is not negative.
void make_vertex_array(GLuint& vertex_array, std::ptrdiff_t positions, std::ptrdiff_t tex_coords = -1) {
  glGenVertexArrays(1, &vertex_array);
  glBindVertexArray(vertex_array);
  glEnableVertexAttribArray(0);
  // Stores the buffer bound at this moment in the vertex array, so the caller may unbind it
  // afterwards. Stride 0 means tightly packed pairs of floats.
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, reinterpret_cast<const void*>(positions));
  if (tex_coords >= 0) {
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 0, reinterpret_cast<const void*>(tex_coords));
  }
  glBindVertexArray(0);
}

// Fits the delete functions that take a count and a pointer to names. A zero name returns before
// the OpenGL call, so blocks that were never built or are already released cost nothing.
template <class Delete>
void release_name(GLuint& name, Delete remove) {
  if (name == 0) return;
  remove(1, &name);
  name = 0;
}

// Separate from release_name() because glDeleteProgram takes the name by value. The zeroed id is
// also what has_ring(), draw_ring() and draw_joints() test.
void release_program(GLProgram& program) {
  if (program.id == 0) return;
  glDeleteProgram(program.id);
  program.id = 0;
}

// Every drawing call ends here.
void finish_draw() {
  lock_holds::note_work("drawing");
  // With no vertex array bound, a later element buffer binding cannot change the one just drawn.
  glBindVertexArray(0);
  glUseProgram(0);
}

}  // namespace

// Both variants share the vertex stage and the quad and differ in the fragment stage only. The
// locations are written straight into this block's fields, and they stay -1, which glUniform calls
// ignore, until a link has succeeded.
void GLGraphicsContext::TextureProgram::initialize(bool colour) {
  make_buffer(buffer, kTexturedQuad, sizeof kTexturedQuad);
  make_vertex_array(vertex_array, 0, kTexCoordOffset);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  program.Initialize(kTextureVertex, colour ? kColourTextureFragment : kGreyTextureFragment,
                     {{"vCoord", 0}, {"vTexCoord", 1}},
                     {{"mat", &mat}, {"texMat", &tex_mat}, {"tex", &tex}, {"alpha", &alpha}});
}

// Two vertex arrays look into one buffer at different offsets, so a drawing call picks outline or
// filled quad by the array it binds and always counts its vertices from 0.
void GLGraphicsContext::ColorProgram::initialize() {
  make_buffer(buffer, kColourQuads, sizeof kColourQuads);
  make_vertex_array(outline_array, 0);
  make_vertex_array(filled_array, kFilledOffset);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  program.Initialize(kColourVertex, kColourFragment, {{"vCoord", 0}}, {{"mat", &mat}, {"color", &color}});
}

void GLGraphicsContext::BackgroundProgram::initialize() {
  make_buffer(buffer, kTexturedQuad, sizeof kTexturedQuad);
  make_vertex_array(vertex_array, 0, kTexCoordOffset);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  program.Initialize(kBackgroundVertex, kBackgroundFragment, {{"vCoord", 0}, {"vTexCoord", 1}},
                     {{"mat", &mat}, {"winSize", &win_size}});
}

void GLGraphicsContext::GrabRingProgram::initialize() {
  // The version flag is filled in by GLEW's own initialisation, which therefore has to come first.
  // Returning here leaves the program name at 0.
  if (!GLEW_VERSION_3_2) return;
  make_buffer(buffer, kRingQuad, sizeof kRingQuad);
  make_vertex_array(vertex_array, 0);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  program.Initialize(kRingVertex, kRingFragment, {{"vCoord", 0}},
                     {{"x", &x}, {"y", &y}, {"r", &r}, {"rot", &rot}, {"grab", &grab}, {"alpha", &alpha}});
}

// Reserves storage without contents; draw_joints() fills both buffers anew on each call and never
// needs more than the sizes given here.
void GLGraphicsContext::HandProgram::initialize() {
  glGenVertexArrays(1, &vertex_array);
  glBindVertexArray(vertex_array);
  glGenBuffers(1, &buffer);
  glBindBuffer(GL_ARRAY_BUFFER, buffer);
  glBufferData(GL_ARRAY_BUFFER, kJointBytes, nullptr, GL_DYNAMIC_DRAW);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
  // The element buffer belongs to the vertex array.
  glGenBuffers(1, &index_buffer);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, index_buffer);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, kIndexBytes, nullptr, GL_DYNAMIC_DRAW);
  // The vertex array has to be unbound before the element buffer: the other way round, binding 0
  // would detach the index buffer from it.
  glBindVertexArray(0);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
  program.Initialize(kColourVertex, kColourFragment, {{"vCoord", 0}}, {{"mat", &mat}, {"color", &color}});
}

// Overwrites the names without deleting what they held, so a repeated call needs
// release_resources() in between.
void GLGraphicsContext::initialize() {
  // Ids below 9 have no built-in picture and keep the texture name 0.
  for (unsigned id = 9; id < kTextureCount; ++id) {
    textures_[id].load(builtin_picture(id));
    // The tips sample their whole texture, padding included.
    if (id == 9 || id == 10) textures_[id].tex_mat = Transform2f();
  }
  // Loading a picture leaves its texture bound.
  glBindTexture(GL_TEXTURE_2D, 0);
  colour_texture_.initialize(true);
  grey_texture_.initialize(false);
  colour_.initialize();
  background_.initialize();
  grab_ring_.initialize();
  hand_.initialize();
}

void GLGraphicsContext::release_resources() {
  for (GLTexture& texture : textures_) {
    if (texture.id == 0) continue;
    glDeleteTextures(1, &texture.id);
    texture.id = 0;
  }
  for (TextureProgram* block : {&colour_texture_, &grey_texture_}) {
    release_program(block->program);
    release_name(block->vertex_array, glDeleteVertexArrays);
    release_name(block->buffer, glDeleteBuffers);
  }
  release_program(colour_.program);
  release_name(colour_.outline_array, glDeleteVertexArrays);
  release_name(colour_.filled_array, glDeleteVertexArrays);
  release_name(colour_.buffer, glDeleteBuffers);
  release_program(background_.program);
  release_name(background_.vertex_array, glDeleteVertexArrays);
  release_name(background_.buffer, glDeleteBuffers);
  release_program(grab_ring_.program);
  release_name(grab_ring_.vertex_array, glDeleteVertexArrays);
  release_name(grab_ring_.buffer, glDeleteBuffers);
  release_program(hand_.program);
  release_name(hand_.vertex_array, glDeleteVertexArrays);
  release_name(hand_.buffer, glDeleteBuffers);
  release_name(hand_.index_buffer, glDeleteBuffers);
}

cv::Size GLGraphicsContext::size() const { return cv::Size(width, height); }

// Shared body of the colour and grey variants; they differ in the block passed in.
void GLGraphicsContext::draw_textured(const TextureProgram& block, ITexture* texture, const Matrix3& matrix,
                                      const Matrix3& texture_matrix, float alpha) const {
  // A null texture also fails the cast and draws nothing.
  const auto* gl_texture = dynamic_cast<const GLTexture*>(texture);
  if (!gl_texture) return;
  glUseProgram(block.program.id);
  // The right-hand factor acts first: the texture's own matrix places the picture on its canvas,
  // then the caller's matrix places that canvas.
  const Matrix3 mat = matrix * to_mat3(gl_texture->mat);
  // Here the caller's matrix acts first, on the quad's 0 to 1 coordinates, and the texture's
  // matrix then maps the result to texel centres. For a picture 100 texels wide in a texture of
  // 128, 0 becomes 0.5 / 128 and 1 becomes 99.5 / 128, so the padding stays out of sight.
  const Matrix3 tex_mat = to_mat3(gl_texture->tex_mat) * texture_matrix;
  glUniformMatrix3fv(block.mat, 1, GL_FALSE, mat.data());
  glUniformMatrix3fv(block.tex_mat, 1, GL_FALSE, tex_mat.data());
  // The sampler takes the number of a texture unit, not a texture name; it matches GL_TEXTURE0
  // below.
  glUniform1i(block.tex, 0);
  glUniform1f(block.alpha, alpha);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, gl_texture->id);
  glBindVertexArray(block.vertex_array);
  glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
  finish_draw();
}

void GLGraphicsContext::draw_texture(ITexture* texture, const Matrix3& matrix, const Matrix3& texture_matrix,
                                     float alpha) const {
  draw_textured(colour_texture_, texture, matrix, texture_matrix, alpha);
}

void GLGraphicsContext::draw_gray_texture(ITexture* texture, const Matrix3& matrix, const Matrix3& texture_matrix,
                                          float alpha) const {
  draw_textured(grey_texture_, texture, matrix, texture_matrix, alpha);
}

// Leaves the program and vertex array bound, so each caller has to draw and then call
// finish_draw(). The program must be in use before the uniforms are set, since glUniform writes to
// the current one.
void GLGraphicsContext::use_colour(const Matrix3& matrix, const Color& color, GLuint vertex_array) const {
  glUseProgram(colour_.program.id);
  glUniformMatrix3fv(colour_.mat, 1, GL_FALSE, matrix.data());
  glUniform4f(colour_.color, color[0], color[1], color[2], color[3]);
  glBindVertexArray(vertex_array);
}

void GLGraphicsContext::draw_edge(const Matrix3& matrix, const Color& color, float line_width, int edge) const {
  use_colour(matrix, color, colour_.outline_array);
  // The width is context state that finish_draw() does not reset, so each call that draws lines
  // sets its own.
  glLineWidth(line_width);
  // The edge number is the first of two neighbouring outline points: 0 left, 1 top, 2 right, 3
  // bottom, before the matrix. Edge 3 runs from point 3 to point 4, which is why the outline
  // repeats its first corner. Other numbers fall back to the left edge.
  glDrawArrays(GL_LINES, edge >= 1 && edge <= 3 ? edge : 0, 2);
  finish_draw();
}

void GLGraphicsContext::draw_rect(const Matrix3& matrix, const Color& color, float line_width) const {
  use_colour(matrix, color, colour_.outline_array);
  glLineWidth(line_width);
  // The loop closes itself, so the repeated fifth point is left out.
  glDrawArrays(GL_LINE_LOOP, 0, 4);
  finish_draw();
}

void GLGraphicsContext::draw_rect_points(const Matrix3& matrix, const Color& color, float point_size,
                                         float line_width) const {
  use_colour(matrix, color, colour_.outline_array);
  glLineWidth(line_width);
  glDrawArrays(GL_LINE_LOOP, 0, 4);
  glPointSize(point_size);
  glDrawArrays(GL_POINTS, 0, 4);
  finish_draw();
}

void GLGraphicsContext::fill_rect(const Matrix3& matrix, const Color& color) const {
  use_colour(matrix, color, colour_.filled_array);
  // This quad has its own corner order: taken as a strip, the outline's order would leave a wedge
  // at the bottom unfilled.
  glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
  finish_draw();
}

void GLGraphicsContext::draw_background(bool mirror) const { draw_window_quad(cv::Size(width, height), mirror); }

void GLGraphicsContext::draw_window_quad(cv::Size window, bool mirror) const {
  Matrix3 mat;
  if (mirror) mat.Scale(-1.0f, 1.0f);
  glUseProgram(background_.program.id);
  glUniformMatrix3fv(background_.mat, 1, GL_FALSE, mat.data());
  // The size sets only the number of cells, as the quad fills the viewport anyway: 1920 x 1080
  // gives 240 x 135 cells of 8 pixels.
  glUniform2f(background_.win_size, static_cast<float>(window.width), static_cast<float>(window.height));
  glBindVertexArray(background_.vertex_array);
  glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
  finish_draw();
}

bool GLGraphicsContext::draw_ring(float x, float y, float radius, float rotation, float grab, float alpha) const {
  if (grab_ring_.program.id == 0) return false;
  glUseProgram(grab_ring_.program.id);
  glUniform1f(grab_ring_.x, x);
  glUniform1f(grab_ring_.y, y);
  // The shader divides its pixel widths by this, so it must not be 0. With radius 100 and grab 0
  // the arcs reach from 0.9 - 19 / 100 = 0.71 to 0.9 of the radius.
  glUniform1f(grab_ring_.r, radius);
  // The arcs turn by the full angle, the bars by rotation * (1 - grab): 0.8 radians at grab 0.5
  // turns the bars by 0.4.
  glUniform1f(grab_ring_.rot, rotation);
  glUniform1f(grab_ring_.grab, grab);
  glUniform1f(grab_ring_.alpha, alpha);
  glBindVertexArray(grab_ring_.vertex_array);
  glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
  finish_draw();
  return true;
}

void GLGraphicsContext::draw_joints(const Matrix3& matrix, const std::array<cv::Point2f, 22>& joints) const {
  if (hand_.program.id == 0) return;
  // A NaN coordinate fails the comparison too and counts as absent.
  const auto present = [&](GLuint i) { return joints[i].x >= 0 && joints[i].y >= 0; };
  // The points first, then the strips, each a run of the one index buffer.
  std::array<GLuint, kIndexBytes / sizeof(GLuint)> indices{};
  // At most 22 + 26 = 48 indices are written, exactly the array's length.
  std::size_t n = 0;
  for (GLuint i = 0; i < 22; ++i)
    if (present(i)) indices[n++] = i;
  const std::size_t points = n;
  // Five starts and one end, so strip f has strip_start[f + 1] - strip_start[f] indices. With all
  // joints present the entries are 22, 27, 32, 38, 43 and 48.
  std::array<std::size_t, 6> strip_start{};
  for (std::size_t f = 0; f < kFingers.size(); ++f) {
    strip_start[f] = n;
    // An absent joint is skipped without breaking the strip: if joint 3 is missing, the first
    // finger's line runs from 2 straight to 4.
    for (GLuint i : kFingers[f])
      if (present(i)) indices[n++] = i;
  }
  strip_start[kFingers.size()] = n;

  glBindBuffer(GL_ARRAY_BUFFER, hand_.buffer);
  // Absent joints go up as well, which keeps each index equal to its joint number.
  glBufferSubData(GL_ARRAY_BUFFER, 0, kJointBytes, joints.data());
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glUseProgram(hand_.program.id);
  glLineWidth(1.0f);
  glPointSize(6.0f);
  glUniformMatrix3fv(hand_.mat, 1, GL_FALSE, matrix.data());
  glUniform4f(hand_.color, kHandColour[0], kHandColour[1], kHandColour[2], kHandColour[3]);
  glBindVertexArray(hand_.vertex_array);
  // Comes after the vertex array is bound, because that binding brings the index buffer with it.
  // Only the n indices in use are uploaded.
  if (n > 0) glBufferSubData(GL_ELEMENT_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(n * sizeof(GLuint)), indices.data());
  // With an element buffer bound, the pointer argument is a byte offset: strip start 27 becomes
  // byte 108.
  const auto at = [](std::size_t first) { return reinterpret_cast<const void*>(first * sizeof(GLuint)); };
  if (points > 0) glDrawElements(GL_POINTS, static_cast<GLsizei>(points), GL_UNSIGNED_INT, at(0));
  for (std::size_t f = 0; f < kFingers.size(); ++f) {
    const std::size_t count = strip_start[f + 1] - strip_start[f];
    if (count > 0) glDrawElements(GL_LINE_STRIP, static_cast<GLsizei>(count), GL_UNSIGNED_INT, at(strip_start[f]));
  }
  finish_draw();
}

// The pointer aims into a member array and so lasts as long as the context. Ids 0 to 8 give an
// empty texture, not null.
ITexture* GLGraphicsContext::texture(unsigned id) const { return id < kTextureCount ? &textures_[id] : nullptr; }

}  // namespace yoreva::core
