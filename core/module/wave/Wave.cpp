/*
 * Runs a ripple simulation on a small height grid, pushed by whatever is near the depth camera,
 * and draws the camera picture bent by the slopes of the waves. Each non-empty depth frame passes
 * through update: near mask, simulation steps, warp field, texture upload; draw then only samples
 * the uploaded textures. Three height planes change roles by index instead of being copied. The
 * constructor allocates them without clearing, so reset has to run before the first update.
 * Without initialize the simulation still runs, but nothing is uploaded or drawn.
 */
#include "core/module/wave/Wave.h"

#include "core/graphics/gl/GL.h"
#include "core/graphics/gl/GLProgram.h"
#include "core/graphics/gl/GLTexture.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

namespace yoreva::core::module {
namespace {

// One extra cell on each side lets the loops read neighbours without edge tests. Mask pixel (r, c)
// therefore belongs to height cell (r + 1, c + 1).
constexpr int kBorderedWidth = Wave::kWidth + 2;
constexpr int kBorderedHeight = Wave::kHeight + 2;

const char* const kVertexShader = R"(#version 330
layout(location = 0) in vec4 pv;
uniform mat3 camera_tex_mat;
out vec2 tex_pos;
out vec2 camera_tex_pos;
void main() {
  gl_Position = pv;
  tex_pos = pv.xy * 0.5 + 0.5;
  camera_tex_pos = (camera_tex_mat * vec3(tex_pos, 1.0)).xy;
}
)";

// Each unit of the warp away from 0.5 moves the texel by `amp` texels of the 320 x 240 grid;
// outside the near mask the picture is 10 % darker.
const char* const kFragmentShader = R"(#version 330
uniform sampler2D image;
uniform sampler2D warp;
uniform sampler2D mask;
in vec2 tex_pos;
in vec2 camera_tex_pos;
layout(location = 0) out vec4 fc;
const float amp = 8.0;
const vec2 size = vec2(320.0, 240.0);
const vec3 color = vec3(0.1, 0.1, 0.1);
void main() {
  vec2 pos = clamp(camera_tex_pos + (texture(warp, tex_pos).xy - 0.5) * amp / size, 0.0, 1.0);
  vec3 a = texture(image, pos).rgb;
  vec3 b = color * (1.0 - texture(mask, tex_pos).r);
  fc = vec4(a * (1.0 - b), 1.0);
}
)";

// Allocates storage only; the contents are undefined until upload fills them. Level 0 is the only
// level, so the maximum level is set to 0 and the filter uses no mipmaps.
GLuint make_texture(GLint internal_format, GLenum format, GLenum type) {
  GLuint id = 0;
  glGenTextures(1, &id);
  glBindTexture(GL_TEXTURE_2D, id);
  glTexImage2D(GL_TEXTURE_2D, 0, internal_format, Wave::kWidth, Wave::kHeight, 0, format, type, nullptr);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glBindTexture(GL_TEXTURE_2D, 0);
  return id;
}

}  // namespace

Wave::Wave()
    : near_mask_(kHeight, kWidth, CV_8UC1),
      height_image_(kHeight, kWidth, CV_8UC1),
      depth_image_(kHeight, kWidth, CV_16UC1),
      heights_{cv::Mat(kBorderedHeight, kBorderedWidth, CV_32FC1), cv::Mat(kBorderedHeight, kBorderedWidth, CV_32FC1),
               cv::Mat(kBorderedHeight, kBorderedWidth, CV_32FC1)},
      warp_field_(kHeight, kWidth, CV_32FC2) {}

Wave::~Wave() = default;

// The argument is not used. The plane indices can stay as they are, since all three planes become
// equal; the textures keep their last contents until the next update.
void Wave::reset(const cv::Mat&) {
  near_mask_.setTo(0);
  for (cv::Mat& h : heights_) h.setTo(0);
}

void Wave::update(const cv::Mat& depth) {
  if (depth.empty()) return;
  const cv::Mat* source = &depth;
  if (depth.cols != kWidth || depth.rows != kHeight) {
    cv::resize(depth, depth_image_, cv::Size(kWidth, kHeight), 0, 0, cv::INTER_LINEAR);
    source = &depth_image_;
  }

  // Near: 1 to 499 millimetres; 0 is no reading.
  for (int r = 0; r < kHeight; ++r) {
    const std::uint16_t* d = source->ptr<std::uint16_t>(r);
    std::uint8_t* m = near_mask_.ptr<std::uint8_t>(r);
    // One unsigned comparison tests both ends: 0 - 1 wraps to 65535 and fails, 1 gives 0 and 499
    // gives 498, which pass, and 500 gives 499, which fails.
    for (int c = 0; c < kWidth; ++c) m[c] = static_cast<std::uint16_t>(d[c] - 1) <= 498 ? 255 : 0;
  }

  // An opening that drops what cannot hold an 11 x 11 square and grows the rest by three pixels.
  const cv::Mat square = cv::getStructuringElement(cv::MORPH_RECT, cv::Size(3, 3));
  // Five 3 x 3 erosions take 5 pixels off each side and eight dilations add 8: an 11 x 11 block
  // shrinks to one pixel and grows to 17 x 17. height_image_ serves only as scratch here;
  // simulate_step overwrites it.
  cv::erode(near_mask_, height_image_, square, cv::Point(-1, -1), 5, cv::BORDER_REPLICATE);
  cv::dilate(height_image_, near_mask_, square, cv::Point(-1, -1), 8, cv::BORDER_REPLICATE);

  for (int i = 0; i < steps_; ++i) simulate_step();
  make_warp_field();
  upload();
}

void Wave::simulate_step() {
  cv::Mat& current = heights_[cur_index_];
  const cv::Mat& previous = heights_[prev_index_];
  cv::Mat& next = heights_[next_index_];

  // The edge replicated into the border: columns first, then whole rows.
  for (int r = 0; r < kBorderedHeight; ++r) {
    float* row = current.ptr<float>(r);
    // A border equal to its edge cell means no slope across the edge, so waves are reflected
    // there.
    row[0] = row[1];
    row[kBorderedWidth - 1] = row[kBorderedWidth - 2];
  }
  current.row(1).copyTo(current.row(0));
  current.row(kBorderedHeight - 2).copyTo(current.row(kBorderedHeight - 1));

  const float keep = 1.0f - damping_;
  for (int i = 1; i <= kHeight; ++i) {
    const float* up = current.ptr<float>(i - 1);
    const float* here = current.ptr<float>(i);
    const float* down = current.ptr<float>(i + 1);
    const float* before = previous.ptr<float>(i);
    const std::uint8_t* near = near_mask_.ptr<std::uint8_t>(i - 1);
    float* out = next.ptr<float>(i);
    std::uint8_t* bytes = height_image_.ptr<std::uint8_t>(i - 1);
    for (int j = 1; j <= kWidth; ++j) {
      const float n = neighbour_weight_ * (up[j] + here[j - 1] + here[j + 1] + down[j]) + centre_weight_ * here[j] -
                      keep * before[j];
      // A near cell is pushed up by 255 / 256, about 0.996, in each step; the clamp keeps repeated
      // pushes from growing without limit.
      const float v = std::clamp(static_cast<float>(static_cast<double>(n) + near[j - 1] / 256.0), -1.0f, 1.0f);
      out[j] = v;
      // Maps -1..1 to a byte: -1 gives 0, 0 gives 127 and 1 gives 255. A factor of 128 would turn
      // 1 into 256, which does not fit.
      bytes[j - 1] = static_cast<std::uint8_t>(std::trunc(static_cast<double>(v + 1.0f) * 127.999));
    }
  }

  // The oldest plane becomes the next one to overwrite: previous 0, current 1, next 2 turn into 1,
  // 2, 0. The three indices must stay distinct, or a step would overwrite its own input.
  const std::int32_t old_previous = prev_index_;
  prev_index_ = cur_index_;
  cur_index_ = next_index_;
  next_index_ = old_previous;
}

void Wave::make_warp_field() {
  const cv::Mat& h = heights_[cur_index_];
  for (int r = 0; r < kHeight; ++r) {
    const float* a = h.ptr<float>(r);
    const float* b = h.ptr<float>(r + 1);
    const float* c = h.ptr<float>(r + 2);
    cv::Vec2f* out = warp_field_.ptr<cv::Vec2f>(r);
    for (int x = 0; x < kWidth; ++x) {
      // Slopes summed over a 3 x 3 neighbourhood, with 0.5 meaning no shift. A rise of 0.1 per
      // column gives dx = 0.6 and stores 0.65, which the shader turns into 0.15 * 8 = 1.2 texels.
      // Heights within -1..1 can give values from -1 to 2, so the texture needs a float format.
      const float dx = a[x + 2] - a[x] + b[x + 2] - b[x] + c[x + 2] - c[x];
      const float dy = c[x] - a[x] + c[x + 1] - a[x + 1] + c[x + 2] - a[x + 2];
      out[x] = cv::Vec2f(dx * 0.25f + 0.5f, dy * 0.25f + 0.5f);
    }
  }
}

void Wave::initialize() {
  if (glCreateProgram == nullptr) return;  // no OpenGL entry points: the module never draws
  GLProgram program;
  // Problems are logged; a program that failed to link is still used and draws nothing.
  const bool linked = program.Initialize(kVertexShader, kFragmentShader, {{"pv", 0}},
                                         {{"camera_tex_mat", &camera_tex_mat_location_},
                                          {"image", &image_location_},
                                          {"warp", &warp_location_},
                                          {"mask", &mask_location_}});
  program_ = program.id;
  if (linked) {
    glUseProgram(program_);
    glUniform1i(image_location_, 0);
    glUniform1i(warp_location_, 1);
    glUniform1i(mask_location_, 2);
    glUseProgram(0);
  }
  warp_texture_ = make_texture(GL_RG32F, GL_RG, GL_FLOAT);
  mask_texture_ = make_texture(GL_R8, GL_RED, GL_UNSIGNED_BYTE);
}

// Needs the context current. Zeroed names make a second call do nothing and make upload and draw
// return early.
void Wave::release_gl() {
  if (program_ != 0) {
    glDeleteProgram(program_);
    program_ = 0;
  }
  if (warp_texture_ != 0) {
    glDeleteTextures(1, &warp_texture_);
    warp_texture_ = 0;
  }
  if (mask_texture_ != 0) {
    glDeleteTextures(1, &mask_texture_);
    mask_texture_ = 0;
  }
}

void Wave::upload() {
  if (warp_texture_ == 0 || mask_texture_ == 0) return;
  // Rows are read as tightly packed, which holds because both matrices own continuous memory and
  // kWidth is a multiple of 4. No pixel-unpack buffer may be bound here, or OpenGL would take the
  // data pointers as offsets into it.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glBindTexture(GL_TEXTURE_2D, warp_texture_);
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kWidth, kHeight, GL_RG, GL_FLOAT, warp_field_.data);
  glBindTexture(GL_TEXTURE_2D, mask_texture_);
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kWidth, kHeight, GL_RED, GL_UNSIGNED_BYTE, near_mask_.data);
  glBindTexture(GL_TEXTURE_2D, 0);
}

void Wave::draw(std::uint32_t quad, const ITexture& camera_texture) {
  const auto* camera = dynamic_cast<const GLTexture*>(&camera_texture);
  if (!camera || program_ == 0) return;
  glUseProgram(program_);
  const Matrix3 tex_mat = to_mat3(camera->tex_mat);
  glUniformMatrix3fv(camera_tex_mat_location_, 1, GL_FALSE, tex_mat.m.data());
  // The units match the sampler values set once in initialize. Going from 2 down to 0 leaves unit
  // 0 active afterwards.
  glActiveTexture(GL_TEXTURE2);
  glBindTexture(GL_TEXTURE_2D, mask_texture_);
  glActiveTexture(GL_TEXTURE1);
  glBindTexture(GL_TEXTURE_2D, warp_texture_);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, camera->id);
  glBindVertexArray(quad);
  glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
  glBindVertexArray(0);
  glUseProgram(0);
}

}  // namespace yoreva::core::module
