/*
 * Drives a knob with synthetic mouse and text events and checks its value, its signal, its
 * overridable hooks and its drawn pointer. The Knob subclass records what it is told in separate
 * lists, so a test can tell a change of value from a mere report of the drag or of typed text. The
 * fixture starts from value 40 of 100, set without a signal, so the lists are empty when a test
 * begins.
 */
#include "common/ui/KnobCtrl.h"

#include "support/WxTestApp.h"

#include <gtest/gtest.h>

#include <vector>

namespace yoreva::ui {
namespace {

using yoreva::testing::Grab;
using yoreva::testing::PixelAt;
using yoreva::testing::Pump;
using yoreva::testing::PumpUntil;
using yoreva::testing::TestFrame;

class Knob : public KnobCtrl {
 public:
  Knob(wxWindow* parent, int maximum) : KnobCtrl(parent, maximum, wxSize(60, 60)) {
    value_changed.connect([this](int v) { emitted.push_back(v); });
  }
  void OnBeginDrag() override { hooks.push_back("begin"); }
  void OnEndDrag() override { hooks.push_back("end"); }
  void OnCancelDrag() override { hooks.push_back("cancel"); }
  void OnDragValue(int v) override { dragged.push_back(v); }
  void OnTextValue(int v) override { typed.push_back(v); }
  void mouse(wxEventType type, int y) { yoreva::testing::SendMouse(this, type, wxPoint(30, y)); }
  // Submits text as Enter would. ChangeValue raises no text event, so the handmade Enter event is
  // what makes the knob read the entry; it carries the entry's id and object so that handlers
  // bound to either recognise it.
  void enter(const wxString& text) {
    entry()->ChangeValue(text);
    wxCommandEvent event(wxEVT_TEXT_ENTER, entry()->GetId());
    event.SetEventObject(entry());
    entry()->GetEventHandler()->ProcessEvent(event);
    Pump();
  }
  std::vector<int> emitted, dragged, typed;
  std::vector<std::string> hooks;
};

class KnobTest : public ::testing::Test {
 protected:
  KnobTest() : knob(new Knob(frame.get(), 100)) {
    knob->SetPosition(wxPoint(10, 10));
    knob->SetValue(40);
    Pump();
  }
  // Declared before the knob because the constructor's initialiser list already needs the frame as
  // parent.
  TestFrame frame;
  Knob* knob;
};

TEST_F(KnobTest, DraggingUpRaisesTheValue) {
  knob->mouse(wxEVT_LEFT_DOWN, 30);
  EXPECT_TRUE(knob->HasCapture());
  knob->mouse(wxEVT_MOTION, 15);
  // One unit per pixel, measured from the press: 40 + (30 - 15) = 55. Since moves are not added
  // up, the clamping at 0 and 100 below loses nothing, and returning to height 30 gives 40 again.
  EXPECT_EQ(knob->GetValue(), 55);
  knob->mouse(wxEVT_MOTION, 80);  // 50 down from the start
  EXPECT_EQ(knob->GetValue(), 0);
  knob->mouse(wxEVT_MOTION, 80);  // no change: the hook still hears it
  knob->mouse(wxEVT_MOTION, -170);
  EXPECT_EQ(knob->GetValue(), 100);
  knob->mouse(wxEVT_LEFT_UP, 30);  // back at the start height
  EXPECT_EQ(knob->GetValue(), 40);
  EXPECT_FALSE(knob->HasCapture());
  EXPECT_EQ(knob->emitted, (std::vector<int>{55, 0, 100, 40}));
  EXPECT_EQ(knob->dragged, (std::vector<int>{55, 0, 0, 100, 40}));
  EXPECT_EQ(knob->hooks, (std::vector<std::string>{"begin", "end"}));

  knob->mouse(wxEVT_MOTION, 0);  // no capture: nothing
  EXPECT_EQ(knob->GetValue(), 40);
}

TEST_F(KnobTest, CaptureLossCancels) {
  knob->mouse(wxEVT_LEFT_DOWN, 30);
  // The handmade event does not take the capture away by itself, so it is released first, as in a
  // real loss.
  knob->ReleaseMouse();
  wxMouseCaptureLostEvent lost;
  knob->GetEventHandler()->ProcessEvent(lost);
  EXPECT_EQ(knob->hooks, (std::vector<std::string>{"begin", "cancel"}));
}

TEST_F(KnobTest, TypedValues) {
  knob->mouse(wxEVT_LEFT_DCLICK, 30);
  ASSERT_TRUE(knob->entry()->IsShown());
  EXPECT_EQ(knob->entry()->GetValue(), "40");
  long from = 0, to = 0;
  knob->entry()->GetSelection(&from, &to);
  // Both characters of "40" are selected, so typing replaces the old value.
  EXPECT_EQ(to - from, 2);
  const wxSize entry = knob->entry()->GetSize();
  EXPECT_EQ(knob->entry()->GetPosition(), wxPoint((60 - entry.x) / 2, (60 - entry.y) / 2));

  knob->enter("75");
  EXPECT_FALSE(knob->entry()->IsShown());
  EXPECT_EQ(knob->GetValue(), 75);
  knob->mouse(wxEVT_LEFT_DCLICK, 30);
  knob->enter("250");
  EXPECT_EQ(knob->GetValue(), 100);
  knob->mouse(wxEVT_LEFT_DCLICK, 30);
  knob->enter("abc");
  EXPECT_EQ(knob->GetValue(), 100);
  knob->mouse(wxEVT_LEFT_DCLICK, 30);
  knob->enter("-5");
  // Five entries were opened so far but four submitted, and "abc" left no trace: text that is no
  // number is dropped, while 250 and -5 are clamped to 100 and 0 and reported.
  EXPECT_EQ(knob->emitted, (std::vector<int>{75, 100, 0}));
  EXPECT_EQ(knob->typed, (std::vector<int>{75, 100, 0}));

  // Leaving the entry applies its text too.
  knob->mouse(wxEVT_LEFT_DCLICK, 30);
  knob->entry()->ChangeValue("12");
  auto* other = new wxTextCtrl(frame.get(), wxID_ANY, "", wxPoint(200, 10));
  other->SetFocus();
  ASSERT_TRUE(PumpUntil([&] { return !knob->entry()->IsShown(); }));
  EXPECT_EQ(knob->GetValue(), 12);
}

TEST_F(KnobTest, SetValueNeitherClampsNorAnnounces) {
  knob->SetValue(120);
  EXPECT_EQ(knob->GetValue(), 120);
  EXPECT_TRUE(knob->emitted.empty());
  // A number too large for a 32-bit int still counts as a number and is clamped to the maximum;
  // trailing letters make the text invalid instead.
  EXPECT_EQ(knob->ParseValue("99999999999"), 100);
  EXPECT_EQ(knob->ParseValue("7x"), std::nullopt);
}

TEST_F(KnobTest, PointerTurnsWithTheValue) {
  // 25 of 100: 25 * 360 / 100 + 90 = 180 degrees, the pointer to the left of the centre.
  knob->SetValue(25);
  wxImage image = Grab(knob);
  // Captures `image` by reference, so after the second grab it reads the new picture. The limit of
  // 100 lies well above the face's grey of 25.
  const auto lit = [&](int x, int y) { return PixelAt(image, x, y).Red() > 100; };
  EXPECT_TRUE(lit(15, 30));
  EXPECT_FALSE(lit(45, 30));
  EXPECT_FALSE(lit(30, 45));
  // 0 * 360 / 100 + 90 = 90 degrees, which points down because y grows downwards.
  knob->SetValue(0);  // straight down
  image = Grab(knob);
  EXPECT_TRUE(lit(30, 45));
  EXPECT_FALSE(lit(15, 30));
  EXPECT_EQ(PixelAt(image, 5, 5), wxColour(25, 25, 25));  // the face, grey 0.1
}

TEST(KnobWithoutRange, DrawsWithoutDividingByZero) {
  TestFrame frame;
  auto* knob = new KnobCtrl(frame.get(), 0, wxSize(40, 40));
  knob->SetValue(5);
  const wxImage image = Grab(knob);
  EXPECT_GT(PixelAt(image, 20, 30).Red(), 100);  // the pointer rests at the minimum, straight down
}

}  // namespace
}  // namespace yoreva::ui
