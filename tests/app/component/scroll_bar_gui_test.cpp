#include "app/component/ScrollBar.h"

#include "support/WxTestApp.h"

#include <gtest/gtest.h>
#include <wx/scrolwin.h>

namespace yoreva::app {
namespace {

using yoreva::testing::Grab;
using yoreva::testing::PixelAt;
using yoreva::testing::Pump;
using yoreva::testing::SendMouse;
using yoreva::testing::TestFrame;

// A target 200 wide over a virtual width of 1000, 10 pixels a scroll unit, with a bar as wide.
class ScrollBarTest : public ::testing::Test {
 protected:
  ScrollBarTest() : frame(wxSize(400, 200)) {
    frame->SetBackgroundColour(wxColour(25, 25, 26));
    target = new wxScrolledWindow(frame.get(), wxID_ANY, wxPoint(0, 0), wxSize(200, 100), wxHSCROLL);
    target->SetScrollRate(10, 0);
    target->SetVirtualSize(1000, 100);
    bar = new ScrollBar(frame.get(), target, wxSize(200, 9));
    bar->SetPosition(wxPoint(0, 120));
    Pump();
  }

  int ViewStart() const { return target->GetViewStart().x; }

  TestFrame frame;
  wxScrolledWindow* target = nullptr;
  ScrollBar* bar = nullptr;
};

TEST_F(ScrollBarTest, TheThumbShowsTheVisiblePartAndFollowsTheTarget) {
  const int client = target->GetClientSize().x;
  bar->UpdateThumb();
  EXPECT_EQ(bar->thumb(), wxRect(0, 0, client * 200 / 1000, 9));
  target->Scroll(30, 0);
  bar->UpdateThumb();
  EXPECT_EQ(bar->thumb().x, 200 * 10 * 30 / 1000);

  // Its colours: the parent's background around a grey thumb.
  const wxImage picture = Grab(bar);
  EXPECT_EQ(PixelAt(picture, bar->thumb().x + 2, 4), wxColour(100, 100, 100));
  EXPECT_EQ(PixelAt(picture, 199, 4), wxColour(25, 25, 26));

  // A scroll event that the target handles moves the thumb as soon as it is handled.
  wxScrollWinEvent line(wxEVT_SCROLLWIN_LINEDOWN, 0, wxHORIZONTAL);
  line.SetEventObject(target);
  target->GetEventHandler()->ProcessEvent(line);
  EXPECT_EQ(ViewStart(), 31);
  Pump(5);
  EXPECT_EQ(bar->thumb().x, 200 * 10 * 31 / 1000);
}

TEST_F(ScrollBarTest, AWholeVisibleTargetShowsNoThumbAndClicksDoNothing) {
  target->SetVirtualSize(150, 100);
  const wxImage picture = Grab(bar);
  EXPECT_EQ(bar->thumb().width, 0);
  for (int x = 0; x < 200; x += 20) EXPECT_EQ(PixelAt(picture, x, 4), wxColour(25, 25, 26)) << x;
  SendMouse(bar, wxEVT_LEFT_DOWN, wxPoint(0, 4));
  EXPECT_FALSE(bar->dragging());
  EXPECT_FALSE(bar->HasCapture());
}

TEST_F(ScrollBarTest, DraggingTheThumbScrollsTheTarget) {
  bar->UpdateThumb();
  SendMouse(bar, wxEVT_LEFT_DOWN, wxPoint(5, 4));
  ASSERT_TRUE(bar->dragging());
  EXPECT_TRUE(bar->HasCapture());
  SendMouse(bar, wxEVT_MOTION, wxPoint(45, 4));
  // The thumb's left edge at 40 of 200: 40 * 1000 / (200 * 10) = 20 units.
  EXPECT_EQ(ViewStart(), 20);
  // While dragging the thumb keeps the active colour wherever the pointer is.
  SendMouse(bar, wxEVT_MOTION, wxPoint(150, 4));
  EXPECT_FALSE(bar->hover());
  const wxImage picture = Grab(bar);
  EXPECT_EQ(PixelAt(picture, bar->thumb().x + 2, 4), wxColour(120, 120, 120));
  // Past the end: the target's own clamping holds.
  SendMouse(bar, wxEVT_LEFT_UP, wxPoint(400, 4));
  EXPECT_FALSE(bar->dragging());
  EXPECT_FALSE(bar->HasCapture());
  EXPECT_EQ(ViewStart(), (1000 - target->GetClientSize().x) / 10);
}

TEST_F(ScrollBarTest, ADoubleClickDuringADragEndsItWithoutScrolling) {
  bar->UpdateThumb();
  SendMouse(bar, wxEVT_LEFT_DOWN, wxPoint(5, 4));
  ASSERT_TRUE(bar->dragging());
  SendMouse(bar, wxEVT_LEFT_DCLICK, wxPoint(100, 4));
  EXPECT_FALSE(bar->dragging());
  EXPECT_FALSE(bar->HasCapture());
  EXPECT_EQ(ViewStart(), 0);
  // The release that follows scrolls nothing either.
  SendMouse(bar, wxEVT_LEFT_UP, wxPoint(100, 4));
  EXPECT_EQ(ViewStart(), 0);
}

TEST_F(ScrollBarTest, TheBarGoingFirstLeavesTheTargetWorking) {
  bar->Destroy();
  Pump();
  target->SetSize(wxSize(180, 100));
  wxScrollWinEvent line(wxEVT_SCROLLWIN_LINEDOWN, 0, wxHORIZONTAL);
  target->GetEventHandler()->ProcessEvent(line);
  Pump();
  EXPECT_EQ(ViewStart(), 1);
}

}  // namespace
}  // namespace yoreva::app
