#pragma once
// A vector picture: a design box in logical units and the function that draws inside it, with
// the origin at the box's top-left corner and y growing downwards.
#include <cairo.h>

#include <functional>

namespace yoreva::ui {

struct ResIcon {
  int width = 0;
  int height = 0;
  std::function<void(cairo_t*)> draw;

  ResIcon() = default;
  ResIcon(int w, int h, std::function<void(cairo_t*)> f) : width(w), height(h), draw(std::move(f)) {}

  // No draw function: nothing to draw, and the layout counts it as 0 x 0.
  bool empty() const { return !draw; }
};

}  // namespace yoreva::ui
