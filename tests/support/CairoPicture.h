#pragma once
// The pixels of a cairo-drawn window's last picture, as its renderer holds them (at the display's
// scale of 1, logical units are pixels).
#include "common/ui/CairoRenderer.h"

#include <wx/colour.h>

#include <cstddef>
#include <vector>

namespace yoreva::testing {

inline wxColour PictureAt(const ui::CairoRendererWindow* window, int x, int y) {
  cairo_surface_t* surface = window->renderer().surface();
  if (!surface || x < 0 || y < 0 || x >= cairo_image_surface_get_width(surface) ||
      y >= cairo_image_surface_get_height(surface))
    return wxColour();
  cairo_surface_flush(surface);
  const unsigned char* p = cairo_image_surface_get_data(surface) + y * cairo_image_surface_get_stride(surface) + x * 4;
  return wxColour(p[2], p[1], p[0]);
}

// The window's last picture, its rows one after another; empty before the window first painted.
inline std::vector<unsigned char> LastPicture(const ui::CairoRendererWindow* window) {
  cairo_surface_t* surface = window->renderer().surface();
  if (!surface) return {};
  cairo_surface_flush(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  return std::vector<unsigned char>(
      data, data + std::size_t(cairo_image_surface_get_stride(surface)) * std::size_t(cairo_image_surface_get_height(surface)));
}

}  // namespace yoreva::testing
