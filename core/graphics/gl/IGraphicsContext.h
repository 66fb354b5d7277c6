#pragma once
// The drawing calls that items, actions, overlays and the image layer use on the stage. They run
// on the engine thread with the stage's OpenGL context current. Every matrix maps the unit quad
// (-1..1 in x and y) to normalised device coordinates.
#include "core/graphics/gl/ITexture.h"
#include "core/graphics/gl/Matrix3.h"

#include <opencv2/core/matx.hpp>
#include <opencv2/core/types.hpp>

#include <memory>

namespace yoreva::core {

class GrabAction;
class Hand;

class IGraphicsContext {
 public:
  // Red, green, blue, alpha, each 0 to 1.
  using Color = cv::Vec4f;

  // The drawable's width and height in pixels.
  virtual cv::Size size() const = 0;
  virtual void draw_texture(ITexture* texture, const Matrix3& matrix, const Matrix3& texture_matrix,
                            float alpha) const = 0;
  // The texture's red channel as grey.
  virtual void draw_gray_texture(ITexture* texture, const Matrix3& matrix, const Matrix3& texture_matrix,
                                 float alpha) const = 0;
  // One side of the quad: 0 x = -1, 1 y = 1, 2 x = 1, 3 y = -1; other values draw side 0.
  virtual void draw_edge(const Matrix3& matrix, const Color& color, float line_width, int edge) const = 0;
  virtual void draw_rect(const Matrix3& matrix, const Color& color, float line_width) const = 0;
  // The outline and its four corner points.
  virtual void draw_rect_points(const Matrix3& matrix, const Color& color, float point_size,
                                float line_width) const = 0;
  virtual void fill_rect(const Matrix3& matrix, const Color& color) const = 0;
  // The checkerboard behind everything, mirrored left to right when asked.
  virtual void draw_background(bool mirror) const = 0;
  virtual void draw_grab(std::shared_ptr<GrabAction> grab) const = 0;
  virtual void draw_hand(const Matrix3& matrix, const Hand& hand) const = 0;
  // A built-in interface picture; null for an id above 29.
  virtual ITexture* texture(unsigned id) const = 0;

 protected:
  // Contexts are owned by value (the stage holds its own) and never deleted through this interface.
  virtual ~IGraphicsContext() = default;
};

}  // namespace yoreva::core
