/*
 * Computes where blocks, cells and pictures lie on the canvas and which camera pixels they cover.
 * The functions keep no state between calls and share just the canvas size.
 */
#include "core/model/BlockLayout.h"

#include "core/graphics/gl/StageGeometry.h"

#include <algorithm>
#include <cmath>

namespace yoreva::core {

// `count` must not be 0, since it divides; cell 1 of 3 in a block at y 100 with height 300 starts
// at about y 200.
Rect2f block_cell_rect(const Rect2f& block, bool vertical, std::size_t index, std::size_t count) {
  const float f = 1.0f / static_cast<float>(count);
  const float i = static_cast<float>(index);
  if (vertical) return Rect2f{block.x, block.y + i * block.height * f, block.width, block.height * f};
  return Rect2f{block.x + i * block.width * f, block.y, block.width * f, block.height};
}

Rect2f fit_rect_to_picture(const Rect2f& rect, std::int32_t width, std::int32_t height) {
  const float iw = static_cast<float>(width);
  const float ih = static_cast<float>(height);
  // Cross products compare the two ratios without dividing: a 200 x 200 rectangle and a 400 x 200
  // picture give l = 80000 and o = 40000, so the height becomes 100 and y moves down by 50.
  const float l = iw * rect.height;
  const float o = ih * rect.width;
  Rect2f r = rect;
  if (l > o) {
    r.height = o / iw;
    r.y = rect.y + (rect.height - r.height) / 2.0f;
  } else if (l < o) {
    r.width = l / ih;
    r.x = rect.x + (rect.width - r.width) / 2.0f;
  } else {
    return rect;
  }
  return Rect2f{std::round(r.x), std::round(r.y), std::round(r.width), std::round(r.height)};
}

namespace {

constexpr int kCanvasW = static_cast<int>(kCanvasWidth);
constexpr int kCanvasH = static_cast<int>(kCanvasHeight);

// Truncated canvas value times the camera extent over the canvas extent; 64-bit so that stray
// values far off the canvas cannot overflow.
int scale_to_camera(float value, int extent, int canvas) {
  const auto v = static_cast<std::int64_t>(value);
  return static_cast<int>(v * extent / canvas);
}

}  // namespace

cv::Rect canvas_to_camera(const Rect2f& rect, cv::Size camera) {
  return cv::Rect(scale_to_camera(rect.x, camera.width, kCanvasW), scale_to_camera(rect.y, camera.height, kCanvasH),
                  scale_to_camera(rect.width, camera.width, kCanvasW), scale_to_camera(rect.height, camera.height, kCanvasH));
}

cv::Rect clip_cell_to_block(const cv::Rect& cell, const cv::Rect& block) {
  const int left = std::max(cell.x, block.x);
  const int top = std::max(cell.y, block.y);
  const int width = std::min(block.x + block.width, cell.x + cell.width) - left;
  const int height = std::min(block.y + block.height, cell.y + cell.height) - top;
  // Rectangles that do not overlap give a negative extent here: a cell from 0 to 10 against a
  // block starting at 50 gives -40.
  if (width < 1 || height < 1) return cv::Rect(0, 0, 0, 0);
  return cv::Rect(left, top, width, height);
}

Transform2f rect_transform(const Rect2f& rect) { return make_item_rect_matrix(rect); }

}  // namespace yoreva::core
