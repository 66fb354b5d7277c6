#pragma once
// The geometry of the stage: a canvas of 1920 x 1080 pixels, y pointing down, and the matrices
// that put pixel rectangles on it for the drawing calls.
#include "core/function/ItemValues.h"

namespace yoreva::core {

// S(2/w, -2/h) T(-w/2, -h/2): pixel (0, 0) to (-1, 1), (w, h) to (1, -1).
Transform2f make_screen_matrix(float width, float height);

// The unit quad on the canvas rectangle (x, y, width, height), quad y = 1 at its top edge.
Transform2f make_item_rect_matrix(const Rect2f& rect);

}  // namespace yoreva::core
