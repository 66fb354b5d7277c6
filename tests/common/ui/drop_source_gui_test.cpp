#include "common/ui/ywDropSource.h"

#include "support/ScreenPixels.h"
#include "support/WxTestApp.h"

#include <gtest/gtest.h>
#include <wx/dataobj.h>
#include <wx/popupwin.h>
#include <wx/uiaction.h>

#include <cstdint>
#include <functional>
#include <vector>

namespace yoreva::ui {
namespace {

using yoreva::testing::Pump;
using yoreva::testing::PumpUntil;
using yoreva::testing::TestFrame;

class TextTarget : public wxTextDropTarget {
 public:
  explicit TextTarget(std::vector<wxString>& dropped) : dropped_(dropped) {}
  bool OnDropText(wxCoord, wxCoord, const wxString& text) override {
    dropped_.push_back(text);
    return true;
  }

 private:
  std::vector<wxString>& dropped_;
};

// Whether the screen shows `picture` whole at `at` (screen coordinates): no other window covers
// any of it.
bool ShownWhole(const wxBitmap& picture, const wxPoint& at) {
  const wxImage expected = picture.ConvertToImage();
  const int width = at.x + expected.GetWidth();
  const auto screen = yoreva::testing::ScreenPixels(0, width, at.y + expected.GetHeight());
  if (screen.empty()) return false;
  for (int y = 0; y < expected.GetHeight(); ++y)
    for (int x = 0; x < expected.GetWidth(); ++x) {
      const std::uint32_t shown = screen[static_cast<std::size_t>((at.y + y) * width + at.x + x)];
      const std::uint32_t want = static_cast<std::uint32_t>(expected.GetRed(x, y)) << 16 |
                                 static_cast<std::uint32_t>(expected.GetGreen(x, y)) << 8 | expected.GetBlue(x, y);
      if (shown != want) return false;
    }
  return true;
}

// The step of the walk below at which it gives up the drag with Escape.
constexpr int kGiveUpStep = 60;

// A source at the left, a text drop target at the right. A press on the source starts a drag,
// and the pointer then walks to the target and lets go, driven by a timer inside the drag loop.
// The walk sends through one simulator made beforehand: making one takes 50 ms, longer than a
// step, and a timer always due would keep the test's event pump from returning until the walk
// gave up.
class DragTest : public ::testing::Test {
 protected:
  DragTest() : frame(wxSize(500, 200)) {
    source = new wxWindow(frame.get(), wxID_ANY, wxPoint(10, 10), wxSize(100, 100));
    target = new wxWindow(frame.get(), wxID_ANY, wxPoint(300, 10), wxSize(150, 150));
    target->SetDropTarget(new TextTarget(dropped));
    source->Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent&) { drag(); });
    timer.Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
      const wxPoint from = source->ClientToScreen(wxPoint(50, 50));
      const wxPoint to = target->ClientToScreen(wxPoint(75, 75));
      ++step;
      if (step <= 10) {
        sim.MouseMove(from + (to - from) * step / 10);
      } else if (step == 11 && settle) {
        // The pointer rests on the picture, which has caught up with it.
        sim.MouseMove(to + wxPoint(1, 1));
        settle = false;
        --step;
        wxMilliSleep(50);
      } else if (step == 11) {
        // Halfway through the drag the picture is shown with its top-left corner at the pointer.
        if (wxWindow* image = current->dragImage()) {
          seen.push_back(image->IsShownOnScreen());
          seen.push_back(image->GetScreenPosition() == wxGetMousePosition());
          seen.push_back(image->GetSize() == wxSize(30, 20));
          // Nothing of the toolkit's own drag icon shows over it.
          seen.push_back(ShownWhole(current->bitmap(), wxGetMousePosition()));
        } else {
          seen.push_back(false);
        }
      } else if (step == 12) {
        sim.MouseUp();
      } else if (step > kGiveUpStep) {
        sim.Char(WXK_ESCAPE);  // never hang: give up the drag
        timer.Stop();
      }
    });
    Pump(100);
  }
  ~DragTest() override { timer.Stop(); }

  void drag() {
    wxTextDataObject data("payload");
    ywDropSource dropSource(data, source);
    if (picture) dropSource.SetBitmap(Magenta());
    current = &dropSource;
    walk();
    result = dropSource.DoDragDrop(wxDrag_CopyOnly);
    endedAt = step;
    imageAfter = dropSource.dragImage() != nullptr;
    current = nullptr;
    ++drags;
  }

  // Moves the pointer in steps from the source to the target, then releases the button.
  void walk() {
    step = 0;
    timer.Start(30);
  }

  void press() {
    sim.MouseMove(source->ClientToScreen(wxPoint(50, 50)));
    Pump(100);
    sim.MouseDown();
    ASSERT_TRUE(PumpUntil([this] { return drags > 0; }, 5000));
    seenAt = step;
    timer.Stop();
    Pump(100);
  }

  static wxBitmap Magenta() {
    wxBitmap bitmap(30, 20, 24);
    wxMemoryDC dc(bitmap);
    dc.SetBackground(wxBrush(wxColour(255, 0, 255)));
    dc.Clear();
    return bitmap;
  }

  TestFrame frame;
  yoreva::testing::ParkPointer park;
  wxUIActionSimulator sim;
  std::vector<bool> seen;
  wxWindow* source = nullptr;
  wxWindow* target = nullptr;
  std::vector<wxString> dropped;
  wxTimer timer;
  int step = 0;
  bool picture = true;
  bool settle = false;
  int drags = 0;
  ywDropSource* current = nullptr;
  bool imageAfter = true;
  wxDragResult result = wxDragNone;
  int endedAt = 0;  // the walk's step when the drag loop returned
  int seenAt = 0;   // the walk's step when the test's event pump saw that
};

TEST_F(DragTest, PictureFollowsTheDragAndIsGoneAfterIt) {
  press();
  EXPECT_EQ(dropped, std::vector<wxString>{"payload"});
  EXPECT_EQ(result, wxDragCopy);
  EXPECT_EQ(seen, (std::vector<bool>{true, true, true, true}));
  EXPECT_FALSE(imageAfter);
  // The release at step 12 ends the drag at once, and the test sees it end (the walk would give
  // up at its step 60).
  EXPECT_LT(endedAt, 20);
  EXPECT_LT(seenAt, 20);

  // A second drag with the same kind of source starts cleanly.
  dropped.clear();
  drags = 0;
  press();
  EXPECT_EQ(dropped, std::vector<wxString>{"payload"});
}

TEST_F(DragTest, ThePictureUnderThePointerLetsTheDropThrough) {
  settle = true;
  press();
  EXPECT_EQ(dropped, std::vector<wxString>{"payload"});
  EXPECT_EQ(result, wxDragCopy);
}

TEST_F(DragTest, WithoutAPictureThePayloadStillArrives) {
  picture = false;
  press();
  EXPECT_EQ(dropped, std::vector<wxString>{"payload"});
  EXPECT_EQ(seen, std::vector<bool>{false});
}

TEST(DropSource, FeedbackIsAlwaysHandled) {
  TestFrame frame;
  wxTextDataObject data("x");
  ywDropSource source(data, frame.get());
  EXPECT_TRUE(source.GiveFeedback(wxDragCopy));
  EXPECT_TRUE(source.GiveFeedback(wxDragNone));
  EXPECT_EQ(source.hotspot(), wxPoint(0, 0));
  EXPECT_FALSE(source.bitmap().IsOk());
}

}  // namespace
}  // namespace yoreva::ui
