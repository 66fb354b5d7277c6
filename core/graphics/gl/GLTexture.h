#pragma once
// OpenGL 2-D textures made from image matrices. Besides its name a texture carries two
// transforms: `mat` places the unit quad (-1..1) on its canvas in normalised device
// coordinates, and `tex_mat` maps the quad's texture coordinates (0..1) onto the centres of the
// image's texels, so that drawing never needs to know how the image was padded.
//
// Everything here runs on a thread with an OpenGL context current and locks nothing. A texture
// never generates or deletes its name by itself (except load()); its owner does, in an explicit
// release step on the owning thread.
//
// Image types: 8-bit grey (R8), 16-bit grey (R16UI, nearest filtering, never mipmapped), 8-bit
// with three or four channels (RGB8, RGBA8), the bytes taken in memory order as R, G, B (, A).
#include "core/function/ItemValues.h"
#include "core/graphics/gl/GL.h"
#include "core/graphics/gl/ITexture.h"
#include "core/graphics/gl/Matrix3.h"

#include <opencv2/core/mat.hpp>
#include <opencv2/core/types.hpp>

#include <cstddef>
#include <cstdint>
#include <string>

namespace yoreva::core {

// The transform followed by a per-axis scale in the target space: every row is scaled.
Transform2f prescale(const Transform2f& t, float sx, float sy);
// The affine part of a 3 x 3 matrix (its third row dropped).
Transform2f to_transform2f(const Matrix3& m);

// The unpack alignment for rows of `stride` bytes: 1, 2, 4 or 8.
int unpack_alignment(std::size_t stride);

class GLTexture : public ITexture {
 public:
  struct TextureParams {
    // Width and height are raised to powers of two.
    bool power_of_two = false;
    // Mipmaps are built where the format can be filtered.
    bool mipmap = false;
    // Bit 0 mirrors the placement left to right, bit 1 upside down (about the canvas centre).
    std::uint32_t flip = 0;
  };

  // Uploads `image` into the texture named `id` and sets both transforms, the picture's top-left
  // corner at `offset` on a canvas of `canvas` pixels. An empty image or canvas zeroes `tex_mat`
  // and uploads nothing; an unsupported type is logged and changes nothing. Leaves the texture
  // bound.
  void Create(cv::Size canvas, const cv::Mat& image, cv::Point offset, const TextureParams& params);
  // Create() with the image's own size as the canvas and no offset.
  static void create_from_mat(GLTexture& texture, const cv::Mat& image, const TextureParams& params);
  // Loads a PNG through a resource path ("res:ui/sound_tip.png") into a new name, padded to
  // powers of two, mipmapped and shown upright. A missing or undecodable picture leaves the
  // texture as it was.
  void load(const std::wstring& path);

  std::uint32_t id = 0;
  Transform2f mat;
  Transform2f tex_mat;
};

// A texture re-uploaded with every new picture (camera frames and the pictures derived from
// them); a picture of the last size and format is a cheap sub-image upload.
class GLDynamicTexture : public GLTexture {
 public:
  // Nothing happens for a texture without a name, an empty image or an unsupported type.
  void update(const cv::Mat& image);

  std::int32_t width = 0;
  std::int32_t height = 0;
  std::uint32_t format = 0;
  std::uint32_t type = 0;
};

}  // namespace yoreva::core
