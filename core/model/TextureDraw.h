#pragma once
// One texture over a matrix, read from an item under its lock and drawn after the lock is
// released. The engine's frames draw items this way, so that the audio thread, which fires the
// items under their locks, never waits while the stage draws. The texture is held: it outlives a
// picture that the item drops in between.
#include "core/graphics/gl/IGraphicsContext.h"

#include <memory>
#include <vector>

namespace yoreva::core {

struct TextureDraw {
  std::shared_ptr<ITexture> texture;
  Matrix3 matrix;

  // Nothing without a texture.
  void draw(const IGraphicsContext& context) const {
    if (texture) context.draw_texture(texture.get(), matrix, Matrix3(), 1.0f);
  }
};

using TextureDraws = std::vector<TextureDraw>;

// A filled rectangle over a matrix, read and drawn the same way.
struct FillDraw {
  Matrix3 matrix;
  IGraphicsContext::Color color;

  void draw(const IGraphicsContext& context) const { context.fill_rect(matrix, color); }
};

using FillDraws = std::vector<FillDraw>;

}  // namespace yoreva::core
