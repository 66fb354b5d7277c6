#include "common/ui/ScalableScrolledWindow.h"

#include "support/LogCapture.h"
#include "support/WxTestApp.h"

#include <gtest/gtest.h>

#include <vector>

namespace yoreva::ui {
namespace {

using yoreva::testing::Grab;
using yoreva::testing::PixelAt;
using yoreva::testing::Pump;
using yoreva::testing::TestFrame;

// A view 800 pixels wide with its track below, at the timeline's fit scale and scale of 4.
class Timeline : public ScalableScrolledWindow {
 public:
  explicit Timeline(wxWindow* parent) : ScalableScrolledWindow(parent, wxID_ANY) {
    SetSize(wxRect(0, 0, 800, 120));
    SetView(wxRect(0, 0, 800, 100));
    SetTrack(wxRect(0, 100, 800, 20));
    SetThumbColour(0x2727287F);
    SetActiveThumbColour(0x383838A0);
    SetFitScale(4.0f);
    SetScale(4.0f);
  }
  void DrawBackground(cairo_t* cr, const wxSize&) override {
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_paint(cr);
  }
  // Columns alternate red and blue every 100 units of scaled content.
  void DrawContents(cairo_t* cr, const wxSize& size) override {
    for (int x = 0; x < size.x; x += 100) {
      cairo_set_source_rgb(cr, (x / 100) % 2 ? 0 : 1, 0, (x / 100) % 2 ? 1 : 0);
      cairo_rectangle(cr, x, 0, 100, size.y);
      cairo_fill(cr);
    }
  }
  int GetContentWidth() override { return contentWidth; }
  void OnScaleChanged(float s) override { scales.push_back(s); }
  void mouse(wxEventType type, int x, int y) { yoreva::testing::SendMouse(this, type, wxPoint(x, y)); }
  int contentWidth = 0;
  std::vector<float> scales;
};

class ScalableTest : public ::testing::Test {
 protected:
  ScalableTest() : view(new Timeline(frame.get())) { Pump(); }
  ~ScalableTest() override {
    if (view->HasCapture()) view->ReleaseMouse();
  }
  TestFrame frame{wxSize(900, 200)};
  Timeline* view;
};

TEST_F(ScalableTest, ShortContentFillsTheView) {
  view->UpdateScrollBar();
  EXPECT_EQ(view->virtualSize(), wxSize(800, 100));
  EXPECT_EQ(view->offset(), 0.0f);
  EXPECT_EQ(view->thumb(), view->track());
}

TEST_F(ScalableTest, OffsetIsClampedAndThumbFollows) {
  view->contentWidth = 1000;
  view->SetOffset(3500);
  view->UpdateScrollBar();
  EXPECT_EQ(view->virtualSize().x, 4000);
  EXPECT_EQ(view->offset(), 3200.0f);
  EXPECT_EQ(view->thumb(), wxRect(640, 100, 160, 20));
  view->SetOffset(-3);
  view->UpdateScrollBar();
  EXPECT_EQ(view->offset(), 0.0f);

  // Drawn shifted: at offset 150 the view's column 0 is content column 150, a blue stripe.
  view->SetOffset(150);
  const wxImage image = Grab(view);
  EXPECT_EQ(PixelAt(image, 10, 50), wxColour(0, 0, 255));
  EXPECT_EQ(PixelAt(image, 60, 50), wxColour(255, 0, 0));
}

TEST_F(ScalableTest, LongContentKeepsAGrabbableThumb) {
  view->contentWidth = 100000;
  view->UpdateScrollBar();
  EXPECT_EQ(view->thumb().width, view->FromDIP(6));
}

TEST_F(ScalableTest, ScaleOutsideItsRangeIsIgnored) {
  view->contentWidth = 1000;
  yoreva::testing::LogCapture log;
  // 800 * 800 / (r.width * 1000) = 40 for a 16-pixel thumb.
  view->change_scale(wxRect(0, 100, 16, 20));
  EXPECT_EQ(view->scale(), 4.0f);
  EXPECT_TRUE(view->scales.empty());
  EXPECT_FALSE(log.has("change_scale"));
  view->change_scale(wxRect(0, 100, 0, 20));  // no width: refused as well
  EXPECT_EQ(view->scale(), 4.0f);

  view->change_scale(wxRect(100, 100, 320, 20));  // 800 * 800 / (320 * 1000) = 2
  EXPECT_EQ(view->scale(), 2.0f);
  EXPECT_EQ(view->offset(), 250.0f);  // 100 * 2000 / 800
  EXPECT_EQ(view->scales, std::vector<float>{2.0f});
  EXPECT_TRUE(log.has("change_scale scale=2 offset=250"));
  view->UpdateScrollBar();
  EXPECT_EQ(view->thumb(), wxRect(100, 100, 320, 20));  // the same thumb comes back
}

TEST_F(ScalableTest, DraggingTheEndsZooms) {
  view->contentWidth = 1000;
  view->SetScale(2.0f);
  view->SetOffset(250);
  view->UpdateScrollBar();
  ASSERT_EQ(view->thumb(), wxRect(100, 100, 320, 20));

  // The right end, dragged far left: stops at 19 pixels wide... which asks for too large a scale.
  view->mouse(wxEVT_LEFT_DOWN, 418, 110);
  ASSERT_EQ(view->zoomMode(), 2);
  view->mouse(wxEVT_MOTION, 105, 110);
  EXPECT_EQ(view->scale(), 2.0f);
  view->mouse(wxEVT_MOTION, 259, 110);  // width 259 - 100 - 1 = 158: 800 * 800 / (158 * 1000)
  EXPECT_FLOAT_EQ(view->scale(), 640000.0f / 158000.0f);
  view->mouse(wxEVT_LEFT_UP, 259, 110);
  EXPECT_EQ(view->zoomMode(), 0);
  EXPECT_FALSE(view->HasCapture());

  // The left end: the right end stays put.
  view->SetScale(2.0f);
  view->SetOffset(250);
  view->Refresh();
  view->mouse(wxEVT_LEFT_DOWN, 101, 110);
  ASSERT_EQ(view->zoomMode(), 1);
  view->mouse(wxEVT_MOTION, 20, 110);  // (20, 400 wide)
  EXPECT_FLOAT_EQ(view->scale(), 1.6f);
  EXPECT_FLOAT_EQ(view->offset(), 20 * 1600.0f / 800);
  // A capture loss in the middle of it leaves the window idle.
  wxMouseCaptureLostEvent lost;
  view->GetEventHandler()->ProcessEvent(lost);
  EXPECT_EQ(view->zoomMode(), 0);
  EXPECT_FALSE(view->HasCapture());
}

TEST_F(ScalableTest, RightEndCandidateIsAtLeastNineteenWide) {
  view->contentWidth = 16000;
  view->SetScale(1.0f);
  view->SetOffset(2000);
  view->UpdateScrollBar();
  ASSERT_EQ(view->thumb(), wxRect(100, 100, 40, 20));
  view->mouse(wxEVT_LEFT_DOWN, 139, 110);
  ASSERT_EQ(view->zoomMode(), 2);
  view->mouse(wxEVT_MOTION, 105, 110);
  // New right end 120 at the least: a candidate 120 - 100 - 1 = 19 wide.
  EXPECT_FLOAT_EQ(view->scale(), 640000.0f / (19.0f * 16000.0f));
  view->mouse(wxEVT_LEFT_UP, 105, 110);
}

TEST_F(ScalableTest, MiddleDragScrolls) {
  view->contentWidth = 1000;
  view->UpdateScrollBar();  // thumb (0, 160 wide)
  view->mouse(wxEVT_LEFT_DOWN, 80, 110);
  ASSERT_TRUE(view->dragging());
  view->mouse(wxEVT_MOTION, 180, 110);  // (180 - 80 - 0) * 4000 / 800
  EXPECT_EQ(view->offset(), 500.0f);
  EXPECT_EQ(view->thumb().x, 100);
  view->mouse(wxEVT_MOTION, 2000, 110);
  EXPECT_EQ(view->offset(), 3200.0f);  // clamped
  view->SetTrack(wxRect(0, 100, 0, 20));  // a resize squeezed the track away
  view->mouse(wxEVT_MOTION, 300, 110);
  EXPECT_EQ(view->offset(), 3200.0f);
  view->mouse(wxEVT_LEFT_UP, 300, 110);
  EXPECT_FALSE(view->dragging());
  // A press outside the track's band starts nothing.
  view->SetTrack(wxRect(0, 100, 800, 20));
  view->mouse(wxEVT_LEFT_DOWN, 700, 50);
  EXPECT_FALSE(view->dragging());
  EXPECT_EQ(view->zoomMode(), 0);
}

TEST_F(ScalableTest, ThumbIsDrawnWithItsColourAndGrips) {
  view->contentWidth = 1000;
  view->Refresh();
  const wxImage image = Grab(view);
  // 0x2727287F over black: 0x27 * 0x7F / 255.
  const int c = 0x27 * 0x7F / 255;
  EXPECT_NEAR(PixelAt(image, 80, 110).Red(), c, 1);
  EXPECT_NE(PixelAt(image, 2, 110), PixelAt(image, 80, 110));  // the first grip line at x 2.5
}

}  // namespace
}  // namespace yoreva::ui
