#include "app/SplashWindow.h"

#include "support/WxTestApp.h"

#include <gtest/gtest.h>

namespace yoreva::app {
namespace {

using yoreva::testing::DisplayLock;
using yoreva::testing::PixelAt;
using yoreva::testing::ReadBack;

TEST(SplashWindowTest, TheBandFillsWithTheBarAsProgressGoesFromZeroToOne) {
  DisplayLock lock;
  auto* splash = new SplashWindow;
  EXPECT_EQ(splash->GetTitle(), "YOREVA Loading");
  EXPECT_EQ(splash->GetSize(), wxSize(1006, 200));
  splash->Move(0, 0);
  splash->ShowAndPaint();
  ASSERT_TRUE(splash->IsShownOnScreen());

  // The logotype stands in (293, 66) to (713, 134); everywhere else the band has one colour.
  const wxRect logo(293, 66, 420, 68);
  const struct {
    double progress;
    wxColour colour;
  } cases[] = {{0.0, wxColour(27, 48, 83)}, {1.0, wxColour(40, 180, 230)}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.progress);
    splash->progress = c.progress;
    splash->Refresh();
    splash->Update();
    const wxImage image = ReadBack(splash);
    ASSERT_EQ(image.GetSize(), wxSize(1006, 200));
    int wrong = 0;
    for (int y = 0; y < image.GetHeight(); ++y) {
      for (int x = 0; x < image.GetWidth(); ++x) {
        if (!logo.Contains(x, y) && PixelAt(image, x, y) != c.colour) ++wrong;
      }
    }
    EXPECT_EQ(wrong, 0);
    // The logotype is white on the band (in the stem of its first letter).
    EXPECT_EQ(PixelAt(image, 324, 119), *wxWHITE);
  }

  // Halfway, the bar ends at the middle; the status line stands under the logo.
  splash->progress = 0.5;
  splash->SetStatus(L"Initializing devices");
  splash->Update();
  const wxImage half = ReadBack(splash);
  EXPECT_EQ(PixelAt(half, 502, 10), wxColour(40, 180, 230));
  EXPECT_EQ(PixelAt(half, 504, 10), wxColour(27, 48, 83));
  int text = 0;
  for (int y = 160; y < 200; ++y) {
    for (int x = 0; x < 1006; ++x) text += PixelAt(half, x, y) == *wxWHITE;
  }
  EXPECT_GT(text, 20);
  splash->Destroy();
}

}  // namespace
}  // namespace yoreva::app
