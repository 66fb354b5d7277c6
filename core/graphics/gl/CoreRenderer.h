#pragma once
// The engine's own OpenGL state: the textures that carry the camera picture and the images
// derived from it each frame, a full-screen quad and the colour table of the difference heat
// map; and the two overlays drawn with the built-in pictures of the graphics context (the
// tempo bar and the action tips of items).
//
// Engine thread only. initialize() runs once the stage's context is current there; release()
// when the engine thread ends.
#include "core/graphics/gl/GL.h"
#include "core/graphics/gl/GLTexture.h"
#include "core/graphics/gl/IGraphicsContext.h"

#include <opencv2/core/mat.hpp>

#include <array>

namespace yoreva::core {

class CoreRenderer {
 public:
  static constexpr int kTextureNames = 30;

  // Textures without names; the colour table computed.
  CoreRenderer();

  // Creates the quad (with OpenGL 3.2), one block of texture names (the first eight name the
  // textures below, in their order) and the all-white picture.
  void initialize();
  // Deletes what initialize() made. The textures are left without names and without a size,
  // so that the next initialize() starts them afresh; a second call deletes nothing.
  void release();

  // Full-screen quad: a triangle strip of 4 positions at attribute 0.
  GLuint quad = 0;
  GLuint quad_buffer = 0;
  GLDynamicTexture depth_texture;
  GLDynamicTexture grey_texture;
  GLDynamicTexture diff_texture;
  GLDynamicTexture heat_texture;
  GLDynamicTexture mask_texture;
  // 256 x 256 of 255, where effects must not be masked.
  GLTexture white_texture;
  GLDynamicTexture wave_mask_texture;
  GLDynamicTexture wave_height_texture;
  // A difference value (0..255) to its colour, R, G, B: blue rising to cyan, falling to green,
  // rising to yellow and falling toward red.
  cv::Mat3b color_table;
  std::array<GLuint, kTextureNames> texture_names{};
  // The context offers OpenGL 3.2.
  bool gl32 = false;
};

// The tempo bar at `anchor` (pixel units relative to it, y down): the bar, its gauge filled to
// `level` (0..1), the number box following the gauge's top and the tempo's digits; no digits
// for tempos outside 0..999. Every picture is drawn with `alpha`.
void draw_bpm_bar(const IGraphicsContext& context, const Matrix3& anchor, int tempo, float level, float alpha);

// The tip of an item's action kind (1 sound, 2 MIDI; others draw nothing) over the item: a
// square of 32 canvas pixels on a 1920-pixel-wide drawable, larger on narrower ones. `width`
// and `height` are the item's size on the canvas in whole pixels.
void draw_tip_icon(const IGraphicsContext& context, int kind, const Transform2f& item, int width, int height,
                   bool mirror);

}  // namespace yoreva::core
