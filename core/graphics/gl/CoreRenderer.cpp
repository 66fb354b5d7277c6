/*
 * Owns the OpenGL objects the engine draws with, and draws two overlays through the graphics
 * context. The constructor only computes the heat colours and needs no context, while initialize()
 * and release() need one current. The overlay functions use none of the renderer's members: they
 * place the unit quad with matrices and pass it to the context together with one of its numbered
 * textures.
 */
#include "core/graphics/gl/CoreRenderer.h"

#include <cmath>

namespace yoreva::core {
namespace {

constexpr double kPi = 3.14159265358979323846;

// 127.5 - 127.5 cos(k pi / n), truncated.
int cosine_ramp(int k, int n) { return static_cast<int>(127.5 - 127.5 * std::cos(k * kPi / n)); }

// Each segment moves one channel along a cosine, so the colours join smoothly: 0 gives (0, 0,
// 255), 32 gives (0, 255, 255), 64 gives (0, 255, 0), 128 gives (255, 255, 0) and 255 ends at
// (255, 1, 0).
cv::Vec3b heat_colour(int i) {
  const auto u8 = [](int v) { return static_cast<uchar>(v); };
  if (i < 32) return {0, u8(cosine_ramp(i, 32)), 255};
  if (i < 64) return {0, 255, u8(255 - cosine_ramp(i - 32, 32))};
  if (i < 128) return {u8(cosine_ramp(i - 64, 64)), 255, 0};
  return {255, u8(255 - cosine_ramp(i - 128, 128)), 0};
}

// T(x + w/2, y + h/2) S(w/2, -h/2): the unit quad on a rectangle of the anchor's space.
Matrix3 layout_rect(float x, float y, float w, float h) {
  // The negative y scale puts the quad's y = 1 on the top edge, as y grows downwards here. For the
  // gauge (16, -177, 16, 355) the centre is (24, 0.5), and the top is 0.5 - 177.5 = -177.
  return to_mat3(Transform2f().translate(x + w / 2.0f, y + h / 2.0f).scale(w / 2.0f, -h / 2.0f));
}

struct BpmBarLayout {
  Matrix3 bar = layout_rect(0, -196, 48, 392);
  Matrix3 gauge = layout_rect(16, -177, 16, 355);
  Matrix3 number_box = layout_rect(-104, -226, 120, 96);
  Matrix3 ones = layout_rect(-45, -187, 16, 30);
  Matrix3 tens = layout_rect(-61, -187, 16, 30);
  Matrix3 hundreds = layout_rect(-77, -187, 16, 30);
};

// The texture of the digit pictures begin at this id.
constexpr unsigned kDigitTextures = 14;
// How far the number box travels from an empty to a full gauge, in the anchor's pixels.
constexpr float kNumberBoxTravel = 354.0f;

}  // namespace

CoreRenderer::CoreRenderer() : color_table(1, 256) {
  for (int i = 0; i < 256; ++i) color_table(0, i) = heat_colour(i);
}

void CoreRenderer::initialize() {
  // Decides in release() too whether the quad's objects are deleted.
  gl32 = GLEW_VERSION_3_2 != 0;
  if (gl32) {
    static const GLfloat kQuad[8] = {-1, -1, -1, 1, 1, -1, 1, 1};
    glGenVertexArrays(1, &quad);
    glBindVertexArray(quad);
    glGenBuffers(1, &quad_buffer);
    glBindBuffer(GL_ARRAY_BUFFER, quad_buffer);
    glBufferData(GL_ARRAY_BUFFER, sizeof kQuad, kQuad, GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
  }
  glGenTextures(kTextureNames, texture_names.data());
  GLTexture* named[] = {&depth_texture, &grey_texture,      &diff_texture,      &heat_texture,
                        &mask_texture,  &white_texture,     &wave_mask_texture, &wave_height_texture};
  // The array's order decides which name a texture gets; the other 22 names stay reachable through
  // texture_names only.
  for (std::size_t i = 0; i < std::size(named); ++i) named[i]->id = texture_names[i];

  const cv::Mat white(256, 256, CV_8UC1, cv::Scalar(255));
  white_texture.Create(cv::Size(256, 256), white, cv::Point(0, 0), GLTexture::TextureParams());
  glBindTexture(GL_TEXTURE_2D, 0);
}

void CoreRenderer::release() {
  if (gl32) {
    if (quad != 0) glDeleteVertexArrays(1, &quad);
    if (quad_buffer != 0) glDeleteBuffers(1, &quad_buffer);
  }
  quad = 0;
  quad_buffer = 0;
  // glGenTextures never returns 0, so a first name of 0 means there is nothing to delete.
  if (texture_names[0] != 0) glDeleteTextures(kTextureNames, texture_names.data());
  texture_names.fill(0);
  // A dynamic texture that kept its size would take its first picture after a new set-up as a
  // sub-image upload into a texture without storage.
  for (GLDynamicTexture* texture : {&depth_texture, &grey_texture, &diff_texture, &heat_texture, &mask_texture,
                                    &wave_mask_texture, &wave_height_texture}) {
    texture->id = 0;
    texture->width = texture->height = 0;
    texture->format = texture->type = 0;
  }
  // Reset apart from the loop, which takes dynamic textures only.
  white_texture.id = 0;
}

void draw_bpm_bar(const IGraphicsContext& context, const Matrix3& anchor, int tempo, float level, float alpha) {
  static const BpmBarLayout layout;
  const Matrix3 identity;
  context.draw_texture(context.texture(11), anchor * layout.bar, identity, alpha);
  // Scaling between the two shifts keeps the quad's y = -1 edge, the gauge's bottom, in place: at
  // level 0.5 the top falls from 1 to 0. The texture matrix gets the same factor, so the picture
  // is cut off instead of squeezed.
  context.draw_texture(context.texture(12), (anchor * layout.gauge).translate(0, -1).scale(1, level).translate(0, 1),
                       identity.scale(1, level), alpha);
  // At level 1 the box is not moved; at 0.25 it sits 265.5 pixels lower. The digits use the same
  // matrix and travel with it.
  const Matrix3 moved = anchor.translate(0, (1.0f - level) * kNumberBoxTravel);
  context.draw_texture(context.texture(13), moved * layout.number_box, identity, alpha);
  // A negative tempo wraps to a huge unsigned value, so the single test below rejects it as well.
  const unsigned value = static_cast<unsigned>(tempo);
  if (value > 999) return;
  const unsigned ones = value % 10;
  const unsigned tens = (value % 100) / 10;
  const unsigned hundreds = value / 100;
  context.draw_texture(context.texture(kDigitTextures + ones), moved * layout.ones, identity, alpha);
  // Leading zeros are left out but inner ones are kept: 105 draws 1, 0 and 5, while 7 draws a
  // single digit.
  if (tens > 0 || hundreds > 0)
    context.draw_texture(context.texture(kDigitTextures + tens), moved * layout.tens, identity, alpha);
  if (hundreds > 0)
    context.draw_texture(context.texture(kDigitTextures + hundreds), moved * layout.hundreds, identity, alpha);
}

void draw_tip_icon(const IGraphicsContext& context, int kind, const Transform2f& item, int width, int height,
                   bool mirror) {
  ITexture* tip = kind == 1 ? context.texture(9) : kind == 2 ? context.texture(10) : nullptr;
  if (!tip) return;
  // The factor is 1 at a drawable width of 1920, 1.5 at 960 and 0.75 at 3840.
  const float g = 960.0f / static_cast<float>(context.size().width) + 0.5f;
  // Dividing by the item's size cancels the scale already in its transform, so the tip stays
  // square on a stretched item; width and height must not be 0.
  Matrix3 matrix = to_mat3(item).scale(32.0f * g / static_cast<float>(width), 32.0f * g / static_cast<float>(height));
  if (mirror) matrix.Scale(-1.0f, 1.0f);
  context.draw_texture(tip, matrix, Matrix3(), 1.0f);
}

}  // namespace yoreva::core
