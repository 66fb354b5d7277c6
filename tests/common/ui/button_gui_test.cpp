#include "common/ui/ywButton.h"

#include "support/WxTestApp.h"

#include <gtest/gtest.h>
#include <wx/uiaction.h>

namespace yoreva::ui {
namespace {

using yoreva::testing::Grab;
using yoreva::testing::PixelAt;
using yoreva::testing::Pump;
using yoreva::testing::PumpUntil;
using yoreva::testing::TestFrame;

// A frame with one button at (20, 20), 100 x 40, counting the clicks that reach the frame.
class ButtonTest : public ::testing::Test {
 protected:
  ButtonTest() {
    // The pointer where an earlier test left it could lie over the button and light it.
    const wxSize display = wxGetDisplaySize();
    wxUIActionSimulator().MouseMove(display.x - 1, display.y - 1);
    frame->SetBackgroundColour(wxColour(10, 20, 30));
    button = new ywButton(frame.get(), 1234, wxSize(100, 40), ResIcon(), "");
    button->SetPosition(wxPoint(20, 20));
    frame->Bind(wxEVT_BUTTON, [this](wxCommandEvent& e) {
      ++clicks;
      lastId = e.GetId();
    });
    Pump();
  }

  void mouse(wxEventType type) { yoreva::testing::SendMouse(button, type, wxPoint(5, 5)); }

  TestFrame frame;
  ywButton* button = nullptr;
  int clicks = 0;
  int lastId = 0;
};

TEST_F(ButtonTest, PressAndReleaseInsideSendsOneClick) {
  mouse(wxEVT_ENTER_WINDOW);
  mouse(wxEVT_LEFT_DOWN);
  EXPECT_TRUE(button->IsPressed());
  EXPECT_EQ(clicks, 0);
  mouse(wxEVT_LEFT_UP);
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(lastId, 1234);
  mouse(wxEVT_LEFT_UP);  // a release without a press sends nothing
  EXPECT_EQ(clicks, 1);

  // Pressed, led away and released outside: nothing; leaving clears the press for good.
  mouse(wxEVT_LEFT_DOWN);
  mouse(wxEVT_LEAVE_WINDOW);
  EXPECT_FALSE(button->IsPressed());
  EXPECT_FALSE(button->IsHover());
  mouse(wxEVT_ENTER_WINDOW);
  mouse(wxEVT_LEFT_UP);
  EXPECT_EQ(clicks, 1);

  // A double click gives two clicks.
  mouse(wxEVT_LEFT_DOWN);
  mouse(wxEVT_LEFT_UP);
  mouse(wxEVT_LEFT_DCLICK);
  mouse(wxEVT_LEFT_UP);
  EXPECT_EQ(clicks, 3);
}

TEST_F(ButtonTest, ClickOnPressSendsOnThePress) {
  button->SetClickOnPress(true);
  mouse(wxEVT_LEFT_DOWN);
  EXPECT_EQ(clicks, 1);
  mouse(wxEVT_LEAVE_WINDOW);
  mouse(wxEVT_LEFT_UP);
  EXPECT_EQ(clicks, 1);
  mouse(wxEVT_LEFT_DCLICK);
  EXPECT_EQ(clicks, 2);
  mouse(wxEVT_LEFT_UP);
  EXPECT_EQ(clicks, 2);
}

class RealPointerButtonTest : public ButtonTest {
 protected:
  yoreva::testing::ParkPointer park;
};

TEST_F(RealPointerButtonTest, ClickUnderTheDisplay) {
  wxUIActionSimulator sim;
  const wxPoint centre = button->ClientToScreen(wxPoint(50, 20));
  sim.MouseMove(centre);
  Pump(100);
  sim.MouseDown();
  Pump(50);
  sim.MouseUp();
  ASSERT_TRUE(PumpUntil([this] { return clicks > 0; }));
  Pump(100);
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(lastId, 1234);
  // Away from the button, a press and release there sends nothing more.
  sim.MouseMove(button->ClientToScreen(wxPoint(200, 200)));
  Pump(50);
  sim.MouseClick();
  Pump(100);
  EXPECT_EQ(clicks, 1);
}

TEST_F(ButtonTest, FacesFollowTheStates) {
  button->SetNormalColour(wxColour(200, 0, 0));
  button->SetSelectedColour(wxColour(0, 0, 200));
  EXPECT_EQ(button->GetHoverColour(), wxColour(10, 20, 30));  // the window's background, not normal
  EXPECT_EQ(button->GetSelectedHoverColour(), wxColour(0, 0, 200));
  EXPECT_EQ(PixelAt(Grab(button), 50, 20), wxColour(200, 0, 0));

  // An update-UI handler that checks the button selects it; unchecking returns it to normal.
  int checked = 1, enabled = 1;
  frame->Bind(
      wxEVT_UPDATE_UI,
      [&](wxUpdateUIEvent& e) {
        e.Check(checked != 0);
        e.Enable(enabled != 0);
      },
      button->GetId());
  button->UpdateWindowUI();
  EXPECT_TRUE(button->IsSelected());
  EXPECT_EQ(PixelAt(Grab(button), 50, 20), wxColour(0, 0, 200));
  checked = 0;
  button->UpdateWindowUI();
  EXPECT_FALSE(button->IsSelected());
  EXPECT_EQ(PixelAt(Grab(button), 50, 20), wxColour(200, 0, 0));

  enabled = 0;
  button->UpdateWindowUI();
  EXPECT_FALSE(button->IsThisEnabled());
  // Washed towards the background: (30 * 179 + 200 * 76) / 255 and so on.
  EXPECT_EQ(PixelAt(Grab(button), 50, 20),
            wxColour((10 * 179 + 200 * 76) / 255, (20 * 179 + 0 * 76) / 255, (30 * 179 + 0 * 76) / 255));
}

TEST_F(ButtonTest, EnabledInsideADisabledParentKeepsItsNormalLook) {
  auto* panel = new wxWindow(frame.get(), wxID_ANY, wxPoint(150, 20), wxSize(100, 40));
  panel->SetBackgroundColour(wxColour(0, 0, 0));
  auto* inner = new ywButton(panel, wxID_ANY, wxSize(100, 40), ResIcon(), "");
  inner->SetNormalColour(wxColour(0, 200, 0));
  panel->Disable();
  Pump();
  EXPECT_EQ(PixelAt(Grab(inner), 50, 20), wxColour(0, 200, 0));
}

TEST_F(ButtonTest, PicturesAndIconDrawOverTheFace) {
  button->SetNormalColour(wxColour(0, 0, 0));
  // A 10 x 10 white square at the origin as the normal picture, a 16 x 16 green icon.
  button->SetNormalPicture(ResIcon(10, 10, [](cairo_t* cr) {
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_rectangle(cr, 0, 0, 10, 10);
    cairo_fill(cr);
  }));
  button->SetIcon(ResIcon(16, 16, [](cairo_t* cr) {
    cairo_set_source_rgb(cr, 0, 1, 0);
    cairo_rectangle(cr, 0, 0, 16, 16);
    cairo_fill(cr);
  }));
  const wxImage image = Grab(button);
  EXPECT_EQ(PixelAt(image, 5, 5), wxColour(255, 255, 255));
  // Centred: icon at ((100 - 16) / 2, (40 - 16) / 2) = (42, 12).
  EXPECT_EQ(PixelAt(image, 41, 20), wxColour(0, 0, 0));
  EXPECT_EQ(PixelAt(image, 42, 12), wxColour(0, 255, 0));
  EXPECT_EQ(PixelAt(image, 57, 27), wxColour(0, 255, 0));
  EXPECT_EQ(PixelAt(image, 58, 20), wxColour(0, 0, 0));
}

// A button whose label is measured as 40 x 10 DIP.
class FixedLabelButton : public ywButton {
 public:
  using ywButton::ywButton;
  wxPoint icon, label;
  void Layout(bool centred) {
    alignment_ = centred ? wxALIGN_CENTER_HORIZONTAL : 0;
    wxBitmap bitmap(100, 30);
    wxMemoryDC dc(bitmap);
    // Pick a font size whose extent of "W" repeated is 40 px wide is not portable: measure instead.
    SetLabel("label");
    const wxSize extent = dc.GetTextExtent("label");
    SetSpacing(4);
    SetIcon(ResIcon(16, 16, [](cairo_t*) {}));
    CalcLayout(dc, icon, label);
    textWidth = extent.x;
  }
  int textWidth = 0;
};

TEST_F(ButtonTest, LayoutPlacesIconGapAndLabel) {
  auto* b = new FixedLabelButton(frame.get(), wxID_ANY, wxSize(100, 30), ResIcon(), "");
  b->Layout(true);
  const int x0 = (100 - 16 - b->textWidth - 4) / 2;
  EXPECT_EQ(b->icon, wxPoint(x0, 7));
  EXPECT_EQ(b->label.x, x0 + 16 + 4);
  b->Layout(false);
  EXPECT_EQ(b->icon, wxPoint(0, 7));
  EXPECT_EQ(b->label.x, 20);
}

TEST_F(ButtonTest, BestSize) {
  auto* empty = new ywButton(frame.get(), wxID_ANY, wxDefaultSize, ResIcon(), "");
  EXPECT_EQ(empty->GetBestSize(), empty->FromDIP(wxSize(20, 20)));
  auto* labelled = new ywButton(frame.get(), wxID_ANY, wxDefaultSize, ResIcon(), "A much longer label");
  EXPECT_GT(labelled->GetBestSize().x, 20);
  EXPECT_FALSE(button->AcceptsFocus());
  EXPECT_FALSE(button->AcceptsFocusFromKeyboard());
  EXPECT_EQ(button->GetBackgroundStyle(), wxBG_STYLE_PAINT);
  EXPECT_EQ(button->GetBackgroundColour(), wxColour(10, 20, 30));  // the parent's
  EXPECT_EQ(button->alignment(), static_cast<int>(wxALIGN_CENTER));
  EXPECT_FALSE(button->HasFlag(wxALIGN_CENTER_HORIZONTAL));
}

}  // namespace
}  // namespace yoreva::ui
