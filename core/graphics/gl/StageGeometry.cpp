/*
 * Builds placement matrices for the stage from pixel sizes and rectangles.
 */
#include "core/graphics/gl/StageGeometry.h"

namespace yoreva::core {

Transform2f make_screen_matrix(float width, float height) {
  return Transform2f().scale(2.0f / width, -2.0f / height).translate(-width / 2.0f, -height / 2.0f);
}

// Passes centre and half size: (100, 50, 200, 80) gives centre (200, 90), halves 100 and 40.
Transform2f make_item_rect_matrix(const Rect2f& rect) {
  return make_rect_matrix(rect.x + rect.width / 2.0f, rect.y + rect.height / 2.0f, rect.width / 2.0f,
                          rect.height / 2.0f);
}

}  // namespace yoreva::core
