#include "app/component/Indicators.h"

#include "app/component/IndicatorFakes.h"

#include "support/WxTestApp.h"

#include <gtest/gtest.h>

#include <vector>

namespace yoreva::app {
namespace {

using testing::Grab;
using testing::PixelAt;
using testing::TestFrame;

const wxColour kAccent(39, 179, 238);
const wxColour kTrack(67, 67, 67);

TEST(AudioIndicatorPanel, AFullPeakFillsTheBarAndSilenceHalvesItEveryTick) {
  TestFrame frame;
  auto* panel = new AudioIndicatorPanel(frame.get());
  EXPECT_EQ(panel->GetSize(), panel->FromDIP(wxSize(23, 15)));
  panel->SetSize(100, 15);
  testing::FakeAudioStream stream;
  AudioIndicator indicator;
  indicator.SetStream(&stream);

  stream.input(1.0f);
  panel->Tick(indicator);
  EXPECT_FLOAT_EQ(panel->GetLevel(0), 1.0f);
  EXPECT_FLOAT_EQ(panel->GetLevel(1), 0.0f);
  wxImage shown = Grab(panel);
  EXPECT_EQ(PixelAt(shown, 0, 3), kAccent);   // input bar, full
  EXPECT_EQ(PixelAt(shown, 99, 3), kAccent);
  EXPECT_EQ(PixelAt(shown, 0, 11), kTrack);   // output bar, empty
  EXPECT_EQ(PixelAt(shown, 99, 11), kTrack);
  EXPECT_EQ(PixelAt(shown, 50, 7), wxColour(25, 25, 26));  // the gap

  for (const float expected : {0.5f, 0.25f, 0.125f}) {
    panel->Tick(indicator);
    EXPECT_FLOAT_EQ(panel->GetLevel(0), expected);
  }
  shown = Grab(panel);
  EXPECT_EQ(PixelAt(shown, 11, 3), kAccent);  // 12 of 100 columns
  EXPECT_EQ(PixelAt(shown, 12, 3), kTrack);

  // Louder than full: drawn clipped at the edge.
  stream.output(2.0f);
  panel->Tick(indicator);
  EXPECT_GT(panel->GetLevel(1), 1.0f);
  EXPECT_EQ(PixelAt(Grab(panel), 99, 11), kAccent);

  // Without a stream the bars shrink to nothing.
  indicator.SetStream(nullptr);
  stream.input(1.0f);
  for (int i = 0; i < 12; ++i) panel->Tick(indicator);
  EXPECT_EQ(PixelAt(Grab(panel), 0, 3), kTrack);
}

TEST(MidiIndicatorPanel, FourNotesInATickLightTheLampOnceAndItFadesOverThreeTicks) {
  TestFrame frame;
  auto* panel = new MidiIndicatorPanel(frame.get());
  testing::FakeMidiStream stream;
  MidiIndicator indicator;
  indicator.SetStream(&stream);
  const wxImage dark = Grab(panel);
  for (int i = 0; i < 4; ++i) stream.received({0x90, static_cast<unsigned char>(60 + i), 100});
  stream.received({0xC0, 1});  // a program change lights nothing
  std::vector<int> notes;
  std::vector<int> others;
  std::vector<wxColour> centres;
  for (int tick = 0; tick < 5; ++tick) {
    panel->Tick(indicator);
    notes.push_back(panel->GetCounter(MidiIndicator::kNoteIn));
    for (int lamp = 1; lamp < MidiIndicator::kLampCount; ++lamp) others.push_back(panel->GetCounter(lamp));
    // A pixel wholly inside the ring of the note lamp (top left), right of its centre.
    centres.push_back(PixelAt(Grab(panel), 5, 3));
  }
  EXPECT_EQ(notes, (std::vector<int>{3, 2, 1, 0, 0}));
  EXPECT_EQ(others, std::vector<int>(others.size(), 0));
  // Full accent at 3, fading, then the dark lamp of the start.
  EXPECT_EQ(centres[0], kAccent);
  EXPECT_LT(centres[1].Blue(), centres[0].Blue());
  EXPECT_LT(centres[2].Blue(), centres[1].Blue());
  EXPECT_EQ(centres[3], PixelAt(dark, 5, 3));
  EXPECT_EQ(centres[3], kTrack);
}

}  // namespace
}  // namespace yoreva::app
