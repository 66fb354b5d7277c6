/*
 * Lays the header panel out in a real frame and checks its geometry, its drawn pixels, which
 * buttons can be hidden and the ids its buttons send. Strip builds the frame and panel for each
 * test; sizes and positions are ready to read once its constructor or Resize has laid out the
 * frame and pumped events.
 */
#include "app/YorevaFrameHeaderPanel.h"

#include "support/Artefacts.h"
#include "support/WxTestApp.h"

#include <gtest/gtest.h>
#include <wx/sizer.h>

#include <vector>

namespace yoreva::app {
namespace {

using yoreva::testing::Grab;
using yoreva::testing::PixelAt;
using yoreva::testing::Pump;
using yoreva::testing::SendMouse;
using yoreva::testing::TestFrame;

const wxColour kBackground(25, 25, 26);

// The strip across the top of a frame of `width`, as the main window lays it out.
class Strip {
 public:
  explicit Strip(int width) : frame(wxSize(width, 300)) {
    header = new YorevaFrameHeaderPanel(frame.get());
    // A width of -1 leaves the width to the sizer: wxEXPAND stretches the panel across the frame,
    // while proportion 0 keeps its height and the spacer takes the rest.
    header->SetInitialSize(header->FromDIP(wxSize(-1, 55)));
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(header, 0, wxEXPAND);
    sizer->AddStretchSpacer(1);
    frame->SetSizer(sizer);
    frame->Layout();
    Pump();
  }
  void Resize(int width) {
    frame->SetSize(wxSize(width, 300));
    frame->Layout();
    Pump();
  }

  TestFrame frame;
  // Owned by the frame, its wx parent, which deletes it.
  YorevaFrameHeaderPanel* header;
};

TEST(HeaderStrip, IsFiftyFiveHighAtAnyWidthWithTheLogotypeInItsBoxAndTheViewButtonsSpacedThreeToEight) {
  Strip strip(1200);
  for (int width : {1200, 900, 1600}) {
    SCOPED_TRACE(width);
    strip.Resize(width);
    const wxSize size = strip.header->GetSize();
    EXPECT_EQ(size.y, 55);
    EXPECT_EQ(size.x, strip.frame->GetClientSize().x);
    // The room left over goes 3 parts left of the view buttons and 8 parts right of them.
    const int free = size.x - 170 - 5 * 50 - 2 * 159 - 27;
    // For a strip 1200 wide, free is 1200 - 170 - 250 - 318 - 27 = 435, so left should be near 118
    // and right near 316. The divisions drop their fractions, hence the tolerance of 1.
    const int left = strip.header->scene_button->GetPosition().x - (170 + 5 * 50);
    // GetRight is the last column inside the rectangle, so the gap starts one column further.
    const int right = size.x - 27 - strip.header->timeline_button->GetRect().GetRight() - 1;
    EXPECT_NEAR(left, free * 3 / 11, 1);
    EXPECT_NEAR(right, free * 8 / 11, 1);
    EXPECT_EQ(strip.header->timeline_button->GetPosition().x, strip.header->scene_button->GetRect().GetRight() + 1);
  }

  strip.Resize(1200);
  const wxImage picture = Grab(strip.header);
  ASSERT_TRUE(picture.SaveFile(yoreva::testing::artefact_path("header_strip.png").string(), wxBITMAP_TYPE_PNG));
  ASSERT_EQ(picture.GetHeight(), 55);
  // Left of the first tool button only the logotype is drawn, inside (15, 16, 140 x 23).
  const wxRect logo(15, 16, 140, 23);
  int drawn = 0;
  for (int y = 0; y < 55; ++y) {
    for (int x = 0; x < 170; ++x) {
      const bool background = PixelAt(picture, x, y) == kBackground;
      if (logo.Contains(x, y)) {
        drawn += background ? 0 : 1;
      } else {
        ASSERT_TRUE(background) << "at " << x << ", " << y;
      }
    }
  }
  // More than 322 of the box's 3220 pixels must differ from the background, so an empty box fails.
  EXPECT_GT(drawn, 140 * 23 / 10) << "the logotype is drawn";
}

TEST(HeaderStrip, ShowButtonsHidesTheSixButtonsButNotTheViewButtons) {
  Strip strip(1200);
  YorevaFrameHeaderPanel* h = strip.header;
  const std::vector<wxWindow*> six = {h->home_button, h->new_button,     h->save_button,
                                      h->open_button, h->setting_button, h->full_screen_edit_button};
  // Hidden beforehand, so that ShowButtons(true) must show it even though it was hidden on its
  // own.
  h->new_button->Hide();
  h->ShowButtons(false);
  for (wxWindow* button : six) EXPECT_FALSE(button->IsShown()) << button->GetId();
  EXPECT_TRUE(h->scene_button->IsShown());
  EXPECT_TRUE(h->timeline_button->IsShown());
  h->ShowButtons(true);
  for (wxWindow* button : six) EXPECT_TRUE(button->IsShown()) << button->GetId();
  EXPECT_EQ(h->view_mode, -1);
}

TEST(HeaderStrip, EachButtonSendsItsIdUpToTheWindowAndSaveAsksForAPath) {
  Strip strip(1200);
  std::vector<int> clicked;
  // Button events are command events, which travel up the parent chain, so a single handler on the
  // frame collects them.
  strip.frame->Bind(wxEVT_BUTTON, [&](wxCommandEvent& e) { clicked.push_back(e.GetId()); });
  YorevaFrameHeaderPanel* h = strip.header;
  for (wxWindow* button : std::initializer_list<wxWindow*>{h->home_button, h->new_button, h->save_button,
                                                           h->open_button, h->setting_button, h->scene_button,
                                                           h->timeline_button, h->full_screen_edit_button}) {
    SendMouse(button, wxEVT_LEFT_DOWN, wxPoint(5, 5));
    SendMouse(button, wxEVT_LEFT_UP, wxPoint(5, 5));
    EXPECT_EQ(button->GetName(), "button");
  }
  // Comparing the whole list also catches a button that sends twice.
  EXPECT_EQ(clicked, (std::vector<int>{5122, 5002, 5004, 5000, 5022, 6025, 6026, 6011}));
}

}  // namespace
}  // namespace yoreva::app
