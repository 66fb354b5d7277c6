/*
 * Draws with cairo into off-screen surfaces and real windows, then reads pixels back to check the
 * result. The renderer tests go from Resize through the context to GetBitmap; the helper tests
 * convert and paint plain bitmaps. The window tests subclass the window under test with a Draw
 * that counts its calls and fills one colour, so a grab shows that Draw ran and the counter shows
 * how often. Resize must come before drawing, as a new renderer has no surface. Windows are made
 * with new and not deleted here, because a wx parent deletes its children.
 */
#include "common/ui/CairoRenderer.h"

#include "support/WxTestApp.h"

#include <gtest/gtest.h>
#include <wx/rawbmp.h>

namespace yoreva::ui {
namespace {

using yoreva::testing::Grab;
using yoreva::testing::PixelAt;
using yoreva::testing::Pump;
using yoreva::testing::TestFrame;

TEST(CairoRenderer, KeepsItsSurfaceUntilSizeOrScaleChange) {
  CairoRenderer renderer;
  EXPECT_EQ(renderer.surface(), nullptr);
  renderer.Resize(30, 20, 1.0);
  cairo_surface_t* first = renderer.surface();
  ASSERT_NE(first, nullptr);
  ASSERT_NE(renderer.context(), nullptr);
  renderer.Resize(30, 20, 1.0);
  // The same pointer means the second, identical Resize kept the surface. The pointer is not used
  // after the scale change below, which replaces the surface.
  EXPECT_EQ(renderer.surface(), first);

  renderer.Resize(30, 20, 2.0);  // scale alone rebuilds, at twice the pixels
  ASSERT_NE(renderer.surface(), nullptr);
  EXPECT_EQ(cairo_image_surface_get_width(renderer.surface()), 60);
  EXPECT_EQ(cairo_image_surface_get_height(renderer.surface()), 40);
  EXPECT_EQ(renderer.GetBitmap().GetWidth(), 60);

  // A zero side leaves neither surface nor context, yet the requested size is still recorded, so
  // width and height cannot tell whether drawing is possible.
  renderer.Resize(0, 10, 1.0);
  EXPECT_EQ(renderer.surface(), nullptr);
  EXPECT_EQ(renderer.context(), nullptr);
  EXPECT_EQ(renderer.width(), 0);
  EXPECT_EQ(renderer.height(), 10);
  EXPECT_FALSE(renderer.GetBitmap().IsOk());
}

TEST(CairoRenderer, BitmapShowsTheColoursWithAlphaDropped) {
  CairoRenderer renderer;
  renderer.Resize(4, 2, 1.0);
  cairo_t* cr = renderer.context();
  // A channel of 0.5 is stored as 0.5 * 255 = 127.5, rounded to 128.
  cairo_set_source_rgb(cr, 1, 0.5, 0);
  cairo_rectangle(cr, 0, 0, 2, 2);
  cairo_fill(cr);
  cairo_set_source_rgba(cr, 0, 0, 1, 0.5);  // half transparent blue: as if over black
  cairo_rectangle(cr, 2, 0, 2, 2);
  cairo_fill(cr);
  const wxImage image = renderer.GetBitmap().ConvertToImage();
  EXPECT_EQ(PixelAt(image, 0, 0), wxColour(255, 128, 0));
  EXPECT_EQ(PixelAt(image, 3, 1), wxColour(0, 0, 128));
}

TEST(CairoRenderer, ContextDrawsInLogicalUnits) {
  CairoRenderer renderer;
  renderer.Resize(10, 10, 2.0);
  cairo_t* cr = renderer.context();
  cairo_set_source_rgb(cr, 1, 1, 1);
  // Logical x 5 at scale 2 is pixel 10, so pixel 9 is the last one left black and pixel 10 the
  // first white one.
  cairo_rectangle(cr, 5, 0, 5, 10);  // the right half
  cairo_fill(cr);
  const wxImage image = renderer.GetBitmap().ConvertToImage();
  ASSERT_EQ(image.GetWidth(), 20);
  EXPECT_EQ(PixelAt(image, 9, 5), wxColour(0, 0, 0));
  EXPECT_EQ(PixelAt(image, 10, 5), wxColour(255, 255, 255));
}

TEST(CairoHelpers, SurfaceFromBitmapByDepth) {
  wxBitmap rgb(3, 2, 24);
  {
    // The inner block ends the DC's life, which deselects the bitmap before its pixels are read.
    wxMemoryDC dc(rgb);
    dc.SetBackground(wxBrush(wxColour(10, 20, 30)));
    dc.Clear();
  }
  cairo_surface_t* s = CreateSurfaceFromBitmap(rgb);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(cairo_image_surface_get_format(s), CAIRO_FORMAT_RGB24);
  // Cairo keeps each pixel as a native 32-bit word with blue in the lowest byte, so on a
  // little-endian machine the bytes run blue, green, red, then alpha or unused.
  const unsigned char* p = cairo_image_surface_get_data(s);
  EXPECT_EQ(p[0], 30);
  EXPECT_EQ(p[1], 20);
  EXPECT_EQ(p[2], 10);
  // The caller owns the returned surface. Destroying it also ends the life of the data behind p,
  // which is set anew for the second surface.
  cairo_surface_destroy(s);

  wxImage alpha(2, 2);
  alpha.SetRGB(wxRect(0, 0, 2, 2), 255, 0, 0);
  alpha.InitAlpha();
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 2; ++x) alpha.SetAlpha(x, y, 128);
  wxBitmap argb(alpha, 32);
  ASSERT_EQ(argb.GetDepth(), 32);
  s = CreateSurfaceFromBitmap(argb);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(cairo_image_surface_get_format(s), CAIRO_FORMAT_ARGB32);
  p = cairo_image_surface_get_data(s);
  EXPECT_EQ(p[3], 128);
  EXPECT_EQ(p[2], 128);  // red, premultiplied as cairo wants it
  cairo_surface_destroy(s);

  // A depth of 1 and an invalid bitmap both give null, so callers must check before using the
  // result.
  EXPECT_EQ(CreateSurfaceFromBitmap(wxBitmap(2, 2, 1)), nullptr);
  EXPECT_EQ(CreateSurfaceFromBitmap(wxBitmap()), nullptr);
}

TEST(CairoHelpers, PaintBitmapAtItsLogicalSize) {
  wxBitmap bitmap;
  bitmap.CreateWithDIPSize(wxSize(2, 2), 2.0, 24);  // 4 x 4 pixels, 2 x 2 logical
  {
    wxMemoryDC dc(bitmap);
    dc.SetBackground(*wxWHITE_BRUSH);
    dc.Clear();
  }
  CairoRenderer renderer;
  renderer.Resize(8, 8, 1.0);
  PaintBitmap(renderer.context(), bitmap, wxPoint(3, 3));
  PaintBitmap(nullptr, bitmap, wxPoint(0, 0));
  const wxImage image = renderer.GetBitmap().ConvertToImage();
  // The picture covers pixels 3 and 4 in both directions. Painted by its raw 4 x 4 pixels it would
  // reach pixel 6 and turn (5, 5) white.
  EXPECT_EQ(PixelAt(image, 2, 3), wxColour(0, 0, 0));
  EXPECT_EQ(PixelAt(image, 3, 3), wxColour(255, 255, 255));
  EXPECT_EQ(PixelAt(image, 4, 4), wxColour(255, 255, 255));
  EXPECT_EQ(PixelAt(image, 5, 5), wxColour(0, 0, 0));
}

// Counts its draws and fills itself with one colour.
class CountingWindow : public CairoRendererWindow {
 public:
  using CairoRendererWindow::CairoRendererWindow;
  void Draw(cairo_t* cr, const wxSize& size) override {
    ++draws;
    last = size;
    cairo_set_source_rgb(cr, 0, 1, 0);
    cairo_paint(cr);
  }
  int draws = 0;
  wxSize last;
};

TEST(CairoRendererWindow, PaintsThroughDrawAndSkipsAnEmptyArea) {
  TestFrame frame;
  auto* window = new CountingWindow(frame.get(), wxID_ANY, wxPoint(50, 50), wxSize(60, 40));
  window->SetSize(wxRect(0, 0, 60, 40));
  const wxImage image = Grab(window);
  EXPECT_GT(window->draws, 0);
  EXPECT_EQ(window->last, wxSize(60, 40));
  EXPECT_EQ(PixelAt(image, 30, 20), wxColour(0, 255, 0));
  EXPECT_EQ(window->GetBackgroundStyle(), wxBG_STYLE_PAINT);

  cairo_surface_t* surface = window->renderer().surface();
  window->Refresh();
  window->Update();
  Pump();
  EXPECT_EQ(window->renderer().surface(), surface);  // same size and scale: reused

  window->SetSize(wxSize(60, 0));
  // Counted after the resize, so that a draw caused by SetSize itself cannot fail the check; the
  // forced repaint with zero height must add none.
  const int before = window->draws;
  window->Refresh();
  window->Update();
  Pump();
  EXPECT_EQ(window->draws, before);
}

class StaticPicture : public CairoStaticRendererWindow<wxWindow> {
 public:
  using CairoStaticRendererWindow::CairoStaticRendererWindow;
  void Draw(cairo_t* cr, const wxSize&) override {
    ++draws;
    cairo_set_source_rgb(cr, 1, 0, 0);
    cairo_paint(cr);
  }
  int draws = 0;
};

TEST(CairoStaticRendererWindow, DrawsOnlyWhenItsSizeChanges) {
  TestFrame frame;
  auto* window = new StaticPicture(frame.get(), wxID_ANY);
  window->SetSize(wxRect(0, 0, 30, 30));
  Pump();
  const int draws = window->draws;
  // A lower bound, because more than one size event may arrive before the pump returns. The exact
  // count is then frozen in `draws` and compared after the grab.
  EXPECT_GE(draws, 1);
  const wxImage image = Grab(window);
  EXPECT_EQ(window->draws, draws);  // paints copy the cached picture
  EXPECT_EQ(PixelAt(image, 15, 15), wxColour(255, 0, 0));
  window->SetSize(wxSize(40, 30));
  Pump();
  EXPECT_GT(window->draws, draws);
  EXPECT_EQ(window->picture().GetWidth(), 40);
}

TEST(StaticImage, ShowsThePictureFittedAndCentred) {
  TestFrame frame;
  auto* window = new StaticImage(frame.get(), wxID_ANY);
  window->SetBackgroundColour(wxColour(0, 0, 255));
  window->SetSize(wxRect(0, 0, 100, 100));
  // cv::Mat takes rows first: 20 wide, 10 high. The fit is min(100 / 20, 100 / 10) = 5, giving 100
  // x 50 with (100 - 50) / 2 = 25 rows of background above and below.
  window->SetImage(cv::Mat(10, 20, CV_8UC4, cv::Scalar(0, 255, 0, 255)));  // green, twice as wide
  wxImage image = Grab(window);
  EXPECT_EQ(PixelAt(image, 50, 50), wxColour(0, 255, 0));
  // Scaled to the full width and centred: rows 25 to 74.
  EXPECT_EQ(PixelAt(image, 50, 10), wxColour(0, 0, 255));
  EXPECT_EQ(PixelAt(image, 50, 90), wxColour(0, 0, 255));
  EXPECT_EQ(PixelAt(image, 50, 30), wxColour(0, 255, 0));

  // An empty matrix removes the picture, so the background shows where the green was.
  window->SetImage(cv::Mat());
  image = Grab(window);
  EXPECT_EQ(PixelAt(image, 50, 50), wxColour(0, 0, 255));
}

}  // namespace
}  // namespace yoreva::ui
