#include "app/Images.h"

#include "IconList.h"
#include "support/Artefacts.h"
#include "support/WxTestApp.h"

#include <gtest/gtest.h>
#include <wx/dcmemory.h>

#include <algorithm>

namespace yoreva::app {
namespace {

using testing::kIcons;
using yoreva::testing::PixelAt;

TEST(RenderIcon, StretchesTheBoxOverTheBitmap) {
  // A 10 x 10 box whose right half is white: at 40 x 20 the white starts at x 20, and at scale 2
  // the bitmap has twice the pixels.
  const ui::ResIcon half(10, 10, [](cairo_t* cr) {
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_rectangle(cr, 5, 0, 5, 10);
    cairo_fill(cr);
  });
  wxImage image = RenderIcon(half, wxColour(25, 25, 26), wxSize(40, 20), 1.0).ConvertToImage();
  ASSERT_EQ(image.GetWidth(), 40);
  ASSERT_EQ(image.GetHeight(), 20);
  EXPECT_EQ(PixelAt(image, 19, 10), wxColour(25, 25, 26));
  EXPECT_EQ(PixelAt(image, 20, 10), wxColour(255, 255, 255));
  image = RenderIcon(half, wxColour(25, 25, 26), wxSize(40, 20), 2.0).ConvertToImage();
  ASSERT_EQ(image.GetWidth(), 80);
  EXPECT_EQ(PixelAt(image, 39, 10), wxColour(25, 25, 26));
  EXPECT_EQ(PixelAt(image, 40, 10), wxColour(255, 255, 255));

  // Partial alpha is blended over the background.
  const ui::ResIcon dim(1, 1, [](cairo_t* cr) {
    cairo_set_source_rgba(cr, 1, 1, 1, 0.5);
    cairo_paint(cr);
  });
  image = RenderIcon(dim, wxColour(0, 0, 100), wxSize(4, 4), 1.0).ConvertToImage();
  EXPECT_NEAR(PixelAt(image, 2, 2).Red(), 128, 1);
  EXPECT_NEAR(PixelAt(image, 2, 2).Blue(), 178, 1);
}

TEST(RenderIcon, LogoAtTheHeaderSize) {
  const wxImage image =
      RenderIcon(ui::ResIcon(396, 64, res::drawLogo), wxColour(25, 25, 26), wxSize(140, 23), 1.0).ConvertToImage();
  ASSERT_EQ(image.GetWidth(), 140);
  // x is scaled by 140/396 and y by 23/64: the Y's stem at x 30 * 140/396 = 10.6, low in the box.
  EXPECT_GT(PixelAt(image, 10, 20).Red(), 200);
  // The O's counter, around (100, 32) * scale = (35.4, 11.5), stays the background.
  EXPECT_EQ(PixelAt(image, 35, 11), wxColour(25, 25, 26));
  int white = 0;
  for (int y = 0; y < 23; ++y)
    for (int x = 0; x < 140; ++x) white += PixelAt(image, x, y).Red() > 200;
  EXPECT_GT(white, 140 * 23 / 5);
}

TEST(RenderIcon, SyncPictureOnTheIndicatorColour) {
  const wxImage image =
      RenderIcon(ui::ResIcon(40, 16, res::drawSyncState1), wxColour(25, 25, 26), wxSize(40, 16), 1.0).ConvertToImage();
  EXPECT_EQ(PixelAt(image, 20, 1), wxColour(255, 255, 255));  // the ring
  EXPECT_EQ(PixelAt(image, 20, 3), wxColour(25, 25, 26));     // nothing filled inside it
}

// Every icon on one sheet, each rendered through RenderIcon at a size of at least 48 units on its
// longer side, over the header's dark background, with a light band under each to show extents.
TEST(IconSheet, WrittenAsAnArtefact) {
  const int cell = 140, columns = 6;
  const int count = static_cast<int>(std::size(kIcons));
  const int rows = (count + columns - 1) / columns + 1;  // the logo gets a row of its own
  wxBitmap sheet(cell * columns, cell * rows, 24);
  wxMemoryDC dc(sheet);
  dc.SetBackground(wxBrush(wxColour(49, 49, 51)));
  dc.Clear();
  int slot = 0;
  for (const auto& icon : kIcons) {
    const bool logo = icon.width > 300;
    const double zoom = logo ? 2.0 : std::max(1.0, std::min(120.0 / icon.width, 100.0 / icon.height));
    const wxSize size(static_cast<int>(icon.width * zoom), static_cast<int>(icon.height * zoom));
    const wxBitmap bitmap = RenderIcon(ui::ResIcon(icon.width, icon.height, icon.draw), wxColour(25, 25, 26), size, 1.0);
    ASSERT_TRUE(bitmap.IsOk()) << icon.name;
    wxPoint at;
    if (logo) {
      at = wxPoint(10, (rows - 1) * cell + (cell - size.y) / 2);
    } else {
      at = wxPoint((slot % columns) * cell + (cell - size.x) / 2, (slot / columns) * cell + (cell - 16 - size.y) / 2);
      ++slot;
    }
    dc.DrawBitmap(bitmap, at);
    dc.SetTextForeground(wxColour(200, 200, 200));
    dc.SetFont(wxFont(wxFontInfo(7)));
    if (!logo) dc.DrawText(icon.name, (slot - 1) % columns * cell + 4, ((slot - 1) / columns + 1) * cell - 14);
  }
  dc.SelectObject(wxNullBitmap);
  const wxString path = yoreva::testing::artefact_path("icon_sheet.png").string();
  ASSERT_TRUE(sheet.SaveFile(path, wxBITMAP_TYPE_PNG));
  wxImage back;
  ASSERT_TRUE(back.LoadFile(path, wxBITMAP_TYPE_PNG));
  EXPECT_EQ(back.GetWidth(), cell * columns);
}

}  // namespace
}  // namespace yoreva::app
