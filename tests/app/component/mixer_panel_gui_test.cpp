/*
 * Checks that the mixer panel ties its four knobs to the loop and master tracks of a model. Mouse
 * events sent to a knob must change that one value, and a change made in the model must reach the
 * knob once Pump has run the event loop. The fixture sets up the layouts before it builds the
 * panel. A null model must cut the link in both directions.
 */
#include "app/component/MixerPanel.h"

#include "app/Resources.h"
#include "app/component/VolumeCtrl.h"
#include "common/ui/ywStaticText.h"
#include "common/util/Utf.h"
#include "core/model/Model.h"

#include "support/WxTestApp.h"

#include <boost/filesystem.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace yoreva::app {
namespace {

using yoreva::testing::Pump;
using yoreva::testing::SendMouse;
using yoreva::testing::TestFrame;

// Reads under the item's lock and returns a copy, so callers can compare it after the lock is
// released.
core::AudioVolume VolumeOf(core::AudioVolumeItem& item) {
  core::ItemLock lock(item);
  return item.volume(lock);
}

void SetVolume(core::AudioVolumeItem& item, int volume, int pan) {
  core::ItemLock lock(item);
  // Edits a copy of the present value, so the fields not set here stay as they were, and
  // recomputes the gain before storing so that it fits the new numbers.
  core::AudioVolume v = item.volume(lock);
  v.volume = volume;
  v.pan = pan;
  v.update_gain();
  item.set_volume(lock, v);
}

// Turns a knob by `units` (upwards increases).
void Turn(wxWindow* knob, int units) {
  // Window y grows downwards, so 10 units up is a drag from y 40 to y 30.
  SendMouse(knob, wxEVT_LEFT_DOWN, wxPoint(30, 40));
  SendMouse(knob, wxEVT_MOTION, wxPoint(30, 40 - units));
  SendMouse(knob, wxEVT_LEFT_UP, wxPoint(30, 40 - units));
}

class MixerPanelTest : public ::testing::Test {
 protected:
  // With the test program at build/tests/run, the two parent_path steps lead to build, and the
  // layouts are taken from build/app.
  MixerPanelTest() {
    // The layouts of the program, from the folder of the built program.
    SetupResources(from_utf8(
        boost::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path().string() + "/app"));
    mixer = new MixerPanel(frame.get());
    frame->Layout();
    Pump();
  }

  TestFrame frame{wxSize(300, 500)};
  MixerPanel* mixer = nullptr;
  std::shared_ptr<core::Model> model = core::Model::create(nullptr);
};

TEST_F(MixerPanelTest, TwoGroupsOfTwoKnobsUnderTheirLabels) {
  std::vector<wxString> labels;
  // A std::function, because the lambda calls itself by name. It visits a window before its
  // children, so the labels come out in tree order.
  std::function<void(wxWindow*)> collect = [&](wxWindow* w) {
    if (auto* text = dynamic_cast<ui::ywStaticText*>(w)) labels.push_back(text->GetLabel());
    for (wxWindow* child : w->GetChildren()) collect(child);
  };
  collect(mixer);
  EXPECT_EQ(labels, (std::vector<wxString>{"Loop", "Volume", "Pan", "Master", "Volume", "Pan"}));
  ASSERT_TRUE(mixer->loopVolumeKnob && mixer->loopPanKnob && mixer->masterVolumeKnob && mixer->masterPanKnob);
  EXPECT_EQ(mixer->loopVolumeKnob->GetSize(), wxSize(67, 67));
  EXPECT_EQ(mixer->loopVolumeKnob->GetMaximum(), 130);
  EXPECT_EQ(mixer->loopPanKnob->GetMaximum(), 100);
  EXPECT_FALSE(mixer->loopVolumeKnob->IsEnabled());  // nothing bound yet
}

TEST_F(MixerPanelTest, EachKnobFollowsAndSetsItsOwnValue) {
  SetVolume(*model->loop_track, 80, 30);
  mixer->SetModel(model);
  EXPECT_EQ(mixer->loopVolumeKnob->GetValue(), 80);
  EXPECT_EQ(mixer->loopPanKnob->GetValue(), 30);
  EXPECT_EQ(mixer->masterVolumeKnob->GetValue(), 100);
  EXPECT_TRUE(mixer->masterPanKnob->IsEnabled());

  Turn(mixer->loopVolumeKnob, 10);
  EXPECT_EQ(VolumeOf(*model->loop_track).volume, 90);
  EXPECT_EQ(VolumeOf(*model->loop_track).pan, 30);
  Turn(mixer->masterPanKnob, -20);
  EXPECT_EQ(VolumeOf(*model->master_track).pan, 30);
  EXPECT_EQ(VolumeOf(*model->master_track).volume, 100);
  EXPECT_EQ(VolumeOf(*model->loop_track).volume, 90);

  // A change made elsewhere moves the knob.
  SetVolume(*model->master_track, 70, 60);
  Pump();
  EXPECT_EQ(mixer->masterVolumeKnob->GetValue(), 70);
  EXPECT_EQ(mixer->masterPanKnob->GetValue(), 60);
}

TEST_F(MixerPanelTest, AnEmptyModelUnbindsTheKnobs) {
  mixer->SetModel(model);
  mixer->SetModel(nullptr);
  EXPECT_FALSE(mixer->loopVolumeKnob->IsEnabled());
  EXPECT_EQ(mixer->masterPanKnob->item(), nullptr);
  // An unbound knob must not write: the track's volume stays at 100 although the drag asks for
  // 120.
  mixer->loopVolumeKnob->OnDragValue(120);
  EXPECT_EQ(VolumeOf(*model->loop_track).volume, 100);
  SetVolume(*model->loop_track, 40, 50);
  Pump();
  EXPECT_NE(mixer->loopVolumeKnob->GetValue(), 40);
}

}  // namespace
}  // namespace yoreva::app
