#pragma once
// A drawing context that keeps the textures the recording's mark draws, with their matrices and
// alphas; each interface picture is a texture of its own, so that calls tell which was drawn.
#include "core/graphics/gl/IGraphicsContext.h"

#include <array>
#include <vector>

namespace yoreva::core::testing {

class TextureCalls : public IGraphicsContext {
 public:
  struct Picture : ITexture {};
  struct Call {
    const ITexture* texture;
    Matrix3 matrix;
    float alpha;
  };

  cv::Size size() const override { return cv::Size(1920, 1080); }
  void draw_texture(ITexture* texture, const Matrix3& matrix, const Matrix3&, float alpha) const override {
    calls.push_back({texture, matrix, alpha});
  }
  void draw_gray_texture(ITexture*, const Matrix3&, const Matrix3&, float) const override {}
  void draw_edge(const Matrix3&, const Color&, float, int) const override {}
  void draw_rect(const Matrix3&, const Color&, float) const override {}
  void draw_rect_points(const Matrix3&, const Color&, float, float) const override {}
  void fill_rect(const Matrix3&, const Color&) const override {}
  void draw_background(bool) const override {}
  void draw_grab(std::shared_ptr<GrabAction>) const override {}
  void draw_hand(const Matrix3&, const Hand&) const override {}
  ITexture* texture(unsigned id) const override { return id < builtin.size() ? &builtin[id] : nullptr; }

  const ITexture* builtin_picture(unsigned id) const { return &builtin[id]; }

  mutable std::array<Picture, 30> builtin;
  mutable std::vector<Call> calls;
};

}  // namespace yoreva::core::testing
