/*
 * Checks how CairoImage turns four-channel OpenCV matrices into cairo surfaces, places them in a
 * rectangle and paints them, and how two helpers set a cairo source colour. Pixels enter through
 * SetMat, which copies bytes, or update_cairo_surface, which premultiplies them and sets a scale.
 * Place then yields an offset and factor, which are compared with numbers worked out by hand.
 * Paint is judged by reading bytes back from an in-memory surface, so no window or display is
 * used.
 */
#include "common/ui/CairoRenderer.h"

#include <gtest/gtest.h>

namespace yoreva::ui {
namespace {

// Takes the width first, while cv::Mat takes rows first, hence the swap. Channels run blue, green,
// red, alpha.
cv::Mat solid(int cols, int rows, cv::Vec4b pixel) { return cv::Mat(rows, cols, CV_8UC4, cv::Scalar(pixel)); }

// Reads the raw bytes, so the flush must come first to complete pending drawing. Rows are stepped
// by the stride, which may exceed width * 4. The image must hold a surface and (x, y) must lie
// inside it.
cv::Vec4b surfacePixel(const CairoImage& image, int x, int y) {
  cairo_surface_t* s = image.surface();
  cairo_surface_flush(s);
  const unsigned char* p = cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s) + x * 4;
  return cv::Vec4b(p[0], p[1], p[2], p[3]);
}

struct PlaceCase {
  int flags;
  wxRect rect;
  double x, y, factor;
};

TEST(CairoImage, PlacesAWidePictureByItsFlags) {
  CairoImage image;
  image.SetMat(solid(200, 100, {1, 2, 3, 255}));
  // The picture is 200 x 100. Right and bottom alignment subtract one: 0 + 100 - 1 - 200 = -101.
  // Centring wins when both flags of an axis are set: (100 - 200) / 2 = -50. wxEXPAND takes the
  // smaller ratio, so 400 x 50 gives min(2, 0.5) = 0.5 and x = (400 - 100) / 2 = 150.
  const PlaceCase cases[] = {
      {0, {0, 0, 100, 100}, 0, 0, 1},
      {wxALIGN_RIGHT, {0, 0, 100, 100}, -101, 0, 1},
      {wxALIGN_BOTTOM, {0, 0, 100, 100}, 0, -1, 1},
      {wxALIGN_CENTER_HORIZONTAL | wxALIGN_RIGHT, {0, 0, 100, 100}, -50, 0, 1},
      {wxALIGN_CENTER_VERTICAL | wxALIGN_BOTTOM, {0, 0, 100, 100}, 0, 0, 1},
      {wxEXPAND, {0, 0, 100, 100}, 0, 0, 0.5},
      {wxEXPAND | wxALIGN_CENTER_VERTICAL, {0, 0, 100, 100}, 0, 25, 0.5},
      {wxEXPAND | wxALIGN_BOTTOM, {10, 20, 100, 100}, 10, 20 + 100 - 1 - 50, 0.5},
      // Taller rectangle proportions: the height limits.
      {wxEXPAND | wxALIGN_CENTER_HORIZONTAL, {0, 0, 400, 100}, 100, 0, 1},
      {wxEXPAND | wxALIGN_CENTER_HORIZONTAL, {0, 0, 400, 50}, 150, 0, 0.5},
      {wxALIGN_RIGHT | wxALIGN_BOTTOM, {0, 0, 400, 300}, 400 - 1 - 200, 300 - 1 - 100, 1},
  };
  for (const auto& c : cases) {
    double x = 0, y = 0, m = 0;
    ASSERT_TRUE(image.Place(c.rect, c.flags, x, y, m));
    EXPECT_DOUBLE_EQ(x, c.x) << "flags " << c.flags;
    EXPECT_DOUBLE_EQ(y, c.y) << "flags " << c.flags;
    EXPECT_DOUBLE_EQ(m, c.factor) << "flags " << c.flags;
  }
}

TEST(CairoImage, PaintsAtTheScaleOfItsPixels) {
  CairoImage image;
  // At scale 2, 40 x 20 pixels cover 20 x 10 units, so without wxEXPAND the factor is 1 / 2 and
  // the offset (100 - 20) / 2 = 40, (100 - 10) / 2 = 45.
  update_cairo_surface(image, solid(40, 20, {0, 0, 255, 255}), 2.0);
  double x = 0, y = 0, m = 0;
  ASSERT_TRUE(image.Place(wxRect(0, 0, 100, 100), wxALIGN_CENTER_HORIZONTAL | wxALIGN_CENTER_VERTICAL, x, y, m));
  EXPECT_DOUBLE_EQ(m, 0.5);
  EXPECT_DOUBLE_EQ(x, 40);
  EXPECT_DOUBLE_EQ(y, 45);

  // The painted pixels: a 20 x 10 red block centred in a 100 x 100 surface, half transparent.
  cairo_surface_t* target = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 100, 100);
  cairo_t* cr = cairo_create(target);
  image.Paint(cr, wxRect(0, 0, 100, 100), wxALIGN_CENTER_HORIZONTAL | wxALIGN_CENTER_VERTICAL, 0.5f);
  cairo_destroy(cr);
  cairo_surface_flush(target);
  const auto at = [&](int px, int py) {
    return cairo_image_surface_get_data(target) + py * cairo_image_surface_get_stride(target) + px * 4;
  };
  EXPECT_EQ(at(50, 50)[2], 128);  // premultiplied red at alpha one half
  EXPECT_EQ(at(50, 50)[3], 128);
  // The block covers columns 40 to 59 and rows 45 to 54; these four probes lie one pixel beyond
  // each edge.
  EXPECT_EQ(at(39, 50)[3], 0);
  EXPECT_EQ(at(60, 50)[3], 0);
  EXPECT_EQ(at(50, 44)[3], 0);
  EXPECT_EQ(at(50, 55)[3], 0);
  cairo_surface_destroy(target);
}

TEST(CairoImage, CopiesOrPremultipliesPixels) {
  const cv::Mat pixel = solid(1, 1, {255, 128, 0, 128});
  CairoImage copied;
  copied.SetMat(pixel);
  EXPECT_EQ(surfacePixel(copied, 0, 0), cv::Vec4b(255, 128, 0, 128));
  EXPECT_EQ(copied.scale(), 1.0);

  CairoImage premultiplied;
  update_cairo_surface(premultiplied, pixel, 1.5);
  // 255 * 128 / 255 = 128 and 128 * 128 / 255 = 64 after rounding; alpha stays as it was.
  EXPECT_EQ(surfacePixel(premultiplied, 0, 0), cv::Vec4b(128, 64, 0, 128));
  EXPECT_EQ(premultiplied.scale(), 1.5);
}

TEST(CairoImage, FollowsTheMatrixSize) {
  CairoImage image;
  image.SetMat(solid(4, 3, {1, 2, 3, 4}));
  cairo_surface_t* first = image.surface();
  ASSERT_NE(first, nullptr);
  image.SetMat(solid(4, 3, {5, 6, 7, 8}));
  EXPECT_EQ(image.surface(), first);  // same size: the surface is reused
  EXPECT_EQ(surfacePixel(image, 3, 2), cv::Vec4b(5, 6, 7, 8));
  image.SetMat(solid(5, 2, {9, 9, 9, 9}));
  EXPECT_EQ(cairo_image_surface_get_width(image.surface()), 5);
  EXPECT_EQ(cairo_image_surface_get_height(image.surface()), 2);
  image.SetMat(cv::Mat());
  EXPECT_EQ(image.surface(), nullptr);

  // Left unset because Place returns false here and the values are never read.
  double x, y, m;
  EXPECT_FALSE(image.Place(wxRect(0, 0, 10, 10), 0, x, y, m));
  cairo_surface_t* target = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 4, 4);
  cairo_t* cr = cairo_create(target);
  image.Paint(cr, wxRect(0, 0, 4, 4), wxEXPAND, 1.0f);  // an empty image paints nothing
  EXPECT_EQ(cairo_status(cr), CAIRO_STATUS_SUCCESS);
  cairo_destroy(cr);
  cairo_surface_destroy(target);
}

TEST(CairoImage, MovesItsSurface) {
  CairoImage a;
  a.SetMat(solid(2, 2, {1, 1, 1, 1}));
  cairo_surface_t* s = a.surface();
  CairoImage b(std::move(a));
  EXPECT_EQ(b.surface(), s);
  // The source must give up its pointer, or two images would hold the same surface.
  EXPECT_EQ(a.surface(), nullptr);
}

TEST(CairoHelpers, SetSourceRGBASplitsTheChannels) {
  cairo_surface_t* target = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
  cairo_t* cr = cairo_create(target);
  SetSourceRGBA(cr, 0xFF000080);
  double r, g, b, a;
  ASSERT_EQ(cairo_pattern_get_rgba(cairo_get_source(cr), &r, &g, &b, &a), CAIRO_STATUS_SUCCESS);
  EXPECT_DOUBLE_EQ(r, 1.0);
  EXPECT_DOUBLE_EQ(g, 0.0);
  EXPECT_DOUBLE_EQ(b, 0.0);
  EXPECT_DOUBLE_EQ(a, 128 / 255.0);
  // Four different bytes, so that any two swapped channels would show.
  SetSourceRGBA(cr, 0x10203040);
  cairo_pattern_get_rgba(cairo_get_source(cr), &r, &g, &b, &a);
  EXPECT_DOUBLE_EQ(r, 0x10 / 255.0);
  EXPECT_DOUBLE_EQ(g, 0x20 / 255.0);
  EXPECT_DOUBLE_EQ(b, 0x30 / 255.0);
  EXPECT_DOUBLE_EQ(a, 0x40 / 255.0);
  SetSourceColour(cr, wxColour(255, 0, 51, 10));  // the colour's alpha is ignored
  cairo_pattern_get_rgba(cairo_get_source(cr), &r, &g, &b, &a);
  EXPECT_DOUBLE_EQ(b, 0.2);
  EXPECT_DOUBLE_EQ(a, 1.0);
  cairo_destroy(cr);
  cairo_surface_destroy(target);
}

}  // namespace
}  // namespace yoreva::ui
