/*
 * Scrolls a striped list with calls, wheel and thumb drags, and checks the position, the thumb,
 * the events sent and the pixels shown. The numbers rest on one geometry: 1000 pixels of content
 * in a view and track of 250, so the position ends at 1000 - 250 = 750 and one track pixel stands
 * for 4 content pixels. List records the position from each scroll event, which lets the tests
 * tell a real change from a request that changed nothing.
 */
#include "common/ui/ScrolledWindow.h"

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

// A list 1000 pixels tall in a 250-pixel view, with the track at the right; content rows are
// striped red and blue every 100 pixels.
class List : public ScrolledWindow {
 public:
  explicit List(wxWindow* parent) : ScrolledWindow(parent, wxID_ANY) {
    SetSize(wxRect(0, 0, 109, 250));
    SetContentSize(wxSize(100, 1000));
    SetView(wxRect(0, 0, 100, 250));
    SetTrack(wxRect(100, 0, 9, 250));
    SetThumbColour(wxColour(0, 255, 0));
    SetActiveThumbColour(wxColour(255, 255, 0));
    Bind(wxEVT_SCROLL_CHANGED, [this](wxScrollEvent& e) {
      EXPECT_EQ(e.GetOrientation(), wxVERTICAL);
      EXPECT_EQ(e.GetId(), GetId());
      events.push_back(e.GetPosition());
    });
  }
  void DrawBackground(cairo_t* cr, const wxSize&) override {
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_paint(cr);
  }
  // Draws from content row 0 without regard to the scroll position. The shift is left to the base
  // class, which the grab in the first test confirms.
  void DrawContents(cairo_t* cr, const wxSize& size) override {
    for (int y = 0; y < size.y; y += 100) {
      cairo_set_source_rgb(cr, (y / 100) % 2 ? 0 : 1, 0, (y / 100) % 2 ? 1 : 0);
      cairo_rectangle(cr, 0, y, size.x, 100);
      cairo_fill(cr);
    }
  }
  void mouse(wxEventType type, int x, int y, int rotation = 0) {
    // The delta comes from the member, so a test can send an event with none.
    yoreva::testing::SendMouse(this, type, wxPoint(x, y), rotation, delta);
  }
  std::vector<int> events;
  int delta = 120;
};

class ScrolledWindowTest : public ::testing::Test {
 protected:
  ScrolledWindowTest() : list(new List(frame.get())) { Pump(); }
  TestFrame frame;
  List* list;
};

TEST_F(ScrolledWindowTest, ThumbFollowsThePosition) {
  list->SetScroll(300);
  // The top is 300 * 250 / 1000 = 75, and the height 250 * 250 / 1000 = 62.5, cut to 62.
  EXPECT_EQ(list->thumb(), wxRect(100, 75, 9, 62));
  EXPECT_EQ(list->GetVisibleRect(), wxRect(0, 300, 100, 250));
  const wxImage image = Grab(list);
  EXPECT_EQ(PixelAt(image, 104, 80), wxColour(0, 255, 0));   // the thumb
  EXPECT_EQ(PixelAt(image, 104, 60), wxColour(0, 0, 0));     // the track above it
  EXPECT_EQ(PixelAt(image, 50, 10), wxColour(0, 0, 255));     // content row 310: the fourth stripe
  EXPECT_EQ(PixelAt(image, 50, 110), wxColour(255, 0, 0));    // row 410
}

TEST_F(ScrolledWindowTest, PositionIsClampedAndChangesAreSentOnce) {
  yoreva::testing::LogCapture log;
  list->SetScroll(-5);
  EXPECT_EQ(list->GetScrollPosition(), 0);
  list->SetScroll(900);
  EXPECT_EQ(list->GetScrollPosition(), 750);
  list->SetScroll(750);
  // One event for three calls: -5 is clamped to 0, where the list already stood, and the second
  // 750 changes nothing. The log below holds the requested 900, not the clamped value.
  EXPECT_EQ(list->events, std::vector<int>{750});
  EXPECT_TRUE(log.has("SetScroll:900"));

  // Content shrunk below the view: position 0 at the next refresh, no thumb.
  list->SetContentSize(wxSize(100, 200));
  list->Refresh();
  EXPECT_EQ(list->GetScrollPosition(), 0);
  EXPECT_EQ(list->thumb(), wxRect(0, 0, 0, 0));
  list->mouse(wxEVT_MOUSEWHEEL, 50, 50, -240);
  EXPECT_EQ(list->GetScrollPosition(), 0);
  // The 0 comes from the refresh; the wheel turn adds no event because nothing is left to scroll.
  EXPECT_EQ(list->events, (std::vector<int>{750, 0}));
}

TEST_F(ScrolledWindowTest, WheelMovesEightPixelsANotch) {
  const struct {
    int rotation;
    int expected;
  } cases[] = {{120, 92}, {-240, 116}, {10, 100}, {-120, 108}};
  for (const auto& c : cases) {
    // Each case starts again from 100. The last one leaves 108, which the check after the loop
    // relies on.
    list->DoSetScroll(100);
    list->mouse(wxEVT_MOUSEWHEEL, 50, 50, c.rotation);
    EXPECT_EQ(list->GetScrollPosition(), c.expected) << c.rotation;
  }
  // A wheel event that carries no delta moves nothing.
  list->delta = 0;
  list->mouse(wxEVT_MOUSEWHEEL, 50, 50, 120);
  EXPECT_EQ(list->GetScrollPosition(), 108);
}

TEST_F(ScrolledWindowTest, ThumbDrag) {
  list->DoSetScroll(0);  // thumb at y 0, 62 high
  // The press is 5 pixels below the thumb's top, and this grip distance is subtracted from every
  // later pointer position in the drag.
  list->mouse(wxEVT_LEFT_DOWN, 104, 5);
  ASSERT_TRUE(list->dragging());
  EXPECT_TRUE(list->HasCapture());
  list->mouse(wxEVT_MOTION, 104, 105);  // (105 - 0 - 5) * 1000 / 250
  EXPECT_EQ(list->GetScrollPosition(), 400);
  list->mouse(wxEVT_MOTION, 104, 400);
  EXPECT_EQ(list->GetScrollPosition(), 750);  // clamped
  // The release counts as a last move: (30 - 5) * 1000 / 250 = 100.
  list->mouse(wxEVT_LEFT_UP, 104, 30);
  EXPECT_EQ(list->GetScrollPosition(), 100);
  EXPECT_FALSE(list->dragging());
  EXPECT_FALSE(list->HasCapture());
  list->mouse(wxEVT_MOTION, 104, 200);
  EXPECT_EQ(list->GetScrollPosition(), 100);

  // A press beside the thumb starts nothing.
  list->mouse(wxEVT_LEFT_DOWN, 50, 50);
  EXPECT_FALSE(list->dragging());
}

TEST_F(ScrolledWindowTest, TrackGoneDuringADragLeavesThePosition) {
  list->DoSetScroll(0);
  list->mouse(wxEVT_LEFT_DOWN, 104, 5);
  ASSERT_TRUE(list->dragging());
  // With no height there is no ratio from track to content, so moves must leave the position
  // alone, while the release still has to give up the capture.
  list->SetTrack(wxRect(100, 0, 9, 0));  // a resize squeezed the track away
  list->mouse(wxEVT_MOTION, 104, 105);
  list->mouse(wxEVT_LEFT_UP, 104, 105);
  EXPECT_EQ(list->GetScrollPosition(), 0);
  EXPECT_FALSE(list->HasCapture());
}

TEST_F(ScrolledWindowTest, HoverColoursTheThumb) {
  list->DoSetScroll(0);
  list->mouse(wxEVT_MOTION, 104, 10);
  EXPECT_TRUE(list->hover());
  EXPECT_EQ(PixelAt(Grab(list), 104, 10), wxColour(255, 255, 0));
  list->mouse(wxEVT_LEAVE_WINDOW, 300, 10);
  EXPECT_FALSE(list->hover());
}

TEST_F(ScrolledWindowTest, ContentPoints) {
  list->DoSetScroll(300);
  // The scroll position is added to y: 20 + 300 = 320. The two points after it lie outside the 100
  // x 250 view, one on the track and one below, and give (-1, -1) for no content.
  EXPECT_EQ(list->ToContentPoint(wxPoint(10, 20)), wxPoint(10, 320));
  EXPECT_EQ(list->ToContentPoint(wxPoint(104, 20)), wxPoint(-1, -1));
  EXPECT_EQ(list->ToContentPoint(wxPoint(10, 260)), wxPoint(-1, -1));
}

}  // namespace
}  // namespace yoreva::ui
