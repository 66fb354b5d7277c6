/*
 * Checks the time format and the summary line of the timeline edit panel, together with the
 * controls it binds to the selected cue. A selection given to the panel updates both at once,
 * while a change made to a cue by a command arrives later through the event loop.
 */
#include "app/creator/TimelineEditPanel.h"

#include "app/TimelineFixture.h"
#include "app/component/KeyEventCtrl.h"
#include "app/component/MidiEventCtrl.h"
#include "app/component/NumRepeatCtrl.h"
#include "app/creator/TimelineCommands.h"
#include "common/ui/ywStaticText.h"

#include "support/WxTestApp.h"

#include <gtest/gtest.h>

namespace yoreva::app {
namespace {

using yoreva::testing::Pump;
using yoreva::testing::PumpUntil;
using yoreva::testing::TestFrame;

// The argument is in nanoseconds. 61.5 s has to read 1:01.49, which rounding to hundredths would
// not give; 754.25 s reads 12:34.25, since 12 * 60 + 34 = 754.
TEST(FormatTimelineTimeTest, SingleSecondsAreCutNotRounded) {
  EXPECT_EQ(FormatTimelineTime(0), L"0:00.00");
  EXPECT_EQ(FormatTimelineTime(8'000'000'000), L"0:08.00");
  EXPECT_EQ(FormatTimelineTime(61'500'000'000), L"1:01.49");
  EXPECT_EQ(FormatTimelineTime(754'250'000'000), L"12:34.25");
}

// Two cues of a 4-bar, 4-beat scene at 120 bpm (8 s each).
class TimelineEditPanelTest : public ::testing::Test {
 protected:
  TimelineEditPanelTest() : frame(wxSize(900, 200)) {
    const auto scene = song.AddScene(L"A");
    cues = {song.MakeCue(scene), song.MakeCue(scene)};
    song.SetCues(cues);
    // The frame is the panel's parent and deletes it, so the fixture keeps a plain pointer.
    panel = new TimelineEditPanel(frame.get());
    panel->SetSize(wxSize(900, 160));
    panel->SetTimeline(song.MakeSession());
    Pump();
  }

  wxString Range() const { return panel->range_text->GetLabel(); }

  yoreva::testing::TimelineFixture song;
  TestFrame frame;
  std::vector<std::shared_ptr<core::Timeline::Q>> cues;
  TimelineEditPanel* panel = nullptr;
};

TEST_F(TimelineEditPanelTest, OneSelectedCueShowsItsRangeAndBindsTheControls) {
  panel->SetSelection(TimelineSelection::FromQ(cues[0]));
  // The end is the bar after the last one: four bars from bar 1 end at 5. With three repeats, 12
  // bars end at 13 after 3 * 8 = 24 s.
  EXPECT_EQ(Range(), "Start  1(0:00.00) End  5(0:08.00) Length  4(0:08.00)");
  EXPECT_TRUE(panel->repeat_ctrl->IsEnabled());
  EXPECT_EQ(panel->repeat_ctrl->cue, cues[0]);
  EXPECT_EQ(panel->key_ctrl->cue, cues[0]);
  EXPECT_EQ(panel->midi_ctrl->GetQ(), cues[0]);

  // A change of the repeat count moves the range; the summary follows on the GUI thread.
  auto command = CreateQRepeatCommand(cues[0], 3);
  ASSERT_TRUE(command && command->Execute());
  EXPECT_TRUE(PumpUntil([&] { return Range() == "Start  1(0:00.00) End 13(0:24.00) Length 12(0:24.00)"; }))
      << Range();
  EXPECT_EQ(panel->repeat_ctrl->text, L"3");
}

TEST_F(TimelineEditPanelTest, TwoSelectedCuesSpanTheRangeAndUnbindTheControls) {
  panel->SetSelection(TimelineSelection::FromItems(cues));
  EXPECT_EQ(Range(), "Start  1(0:00.00) End  9(0:16.00) Length  8(0:16.00)");
  // The controls edit a single cue, so a selection of two leaves them without one.
  EXPECT_FALSE(panel->repeat_ctrl->IsEnabled());
  EXPECT_EQ(panel->key_ctrl->cue, nullptr);
  EXPECT_EQ(panel->key_ctrl->text, "");
  EXPECT_EQ(panel->midi_ctrl->GetQ(), nullptr);
  panel->SetSelection(TimelineSelection());
  EXPECT_EQ(Range(), "");
}

}  // namespace
}  // namespace yoreva::app
