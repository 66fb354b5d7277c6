/*
 * Checks a text field that swaps its painted text for an editor on a click, and a label that
 * paints itself. With a handler attached, text goes from the editor through the handler, which
 * parses it, announces a changed value and has the normalised text written back; without one the
 * text is taken as typed. Enter and loss of focus both submit. The fixture holds the handler by
 * shared pointer, so it can outlive the field, and adds a second control for the focus to move to.
 */
#include "common/ui/ywStaticText.h"
#include "common/ui/ywTextCtrl.h"

#include "support/LogCapture.h"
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

class TextCtrlTest : public ::testing::Test {
 protected:
  TextCtrlTest() {
    field = new ywTextCtrl(frame.get(), "start", wxSize(120, 30));
    field->SetPosition(wxPoint(10, 10));
    other = new wxTextCtrl(frame.get(), wxID_ANY, "", wxPoint(10, 100), wxSize(100, 30));
    handler = std::make_shared<ywTextCtrlHandler<int>>();
    handler->value_changed.connect([this](int v) { emitted.push_back(v); });
    Pump();
  }

  void click() {
    yoreva::testing::SendMouse(field, wxEVT_LEFT_DOWN, wxPoint(5, 5));
    Pump();
  }
  // ChangeValue raises no event, so the field learns of the text when enter() or leave() follows.
  void type(const wxString& text) { field->editor()->ChangeValue(text); }
  void enter() {
    wxCommandEvent event(wxEVT_TEXT_ENTER, field->editor()->GetId());
    event.SetEventObject(field->editor());
    field->editor()->GetEventHandler()->ProcessEvent(event);
  }
  // The focus change arrives through the event loop, hence the wait. A timeout is not reported
  // here; EditingCycle checks for itself that the editor has closed.
  void leave() {
    other->SetFocus();
    PumpUntil([this] { return !field->editor()->IsShown(); }, 1000);
  }

  TestFrame frame;
  ywTextCtrl* field = nullptr;
  wxTextCtrl* other = nullptr;
  std::shared_ptr<ywTextCtrlHandler<int>> handler;
  std::vector<int> emitted;
};

TEST_F(TextCtrlTest, EditingCycle) {
  field->SetHandler(handler);
  // Attaching the handler replaces "start" with the handler's own value, 0 until something sets
  // it.
  EXPECT_EQ(field->text(), "0");
  EXPECT_EQ(handler->control(), field);
  EXPECT_FALSE(field->editor()->IsShown());
  EXPECT_EQ(field->editor()->GetName(), "text");

  click();
  ASSERT_TRUE(field->editor()->IsShown());
  EXPECT_EQ(field->editor()->GetValue(), "0");
  EXPECT_EQ(field->editor()->GetSize(), field->GetSize());
  long from = 0, to = 0;
  field->editor()->GetSelection(&from, &to);
  EXPECT_EQ(to - from, 1);

  // A leading plus is accepted, but the editor then shows the value as the handler writes it,
  // without the sign.
  type("+12");
  enter();
  EXPECT_TRUE(field->editor()->IsShown());  // Enter keeps the editor open
  EXPECT_EQ(field->editor()->GetValue(), "12");
  EXPECT_EQ(emitted, std::vector<int>{12});
  enter();  // unchanged text: nothing announced
  EXPECT_EQ(emitted, std::vector<int>{12});

  // A leading space, a trailing letter, no text at all and a number one above the largest 32-bit
  // int are refused, and the editor goes back to the last good value.
  for (const char* bad : {" 12", "12a", "", "2147483648"}) {
    type(bad);
    enter();
    EXPECT_EQ(field->editor()->GetValue(), "12") << '"' << bad << '"';
  }
  EXPECT_EQ(handler->GetValue(), 12);

  // No Enter this time: leaving the field alone must apply the text and announce it.
  type("30");
  leave();
  EXPECT_FALSE(field->editor()->IsShown());
  EXPECT_EQ(handler->GetValue(), 30);
  EXPECT_EQ(field->text(), "30");
  EXPECT_EQ(emitted, (std::vector<int>{12, 30}));
}

TEST_F(TextCtrlTest, WithoutAHandlerAnyTextIsTaken) {
  click();
  type("free text");
  leave();
  EXPECT_EQ(field->text(), "free text");
}

TEST_F(TextCtrlTest, DisabledFieldPaintsOnlyItsBackgroundAndStaysClosed) {
  field->SetBackgroundColour(wxColour(25, 25, 26));
  field->SetForegroundColour(wxColour(255, 255, 255));
  // Long enough that glyphs cross row 15, halfway down the field. Seeing ink here first gives the
  // later check meaning: the same text must vanish when the field is disabled.
  field->SetText("8888888888");
  wxImage image = Grab(field);
  bool text = false;
  for (int x = 0; x < 120; ++x) text |= PixelAt(image, x, 15) != wxColour(25, 25, 26);
  EXPECT_TRUE(text);

  field->Disable();
  image = Grab(field);
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 120; ++x) ASSERT_EQ(PixelAt(image, x, y), wxColour(25, 25, 26)) << x << "," << y;
  click();
  EXPECT_FALSE(field->editor()->IsShown());
}

TEST_F(TextCtrlTest, HandlerOutlivesItsControl) {
  field->SetHandler(handler);
  handler->UpdateValue(0);  // unchanged: no announcement, but the text is rewritten
  // Changes the displayed text but not the handler's value, so the next update has something to
  // correct even though 0 equals 0.
  field->SetText("stale");
  handler->UpdateValue(0);
  EXPECT_EQ(field->text(), "0");
  EXPECT_TRUE(emitted.empty());

  // From here on `field` dangles and must not be used. The handler drops its pointer to the
  // control, so the SetValue below works with nothing to write to.
  field->Destroy();
  Pump();
  EXPECT_EQ(handler->control(), nullptr);
  handler->SetValue(44);
  EXPECT_EQ(handler->GetValue(), 44);
}

TEST_F(TextCtrlTest, LogsItsEvents) {
  // Must exist before the click to catch the messages.
  yoreva::testing::LogCapture log;
  click();
  leave();
  EXPECT_TRUE(log.has("TextCtrl::OnLeftDown"));
  EXPECT_TRUE(log.has("TextCtrl::OnTextKillFocus"));
  EXPECT_TRUE(log.has("TextCtrl::end_edit"));
}

TEST(StaticTextTest, PaintsItsLabelInThePartentsColours) {
  TestFrame frame;
  // The label takes its parent's colours when it is constructed, so they have to be set before
  // that.
  frame->SetBackgroundColour(wxColour(49, 49, 51));
  frame->SetForegroundColour(wxColour(255, 255, 255));
  // Starts with no text so that the first grab shows plain background, the colour the ink search
  // below compares against.
  auto* label = new ywStaticText(frame.get(), "", wxSize(120, 40), wxALIGN_CENTER);
  label->SetPosition(wxPoint(10, 10));
  frame->SetBackgroundColour(wxColour(0, 0, 0));  // later changes do not reach the label
  EXPECT_EQ(label->GetBackgroundColour(), wxColour(49, 49, 51));
  EXPECT_EQ(label->GetForegroundColour(), wxColour(255, 255, 255));
  EXPECT_EQ(label->alignment(), static_cast<int>(wxALIGN_CENTER));
  EXPECT_FALSE(label->AcceptsFocus());
  EXPECT_FALSE(label->AcceptsFocusFromKeyboard());

  wxImage image = Grab(label);
  for (int x = 0; x < 120; x += 3) ASSERT_EQ(PixelAt(image, x, 20), wxColour(49, 49, 51));

  label->SetLabel("I\nIIIIIIIIIIII");
  image = Grab(label);
  // Both lines centred as a block: ink on both sides of the middle, none at the far edges.
  int first = -1, last = -1, top = -1;
  // Rows are scanned from the top, so the first pixel with ink gives `top`, while `first` and
  // `last` need the whole picture.
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 120; ++x)
      if (PixelAt(image, x, y) != wxColour(49, 49, 51)) {
        if (first < 0 || x < first) first = x;
        last = std::max(last, x);
        if (top < 0) top = y;
      }
  ASSERT_GE(first, 0);
  // The middle of the ink must lie near 120 / 2 = 60; the tolerance leaves room for the glyphs'
  // side spacing.
  EXPECT_NEAR((first + last) / 2.0, 60, 3);
  EXPECT_GT(top, 0);

  // The best size of a label without a given size: its text, one pixel taller.
  auto* sized = new ywStaticText(frame.get(), "I\nIIIIIIIIIIII");
  wxClientDC dc(sized);
  // The expected size holds only if the text is measured in the label's own font.
  dc.SetFont(sized->GetFont());
  wxCoord w = 0, h = 0;
  dc.GetMultiLineTextExtent(sized->GetLabel(), &w, &h);
  EXPECT_EQ(sized->GetBestSize(), wxSize(w, h + 1));
}

}  // namespace
}  // namespace yoreva::ui
