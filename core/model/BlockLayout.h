#pragma once
// Geometry of blocks and their cells: the row of cell rectangles, the fit of a dropped picture
// and the rectangles in camera pixels that the hit test reads.
#include <cstddef>
#include <cstdint>

#include <opencv2/core/types.hpp>

#include "core/function/ItemValues.h"

namespace yoreva::core {

// Cell `index` of `count` equal cells of `block`: stacked top to bottom when `vertical`, side by
// side otherwise. Computed in single precision as (x, y + i * height * (1 / n), ...).
Rect2f block_cell_rect(const Rect2f& block, bool vertical, std::size_t index, std::size_t count);

// `rect` shrunk around its centre to the aspect ratio of a picture of `width` x `height`, all four
// values then rounded (halves away from zero). A rectangle that already has that ratio comes back
// as it is, unrounded.
Rect2f fit_rect_to_picture(const Rect2f& rect, std::int32_t width, std::int32_t height);

// A canvas rectangle in pixels of a camera picture of `camera` size: each value truncated to an
// integer, then scaled by width / 1920 or height / 1080, truncating toward zero.
cv::Rect canvas_to_camera(const Rect2f& rect, cv::Size camera);

// The part of `cell` that lies inside `block`; (0, 0, 0, 0) when it is less than a pixel wide or
// high.
cv::Rect clip_cell_to_block(const cv::Rect& cell, const cv::Rect& block);

// The transform of a rectangle: centre (x + w / 2, y + h / 2), half extents (w / 2, h / 2).
Transform2f rect_transform(const Rect2f& rect);

}  // namespace yoreva::core
