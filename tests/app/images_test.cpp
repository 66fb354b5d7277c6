#include "app/Images.h"

#include "IconList.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstring>
#include <string>
#include <vector>

namespace yoreva::app {
namespace {

using testing::IconEntry;
using testing::kIcons;

// A transparent ARGB surface of `scale` pixels per unit with a margin of two units.
class Canvas {
 public:
  Canvas(int width, int height, int scale = 4)
      : scale_(scale),
        surface_(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, (width + 4) * scale, (height + 4) * scale)),
        cr_(cairo_create(surface_)) {
    cairo_scale(cr_, scale, scale);
    cairo_translate(cr_, 2, 2);
  }
  ~Canvas() {
    cairo_destroy(cr_);
    cairo_surface_destroy(surface_);
  }
  cairo_t* cr() const { return cr_; }
  // The pixel under design point (x, y): blue, green, red, alpha.
  const unsigned char* at(double x, double y) const {
    cairo_surface_flush(surface_);
    const int px = static_cast<int>((x + 2) * scale_), py = static_cast<int>((y + 2) * scale_);
    return cairo_image_surface_get_data(surface_) + py * cairo_image_surface_get_stride(surface_) + px * 4;
  }
  int alpha(double x, double y) const { return at(x, y)[3]; }
  // The bounding box of the painted pixels in design units, or false when nothing is painted.
  bool ink(double& x0, double& y0, double& x1, double& y1) const {
    cairo_surface_flush(surface_);
    const int w = cairo_image_surface_get_width(surface_), h = cairo_image_surface_get_height(surface_);
    int minx = w, miny = h, maxx = -1, maxy = -1;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        if (cairo_image_surface_get_data(surface_)[y * cairo_image_surface_get_stride(surface_) + x * 4 + 3]) {
          minx = std::min(minx, x);
          miny = std::min(miny, y);
          maxx = std::max(maxx, x);
          maxy = std::max(maxy, y);
        }
    if (maxx < 0) return false;
    x0 = double(minx) / scale_ - 2;
    y0 = double(miny) / scale_ - 2;
    x1 = double(maxx + 1) / scale_ - 2;
    y1 = double(maxy + 1) / scale_ - 2;
    return true;
  }
  // Every pixel's bytes, to compare two drawings.
  std::vector<unsigned char> bytes() const {
    cairo_surface_flush(surface_);
    const auto* p = cairo_image_surface_get_data(surface_);
    return std::vector<unsigned char>(p, p + cairo_image_surface_get_stride(surface_) * cairo_image_surface_get_height(surface_));
  }

 private:
  int scale_;
  cairo_surface_t* surface_;
  cairo_t* cr_;
};

TEST(IconSet, EveryIconDrawsInsideItsBox) {
  for (const IconEntry& icon : kIcons) {
    Canvas canvas(icon.width, icon.height);
    icon.draw(canvas.cr());
    EXPECT_EQ(cairo_status(canvas.cr()), CAIRO_STATUS_SUCCESS) << icon.name;
    double x0, y0, x1, y1;
    ASSERT_TRUE(canvas.ink(x0, y0, x1, y1)) << icon.name << " draws nothing";
    // Strokes may reach half a line width (at most 3.5 units, the cancel picture's) beyond.
    const double slack = icon.width > 100 ? 3.75 : 1.0;
    EXPECT_GE(x0, -slack) << icon.name;
    EXPECT_GE(y0, -slack) << icon.name;
    EXPECT_LE(x1, icon.width + slack) << icon.name;
    EXPECT_LE(y1, icon.height + slack) << icon.name;
    // The two styles: the preserving one leaves its last path current, the other consumes it.
    EXPECT_EQ(cairo_has_current_point(canvas.cr()) != 0, icon.style2) << icon.name;
  }
}

TEST(IconSet, PlusAndMinusCoverOnePixelRow) {
  for (auto draw : {res::drawAdd, res::drawRemove}) {
    Canvas canvas(9, 9, 1);
    draw(canvas.cr());
    EXPECT_EQ(canvas.alpha(2, 4.5), 255);
    EXPECT_EQ(canvas.alpha(2, 3.5), 0);
    EXPECT_EQ(canvas.alpha(2, 5.5), 0);
    EXPECT_EQ(canvas.alpha(0, 4.5), 255);
    EXPECT_EQ(canvas.alpha(8.5, 4.5), 255);
  }
  Canvas plus(9, 9, 1);
  res::drawAdd(plus.cr());
  EXPECT_EQ(plus.alpha(4.5, 1), 255);
  EXPECT_EQ(plus.alpha(3.5, 1), 0);
}

// Two drawings that differ only in colour: the same coverage everywhere.
bool sameShape(void (*a)(cairo_t*), void (*b)(cairo_t*), int w, int h) {
  Canvas ca(w, h), cb(w, h);
  a(ca.cr());
  b(cb.cr());
  const auto pa = ca.bytes(), pb = cb.bytes();
  bool differentColour = false;
  for (std::size_t i = 0; i < pa.size(); i += 4) {
    if (pa[i + 3] != pb[i + 3]) return false;
    differentColour |= std::memcmp(&pa[i], &pb[i], 3) != 0;
  }
  return differentColour;
}

TEST(IconSet, VariantsDifferOnlyInColour) {
  EXPECT_TRUE(sameShape(res::drawPlay, res::drawPlayActive, 7, 11));
  EXPECT_TRUE(sameShape(res::drawStop, res::drawStopActive, 9, 9));
  EXPECT_TRUE(sameShape(res::drawPause, res::drawPauseActive, 9, 9));
  EXPECT_TRUE(sameShape(res::drawClone1, res::drawClone2, 28, 20));
  EXPECT_TRUE(sameShape(res::drawClone1, res::drawClone3, 28, 20));
  EXPECT_TRUE(sameShape(res::drawFullScreen1, res::drawFullScreen2, 28, 20));
  EXPECT_TRUE(sameShape(res::drawFullScreen2, res::drawFullScreen3, 28, 20));
  EXPECT_TRUE(sameShape(res::drawFullScreenEdit1, res::drawFullScreenEdit3, 27, 27));

  Canvas active(7, 11);
  res::drawPlayActive(active.cr());
  const unsigned char* p = active.at(2, 5.5);
  EXPECT_EQ(p[2], 40);
  EXPECT_EQ(p[1], 180);
  EXPECT_EQ(p[0], 230);
}

TEST(IconSet, HolesStayOpen) {
  // Points inside a counter or a hole, which the winding rule must leave unpainted, and points on
  // the shapes around them.
  const struct {
    void (*draw)(cairo_t*);
    int w, h;
    double hx, hy;  // in a hole
    double sx, sy;  // on the shape
  } cases[] = {
      {res::drawTimeline, 13, 13, 6.5, 4, 3, 6.5},   // the hand of the clock
      {res::drawLogo, 396, 64, 100, 32, 100, 5},     // the counter of the O
      {res::drawLogo, 396, 64, 162, 19, 145, 19},    // the bowl of the R
      {res::drawLogo, 396, 64, 362, 28, 362, 39},    // the counter of the A, above its bar
      {res::drawLogo, 396, 64, 362, 58, 336, 58},    // open below the bar of the A
      {res::drawSyncState1, 40, 16, 20, 2.8, 20, 1}, // inside the ring nothing is filled
  };
  for (const auto& c : cases) {
    Canvas canvas(c.w, c.h);
    c.draw(canvas.cr());
    EXPECT_EQ(canvas.alpha(c.hx, c.hy), 0) << c.hx << "," << c.hy;
    EXPECT_EQ(canvas.alpha(c.sx, c.sy), 255) << c.sx << "," << c.sy;
  }
}

TEST(IconSet, SyncPicturesFillTheirPill) {
  Canvas blue(40, 16), ring(40, 16);
  res::drawSyncState2(blue.cr());
  const unsigned char* p = blue.at(20, 2.8);  // inside the ring, clear of the letters
  EXPECT_EQ(p[2], 39);
  EXPECT_EQ(p[1], 179);
  EXPECT_EQ(p[0], 238);
  p = blue.at(20, 1);  // the ring
  EXPECT_EQ(p[2], 180);
  EXPECT_EQ(p[0], 239);
  p = blue.at(9, 4.9);  // the top bar of the S
  EXPECT_EQ(p[0] + p[1] + p[2], 3 * 255);
}

TEST(IconSet, StyleTwoIconLeavesItsLastPath) {
  Canvas canvas(13, 13);
  res::drawTimeline(canvas.cr());
  // A caller that fills again without starting a new path paints the clock's last path once more.
  cairo_set_source_rgba(canvas.cr(), 1, 0, 0, 1);
  cairo_fill(canvas.cr());
  EXPECT_EQ(canvas.at(3, 6.5)[2], 255);
  EXPECT_EQ(canvas.at(3, 6.5)[1], 0);
  EXPECT_EQ(cairo_get_fill_rule(canvas.cr()), CAIRO_FILL_RULE_WINDING);
  EXPECT_DOUBLE_EQ(cairo_get_tolerance(canvas.cr()), 0.1);
}

// ----- PNG data from memory -----

// A PNG stream made by libpng, without its signature.
std::vector<unsigned char> encode(int width, int height, int colorType, int bitDepth, bool interlaced,
                                  const std::vector<std::vector<unsigned char>>& rows,
                                  const std::vector<png_color>& palette = {}, const std::vector<unsigned char>& trns = {}) {
  std::vector<unsigned char> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_write_fn(
      png, &out,
      [](png_structp p, png_bytep data, png_size_t n) {
        auto* v = static_cast<std::vector<unsigned char>*>(png_get_io_ptr(p));
        v->insert(v->end(), data, data + n);
      },
      nullptr);
  png_set_IHDR(png, info, width, height, bitDepth, colorType, interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (!palette.empty()) png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
  if (!trns.empty()) png_set_tRNS(png, info, trns.data(), static_cast<int>(trns.size()), nullptr);
  std::vector<png_bytep> pointers;
  for (const auto& r : rows) pointers.push_back(const_cast<png_bytep>(r.data()));
  png_set_rows(png, info, pointers.data());
  png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
  png_destroy_write_struct(&png, &info);
  out.erase(out.begin(), out.begin() + 8);  // the signature
  return out;
}

TEST(PngFromMemory, SixteenBitGreyWithAlpha) {
  // Grey 0x8040 and alpha 0x10FF in both pixels.
  const std::vector<unsigned char> row = {0x80, 0x40, 0x10, 0xFF, 0x80, 0x40, 0x10, 0xFF};
  const auto data = encode(2, 1, PNG_COLOR_TYPE_GRAY_ALPHA, 16, false, {row});
  cv::Mat_<cv::Vec4b> out;
  ASSERT_TRUE(res::loadPNGFromMem(out, data.data(), data.size()));
  ASSERT_EQ(out.rows, 1);
  ASSERT_EQ(out.cols, 2);
  EXPECT_EQ(out(0, 1), cv::Vec4b(0x80, 0x80, 0x80, 0x10));
}

TEST(PngFromMemory, PaletteAlphaComesFromItsTransparencyChunk) {
  const std::vector<png_color> palette = {{255, 0, 0}, {0, 0, 255}};
  const std::vector<std::vector<unsigned char>> rows = {{0, 1}};
  cv::Mat_<cv::Vec4b> out;
  auto data = encode(2, 1, PNG_COLOR_TYPE_PALETTE, 8, false, rows, palette, {0x40});
  ASSERT_TRUE(res::loadPNGFromMem(out, data.data(), data.size()));
  EXPECT_EQ(out(0, 0), cv::Vec4b(0, 0, 255, 0x40));  // blue, green, red, alpha
  EXPECT_EQ(out(0, 1), cv::Vec4b(255, 0, 0, 255));
  data = encode(2, 1, PNG_COLOR_TYPE_PALETTE, 8, false, rows, palette);
  ASSERT_TRUE(res::loadPNGFromMem(out, data.data(), data.size()));
  EXPECT_EQ(out(0, 0), cv::Vec4b(0, 0, 255, 255));
}

TEST(PngFromMemory, InterlacedPictureDecodesWholeIntoTheSameMatrix) {
  std::vector<std::vector<unsigned char>> rows;
  for (int y = 0; y < 9; ++y) {
    std::vector<unsigned char> row;
    for (int x = 0; x < 9; ++x) {
      row.push_back(static_cast<unsigned char>(x * 20));
      row.push_back(static_cast<unsigned char>(y * 20));
      row.push_back(static_cast<unsigned char>(x + y));
    }
    rows.push_back(row);
  }
  const auto data = encode(9, 9, PNG_COLOR_TYPE_RGB, 8, true, rows);
  cv::Mat_<cv::Vec4b> out(9, 9, cv::Vec4b(1, 1, 1, 1));
  const uchar* memory = out.data;
  ASSERT_TRUE(res::loadPNGFromMem(out, data.data(), data.size()));
  EXPECT_EQ(out.data, memory);  // the matrix of the right size is reused
  for (int y = 0; y < 9; ++y)
    for (int x = 0; x < 9; ++x) ASSERT_EQ(out(y, x), cv::Vec4b(x + y, y * 20, x * 20, 255)) << x << "," << y;
}

TEST(PngFromMemory, RefusesAWholeFileAndAShortBlock) {
  const std::vector<std::vector<unsigned char>> rows(4, std::vector<unsigned char>(4, 7));
  auto data = encode(4, 4, PNG_COLOR_TYPE_GRAY, 8, false, rows);
  cv::Mat_<cv::Vec4b> out;
  {
    static const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    std::vector<unsigned char> file(data.size() + 8);
    std::memcpy(file.data(), kSignature, 8);
    std::memcpy(file.data() + 8, data.data(), data.size());
    yoreva::testing::LogCapture log;
    EXPECT_FALSE(res::loadPNGFromMem(out, file.data(), file.size()));
    EXPECT_TRUE(log.has("png error. something didn't work"));
  }
  for (const std::size_t cut : {std::size_t(10), data.size() / 2, data.size() - 1}) {
    // The block is copied to memory of exactly its shortened length, so a read past its end is
    // a read past the memory.
    std::vector<unsigned char> shortened(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(cut));
    yoreva::testing::LogCapture log;
    EXPECT_FALSE(res::loadPNGFromMem(out, shortened.data(), shortened.size())) << cut;
    EXPECT_TRUE(log.has("png error. something didn't work")) << cut;
  }
  EXPECT_TRUE(res::loadPNGFromMem(out, data.data(), data.size()));
}

TEST(FolderPictures, ChosenByContentScale) {
  const struct {
    bool open;
    double scale;
    int cols, rows;
  } cases[] = {
      {false, 1.0, 23, 19}, {false, 2.0, 46, 38}, {false, 1.5, 34, 28},  // 34.5 and 28.5 round to even
      {true, 1.0, 28, 19},  {true, 2.0, 56, 38},  {true, 1.25, 35, 24},
  };
  for (const auto& c : cases) {
    const cv::Mat_<cv::Vec4b> image = res::loadFolderImage(c.open, c.scale);
    EXPECT_EQ(image.cols, c.cols) << c.open << " " << c.scale;
    EXPECT_EQ(image.rows, c.rows) << c.open << " " << c.scale;
  }
  // Grey pictures in the three levels, with transparent corners.
  for (const bool open : {false, true}) {
    const cv::Mat_<cv::Vec4b> image = res::loadFolderImage(open, 2.0);
    bool levels[3] = {};
    for (const auto& p : image) {
      if (p[3] == 0) continue;
      EXPECT_TRUE(p[0] == p[1] && p[1] == p[2]);
      levels[0] |= p[0] == 151;
      levels[1] |= p[0] == 165;
      levels[2] |= p[0] == 199;
    }
    EXPECT_TRUE(levels[0] && levels[1] && levels[2]) << open;
    EXPECT_EQ(image(0, 0)[3], 0);
  }
}

}  // namespace
}  // namespace yoreva::app
