#include "core/graphics/gl/GLTexture.h"

#include "common/logger/Logger.h"
#include "core/io/ResourceLocator.h"
#include "core/media/Image.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace yoreva::core {
namespace {

struct PixelFormat {
  GLint internal_format;
  GLenum format;
  GLenum type;
  // 16-bit integer pictures take nearest filtering and no mipmaps.
  bool filterable;
};

bool pixel_format(int image_type, PixelFormat& out) {
  switch (image_type) {
    case CV_8UC1:
      out = {GL_R8, GL_RED, GL_UNSIGNED_BYTE, true};
      return true;
    case CV_16UC1:
      out = {GL_R16UI, GL_RED_INTEGER, GL_UNSIGNED_SHORT, false};
      return true;
    case CV_8UC3:
      out = {GL_RGB8, GL_RGB, GL_UNSIGNED_BYTE, true};
      return true;
    case CV_8UC4:
      out = {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, true};
      return true;
    default:
      return false;
  }
}

int next_power_of_two(int n) {
  unsigned v = static_cast<unsigned>(n) - 1;
  v |= v >> 1;
  v |= v >> 2;
  v |= v >> 4;
  v |= v >> 8;
  v |= v >> 16;
  return static_cast<int>(v + 1);
}

// S(1/tex_w, 1/tex_h) T(0.5, 0.5) S(cols - 1, rows - 1): quad coordinate 0 on the centre of the
// first texel, 1 on the centre of the last one.
Transform2f texel_matrix(int tex_w, int tex_h, int cols, int rows) {
  return Transform2f()
      .scale(1.0f / static_cast<float>(tex_w), 1.0f / static_cast<float>(tex_h))
      .translate(0.5f, 0.5f)
      .scale(static_cast<float>(cols - 1), static_cast<float>(rows - 1));
}

// Sets the unpack state for the rows of `image` and hands `upload` the pixels. The alignment
// alone describes rows padded to 2, 4 or 8 bytes; rows with a longer stride (a view into a
// larger picture) also need the row length, and a stride that is not a whole number of pixels
// is copied into packed rows first.
template <class Upload>
void upload_rows(const cv::Mat& image, Upload upload) {
  const cv::Mat* pixels = &image;
  cv::Mat packed;
  int alignment = unpack_alignment(image.step[0]);
  int row_length = 0;
  if (image.rows > 1) {
    const std::size_t elem = image.elemSize();
    const std::size_t row = static_cast<std::size_t>(image.cols) * elem;
    const std::size_t a = static_cast<std::size_t>(alignment);
    if ((row + a - 1) / a * a != image.step[0]) {
      if (image.step[0] % elem == 0) {
        row_length = static_cast<int>(image.step[0] / elem);
      } else {
        packed = image.clone();
        pixels = &packed;
        alignment = unpack_alignment(packed.step[0]);
      }
    }
  }
  glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
  if (row_length != 0) glPixelStorei(GL_UNPACK_ROW_LENGTH, row_length);
  upload(pixels->data);
  if (row_length != 0) glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
}

// Zeros into the padding of the bound texture of `tex_w` x `tex_h` texels whose first `cols` x
// `rows` hold the picture: the texels right of the picture's rows, then the rows past its last.
void zero_padding(const PixelFormat& f, std::size_t elem, int cols, int rows, int tex_w, int tex_h) {
  const std::size_t right = static_cast<std::size_t>(tex_w - cols) * static_cast<std::size_t>(rows) * elem;
  const std::size_t beyond = static_cast<std::size_t>(tex_w) * static_cast<std::size_t>(tex_h - rows) * elem;
  const std::vector<unsigned char> zeros(std::max(right, beyond));
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  if (right > 0) glTexSubImage2D(GL_TEXTURE_2D, 0, cols, 0, tex_w - cols, rows, f.format, f.type, zeros.data());
  if (beyond > 0) glTexSubImage2D(GL_TEXTURE_2D, 0, 0, rows, tex_w, tex_h - rows, f.format, f.type, zeros.data());
}

}  // namespace

Transform2f prescale(const Transform2f& t, float sx, float sy) {
  Transform2f r;
  r.a = t.a * sx;
  r.b = t.b * sy;
  r.c = t.c * sx;
  r.d = t.d * sy;
  r.tx = t.tx * sx;
  r.ty = t.ty * sy;
  return r;
}

Transform2f to_transform2f(const Matrix3& m) {
  Transform2f t;
  t.a = m(0, 0);
  t.b = m(1, 0);
  t.c = m(0, 1);
  t.d = m(1, 1);
  t.tx = m(0, 2);
  t.ty = m(1, 2);
  return t;
}

int unpack_alignment(std::size_t stride) {
  if (stride & 1) return 1;
  if (stride & 2) return 2;
  if (stride & 4) return 4;
  return 8;
}

void GLTexture::Create(cv::Size canvas, const cv::Mat& image, cv::Point offset, const TextureParams& params) {
  const int cols = image.cols;
  const int rows = image.rows;
  if (canvas.width <= 0 || canvas.height <= 0 || cols <= 0 || rows <= 0) {
    tex_mat = Transform2f{0, 0, 0, 0, 0, 0};
    return;
  }
  PixelFormat f;
  if (!pixel_format(image.type(), f)) {
    LOG(log::Error, "Unsupported format");
    return;
  }
  const int tex_w = params.power_of_two ? next_power_of_two(cols) : cols;
  const int tex_h = params.power_of_two ? next_power_of_two(rows) : rows;

  glBindTexture(GL_TEXTURE_2D, id);
  const bool mipmap = f.filterable && params.mipmap && glGenerateMipmap != nullptr;
  const GLint mag = f.filterable ? GL_LINEAR : GL_NEAREST;
  const GLint min = mipmap ? GL_LINEAR_MIPMAP_NEAREST : mag;
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, mag);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, min);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);

  tex_mat = texel_matrix(tex_w, tex_h, cols, rows);
  mat = Transform2f()
            .translate(-1.0f, -1.0f)
            .scale(2.0f, 2.0f)
            .scale(1.0f / static_cast<float>(canvas.width), 1.0f / static_cast<float>(canvas.height))
            .translate(static_cast<float>(offset.x), static_cast<float>(offset.y))
            .scale(static_cast<float>(cols), static_cast<float>(rows))
            .scale(0.5f, 0.5f)
            .translate(1.0f, 1.0f);
  if (params.flip & 1u) mat = prescale(mat, -1.0f, 1.0f);
  if (params.flip & 2u) mat = prescale(mat, 1.0f, -1.0f);

  if (tex_w == cols && tex_h == rows) {
    upload_rows(image, [&](const void* data) {
      glTexImage2D(GL_TEXTURE_2D, 0, f.internal_format, tex_w, tex_h, 0, f.format, f.type, data);
    });
  } else {
    // The picture goes up as it is and only the padding as zeros: a zeroed padded copy of the
    // picture would cost as much memory traffic again as the upload itself.
    glTexImage2D(GL_TEXTURE_2D, 0, f.internal_format, tex_w, tex_h, 0, f.format, f.type, nullptr);
    upload_rows(image, [&](const void* data) {
      glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, cols, rows, f.format, f.type, data);
    });
    zero_padding(f, image.elemSize(), cols, rows, tex_w, tex_h);
  }
  if (mipmap) glGenerateMipmap(GL_TEXTURE_2D);
}

void GLTexture::create_from_mat(GLTexture& texture, const cv::Mat& image, const TextureParams& params) {
  texture.Create(cv::Size(image.cols, image.rows), image, cv::Point(0, 0), params);
}

void GLTexture::load(const std::wstring& path) {
  const std::unique_ptr<std::istream> stream = ResourceLocator::instance().resolve(path, nullptr).get_input_stream();
  if (!stream || stream->fail()) {
    LOG(log::Warning, "[gl] No picture at %s", to_utf8(path));
    return;
  }
  cv::Mat4b image;
  if (!LoadPNGFromStream(image, *stream, LoadImageMode::RGBA)) return;
  GLuint name = 0;
  glGenTextures(1, &name);
  id = name;
  TextureParams params;
  params.power_of_two = true;
  params.mipmap = true;
  params.flip = 2;
  Create(cv::Size(image.cols, image.rows), image, cv::Point(0, 0), params);
}

void GLDynamicTexture::update(const cv::Mat& image) {
  if (id == 0 || image.empty()) return;
  PixelFormat f;
  if (!pixel_format(image.type(), f)) return;
  const int cols = image.cols;
  const int rows = image.rows;
  glBindTexture(GL_TEXTURE_2D, id);
  if (cols == width && rows == height && f.format == format && f.type == type) {
    upload_rows(image, [&](const void* data) {
      glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, cols, rows, f.format, f.type, data);
    });
  } else {
    const GLint filter = f.filterable ? GL_LINEAR : GL_NEAREST;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    tex_mat = texel_matrix(cols, rows, cols, rows);
    mat = Transform2f();
    width = cols;
    height = rows;
    format = f.format;
    type = f.type;
    upload_rows(image, [&](const void* data) {
      glTexImage2D(GL_TEXTURE_2D, 0, f.internal_format, cols, rows, 0, f.format, f.type, data);
    });
  }
  glBindTexture(GL_TEXTURE_2D, 0);
}

}  // namespace yoreva::core
