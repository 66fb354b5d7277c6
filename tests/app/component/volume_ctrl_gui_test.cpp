/*
 * Drives the volume and pan knobs with hand-made mouse and text events and compares the value the
 * knob shows, the volume stored in the bound item and the commands that reached the recorder. The
 * fixture offers the loop track of a new model as the item to bind, while one test binds a block
 * through a selection instead. The model is read and written under an item lock. Two tests go on
 * to the drawing and look for the accent colour in a Cairo image.
 */
#include "app/component/VolumeCtrl.h"

#include "tests/app/component/CommandRecorder.h"
#include "tests/app/component/StageFixtures.h"
#include "core/model/Block.h"
#include "core/model/Model.h"

#include "support/WxTestApp.h"

#include <gtest/gtest.h>
#include <wx/panel.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

namespace yoreva::app {
namespace {

using yoreva::testing::Pump;
using yoreva::testing::SendMouse;
using yoreva::testing::TestFrame;

using Recorder = yoreva::app::testing::CommandRecorder;

class KnobTest : public ::testing::Test {
 protected:
  // Every test starts from volume 100 and pan 50, the numbers from which the drags below are
  // counted.
  KnobTest() {
    recorder->SetSize(200, 200);
    SetVolume(100, 50);
    Pump();
  }
  // Writes to the item directly, past the knob, so no command is recorded. The stored value is
  // read, changed and put back under one lock, which keeps its other fields, and the gain is
  // updated after both numbers are in place.
  void SetVolume(int volume, int pan) {
    core::ItemLock lock(*item);
    core::AudioVolume v = item->volume(lock);
    v.volume = volume;
    v.pan = pan;
    v.update_gain();
    item->set_volume(lock, v);
  }
  // Returns a copy made under the lock, so callers can look at its fields once the lock is gone.
  core::AudioVolume Volume() {
    core::ItemLock lock(*item);
    return item->volume(lock);
  }
  // A drag from y 40 through the given heights above it, released at the last.
  void Drag(wxWindow* knob, std::vector<int> ups, bool release = true) {
    // Window y grows downwards, so a height of 30 is y 10 and one of 45 is y -5, above the window.
    // The list must not be empty if the button is released, because the release point is its last
    // entry.
    SendMouse(knob, wxEVT_LEFT_DOWN, wxPoint(30, 40));
    for (int up : ups) SendMouse(knob, wxEVT_MOTION, wxPoint(30, 40 - up));
    if (release) SendMouse(knob, wxEVT_LEFT_UP, wxPoint(30, 40 - ups.back()));
    Pump();
  }
  void Type(ui::KnobCtrl* knob, const wxString& text) {
    // The double click comes first because it opens the entry that the next lines fill.
    // ChangeValue sends no text event, so the knob learns of the new text from the Enter event
    // alone.
    SendMouse(knob, wxEVT_LEFT_DCLICK, wxPoint(30, 30));
    knob->entry()->ChangeValue(text);
    wxCommandEvent enter(wxEVT_TEXT_ENTER, knob->entry()->GetId());
    enter.SetEventObject(knob->entry());
    knob->entry()->GetEventHandler()->ProcessEvent(enter);
    Pump();
  }

  // The knob drawn at 67 x 67: pixel(x, y) as 0xRRGGBB.
  std::function<std::uint32_t(int, int)> Picture(AudioVolumeKnob* knob) {
    // `picture` must have been given its size before this call. The returned function keeps just a
    // pointer into its surface, so it shows whatever was drawn last and must not outlive a resize.
    knob->Draw(picture.context(), wxSize(67, 67));
    // Cairo may hold back drawing until a flush, so the pixel memory is read only after it.
    cairo_surface_flush(picture.surface());
    const unsigned char* data = cairo_image_surface_get_data(picture.surface());
    const int stride = cairo_image_surface_get_stride(picture.surface());
    return [data, stride](int x, int y) { return *reinterpret_cast<const std::uint32_t*>(data + y * stride + x * 4) & 0xFFFFFFu; };
  }

  TestFrame frame;
  ui::CairoRenderer picture;
  // The frame is its parent window and deletes it, hence the plain pointer. `frame` must be
  // declared above, since members are initialised in that order.
  Recorder* recorder = new Recorder(frame.get());
  std::shared_ptr<core::Model> model = core::Model::create(nullptr);
  // Taken from `model`, which therefore has to stay declared before it.
  std::shared_ptr<core::AudioVolumeItem> item = model->loop_track;
};

TEST_F(KnobTest, AWholeDragIsOneCommandAndAReturnToTheStartRecordsNothing) {
  auto* knob = new VolumeCtrl(recorder, wxSize(67, 67));
  knob->SetItem(item, nullptr);
  Pump();
  // 30 px up from 100 reaches the top, and further motion stays there.
  Drag(knob, {10, 30, 45});
  EXPECT_EQ(knob->GetValue(), 130);
  EXPECT_EQ(Volume().volume, 130);
  ASSERT_EQ(recorder->commands.size(), 1u);
  // Undo must lead back to 100, the value before the press, and not to 110 from the first motion.
  recorder->commands[0]->Undo();
  Pump();
  EXPECT_EQ(Volume().volume, 100);
  EXPECT_EQ(knob->GetValue(), 100);

  // 80 to 90 and back: the sound followed, nothing is recorded.
  SetVolume(80, 50);
  Pump();
  // The last height, 0, is the press point again, so the value ends where it began and the count
  // stays at the 1 of the first drag.
  Drag(knob, {5, 10, 0});
  EXPECT_EQ(Volume().volume, 80);
  EXPECT_EQ(knob->GetValue(), 80);
  EXPECT_EQ(recorder->commands.size(), 1u);
}

TEST_F(KnobTest, ALostCaptureRestoresTheOldValueAndRecordsNothing) {
  auto* knob = new PanCtrl(recorder, wxSize(67, 67));
  knob->SetItem(item, nullptr);
  Pump();
  Drag(knob, {20}, false);
  EXPECT_EQ(Volume().pan, 70) << "the sound follows the drag";
  // No button release follows this event, so its handler alone has to put back 50 and end the
  // edit.
  wxMouseCaptureLostEvent lost(knob->GetId());
  lost.SetEventObject(knob);
  knob->GetEventHandler()->ProcessEvent(lost);
  Pump();
  EXPECT_EQ(Volume().pan, 50);
  EXPECT_EQ(knob->GetValue(), 50);
  EXPECT_FALSE(knob->editing());
  EXPECT_TRUE(recorder->commands.empty());
}

TEST_F(KnobTest, ATypedValueIsOneCommandClampedAndTextIsIgnored) {
  auto* knob = new VolumeCtrl(recorder, wxSize(67, 67));
  knob->SetItem(item, nullptr);
  Pump();
  // The cases share one knob and one recorder, so their order matters and the counts are running
  // totals. "250" is clamped to 130 and adds the second command, "abc" changes nothing, and "130"
  // equals the stored value and adds none.
  const struct {
    const char* typed;
    int stored;
    std::size_t commands;
  } cases[] = {{"75", 75, 1}, {"250", 130, 2}, {"abc", 130, 2}, {"130", 130, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    Type(knob, c.typed);
    EXPECT_EQ(Volume().volume, c.stored);
    EXPECT_EQ(knob->GetValue(), c.stored);
    EXPECT_EQ(recorder->commands.size(), c.commands);
  }
}

TEST_F(KnobTest, AnUnboundKnobIsDisabledAndShowsOnlyItsDisc) {
  auto* knob = new VolumeCtrl(recorder, wxSize(67, 67));
  // Bound first and then released, so that the test covers the way back from a bound knob.
  knob->SetItem(item, nullptr);
  knob->SetItem(nullptr, nullptr);
  EXPECT_FALSE(knob->IsEnabled());
  ui::CairoRenderer buffer;
  buffer.Resize(67, 67, 1.0);
  knob->Draw(buffer.context(), wxSize(67, 67));
  cairo_surface_flush(buffer.surface());
  const unsigned char* data = cairo_image_surface_get_data(buffer.surface());
  const int stride = cairo_image_surface_get_stride(buffer.surface());
  auto pixel = [&](int x, int y) { return *reinterpret_cast<const std::uint32_t*>(data + y * stride + x * 4) & 0xFFFFFFu; };
  // The first two points are on the disc, at its centre and 23 px below; (1, 1) is about 45 px
  // from the centre, outside it.
  EXPECT_EQ(pixel(33, 33), 0x19191Au);
  EXPECT_EQ(pixel(33, 56), 0x19191Au);
  EXPECT_EQ(pixel(1, 1), 0x48484Au);
  int accent = 0;
  for (int y = 0; y < 67; ++y)
    for (int x = 0; x < 67; ++x) accent += pixel(x, y) == 0x27B3EEu;
  EXPECT_EQ(accent, 0);
  // Bound, the accent arc and the value appear.
  knob->SetItem(item, nullptr);
  knob->Draw(buffer.context(), wxSize(67, 67));
  cairo_surface_flush(buffer.surface());
  for (int y = 0; y < 67; ++y)
    for (int x = 0; x < 67; ++x) accent += pixel(x, y) == 0x27B3EEu;
  EXPECT_GT(accent, 0);
}

TEST_F(KnobTest, ABlockCellsKnobEditsItsBlockAndRecordsOneCommandInTheScene) {
  testing::StageSong song;
  const auto block = song.AddBlock({0, 0, 100, 200}, 2);
  {
    core::ItemLock lock(*block);
    core::AudioVolume v = block->volume(lock);
    v.volume = 60;
    v.update_gain();
    block->set_volume(lock, v);
  }
  auto* knob = new VolumeCtrl(recorder, wxSize(67, 67));
  // The selection holds a cell, not the block, yet the knob must show and change the block's own
  // volume.
  knob->SetSelection(core::ItemSelection(testing::StageSong::Cells(block)[1]), song.scene);
  Pump();
  EXPECT_TRUE(knob->IsEnabled());
  EXPECT_EQ(knob->GetValue(), 60);
  Drag(knob, {4, 10});
  // Takes the lock anew for each reading, so none is held while Undo and Pump run.
  const auto volume_of_block = [&] {
    core::ItemLock lock(*block);
    return block->volume(lock).volume;
  };
  EXPECT_EQ(volume_of_block(), 70);
  ASSERT_EQ(recorder->commands.size(), 1u);
  // The scene passed to SetSelection has to turn up in the context of the recorded command.
  EXPECT_EQ(recorder->commands[0]->GetContext().scene, song.scene);
  recorder->commands[0]->Undo();
  Pump();
  EXPECT_EQ(volume_of_block(), 60);
  EXPECT_EQ(knob->GetValue(), 60);
  // A selection whose last item has no volume unbinds the knob.
  knob->SetSelection(core::ItemSelection(), song.scene);
  EXPECT_FALSE(knob->IsEnabled());
}

TEST_F(KnobTest, ThePanArcRunsFromTheTopTowardsTheValue) {
  auto* knob = new PanCtrl(recorder, wxSize(67, 67));
  knob->SetItem(item, nullptr);
  picture.Resize(67, 67, 1.0);
  // Accent pixels of the ring (radius 27 to 33 about the centre) in each quarter, left of and
  // right of the top mark's column, above and below the centre.
  const struct {
    // Pan 50 draws no arc. 75 stays within the upper right quarter, 100 runs on into the lower
    // right one, and 25 and 0 mirror them on the left.
    int pan;
    int upper_left, upper_right, lower_left, lower_right;  // 1: some accent there, 0: none
  } cases[] = {{50, 0, 0, 0, 0}, {75, 0, 1, 0, 0}, {100, 0, 1, 0, 1}, {25, 1, 0, 0, 0}, {0, 1, 0, 1, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pan);
    SetVolume(100, c.pan);
    Pump();
    ASSERT_EQ(knob->GetValue(), c.pan);
    const auto pixel = Picture(knob);
    int quarters[2][2] = {};
    for (int y = 0; y < 67; ++y)
      for (int x = 0; x < 67; ++x) {
        // Adding 0.5 measures from the middle of the pixel.
        const double r = std::hypot(x + 0.5 - 33, y + 0.5 - 33);
        // Radii 28 to 32 leave out the blended edges of the ring, and the 5 px wide strips along
        // both axes are skipped so that an arc ending there does not count for the next quarter.
        if (std::abs(x - 33) <= 2 || std::abs(y - 33) <= 2 || r < 28 || r > 32 || pixel(x, y) != 0x27B3EEu) continue;
        // The comparisons act as indices, row first: pixel (50, 10) is above and right of the
        // centre and counts in quarters[0][1].
        ++quarters[y > 33][x > 33];
      }
    EXPECT_EQ(quarters[0][0] > 0, c.upper_left == 1);
    EXPECT_EQ(quarters[0][1] > 0, c.upper_right == 1);
    EXPECT_EQ(quarters[1][0] > 0, c.lower_left == 1);
    EXPECT_EQ(quarters[1][1] > 0, c.lower_right == 1);
  }
}

}  // namespace
}  // namespace yoreva::app
