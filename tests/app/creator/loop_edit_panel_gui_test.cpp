/*
 * Drives a real loop panel in a test window and checks what reaches the loop's data, the engine's
 * tempo, the waveform view and the recorded commands. The fixture nests the panel in a command
 * recorder, so each undoable edit can be counted and undone. Most tests first bind the panel to a
 * session, since an unbound one shows zeros and records nothing. Changes reach the panel through
 * the event loop, so tests pump events before they look at it. Sound is mixed by hand, by calling
 * the sampler or the fake device's callback, which makes play positions exact.
 */
#include "app/creator/LoopEditPanel.h"

#include "app/creator/ICommand.h"
#include "common/ui/ywStaticText.h"
#include "app/creator/SourceData.h"
#include "app/component/VolumeCtrl.h"
#include "core/engine/Core.h"
#include "core/engine/SceneSession.h"
#include "core/media/SoundResource.h"
#include "core/model/Model.h"
#include "core/model/Scene.h"
#include "tests/app/component/CommandRecorder.h"
#include "tests/app/component/StageFixtures.h"
#include "tests/app/creator/PanelFixtures.h"
#include "tests/core/engine/SessionFakes.h"

#include "support/AtScopeEnd.h"
#include "support/WxTestApp.h"

#include <gtest/gtest.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace yoreva::app {
namespace {

using yoreva::testing::Pump;
using yoreva::testing::PumpUntil;
using yoreva::testing::TestFrame;

using Recorder = yoreva::app::testing::CommandRecorder;

class LoopEditPanelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The recorder is the panel's parent window, which is how it gets to see the panel's commands.
    // Both are plain pointers because wxWidgets parents own their children.
    recorder = new Recorder(frame.get());
    recorder->SetSize(1200, 150);
    panel = new LoopEditPanel(recorder);
    panel->SetSize(1200, 110);
    panel->sampler = sampler;
    Pump();
  }

  // Returns a copy made under the item lock, so the caller can compare it without holding the
  // lock.
  core::Loop::LoopData Data() {
    core::ItemLock lock(*song.scene->loop);
    return song.scene->loop->loop_data;
  }
  void SetData(const core::Loop::LoopData& data) {
    core::ItemLock lock(*song.scene->loop);
    song.scene->loop->set_loop_data(lock, data);
  }
  float Tempo() {
    core::Session::Lock lock(*session);
    return session->tempo();
  }
  // The data is set before the session is given to the panel, so the panel finds these values when
  // it binds. The default is 4 beats, 2 bars and 100 BPM.
  void Bind(const core::Loop::LoopData& data = {4, 2, 100.0f}) {
    SetData(data);
    panel->SetSession(session);
    Pump();
  }
  // Bound to a loop with a sound prepared for playing at 44100 Hz.
  void BindWithSound() {
    Bind();
    panel->SetSoundEntry(song.Entry(song.Wav("groove.wav")));
    {
      // The sound has to be in the loop before it can be prepared, so this follows SetSoundEntry.
      // The lock is released before events are pumped.
      core::ItemLock lock(*song.scene->loop);
      song.scene->loop->prepare_audio(lock, 44100);
    }
    Pump();
  }
  // Types `text` into the field and presses Enter.
  void Type(ui::ywTextCtrl* field, const wxString& text) {
    // ChangeValue sends no text event, unlike SetValue, so the Enter event below is what commits
    // the value. The editor stays open afterwards; a test that types again closes it with EndEdit.
    field->BeginEdit();
    field->editor()->ChangeValue(text);
    wxCommandEvent enter(wxEVT_TEXT_ENTER, field->editor()->GetId());
    enter.SetEventObject(field->editor());
    field->editor()->GetEventHandler()->ProcessEvent(enter);
    Pump();
  }
  std::wstring Caption() { return panel->wave_view()->caption(); }

  // Declared first and so destroyed last: windows in it may still exist while the song, session
  // and sampler members are being released. The session is built from the song and has to stay
  // below it.
  TestFrame frame{wxSize(1300, 300)};
  yoreva::app::testing::StageSong song;
  std::shared_ptr<core::SceneSession> session = core::SceneSession::create(song.core, song.scene);
  std::shared_ptr<core::AudioSampler> sampler = core::AudioSampler::create();
  Recorder* recorder = nullptr;
  LoopEditPanel* panel = nullptr;
};

TEST_F(LoopEditPanelTest, UnboundShowsZerosAndDisabledKnobsAndChangesNothing) {
  EXPECT_EQ(panel->bars_field()->text(), "0");
  EXPECT_EQ(panel->bpm_field()->text(), "0");
  EXPECT_FALSE(panel->volume_knob()->IsEnabled());
  EXPECT_FALSE(panel->pan_knob()->IsEnabled());
  // Without a loop there is nothing to put a sound into or take one out of, so neither call may
  // record a command.
  panel->SetSoundEntry(song.Entry(song.Wav("groove.wav")));
  panel->Clear();
  Pump();
  EXPECT_TRUE(recorder->commands.empty());

  Bind();
  EXPECT_TRUE(panel->volume_knob()->IsEnabled());
  EXPECT_EQ(panel->bars_field()->text(), "2");
  // 4 beats in each of 2 bars make 8.
  EXPECT_EQ(panel->wave_view()->beat_grid()->total, 8);
}

// The panel's grey and white reach its labels and the waveform's margins.
TEST_F(LoopEditPanelTest, LabelsAndTheWaveformsMarginsShowThePanelsColours) {
  Bind();
  const wxColour grey(72, 72, 74);
  // Counts nearly white pixels instead of pure white ones, as smoothed text has few of the latter.
  const auto light = [](const wxImage& image) {
    int count = 0;
    for (int y = 0; y < image.GetHeight(); ++y)
      for (int x = 0; x < image.GetWidth(); ++x)
        count += image.GetRed(x, y) > 200 && image.GetGreen(x, y) > 200 && image.GetBlue(x, y) > 200 ? 1 : 0;
    return count;
  };
  std::vector<wxString> seen;
  for (wxWindow* child : panel->GetChildren()) {
    auto* label = dynamic_cast<ui::ywStaticText*>(child);
    if (!label) continue;
    const wxString text = label->GetLabel();
    SCOPED_TRACE(text.ToStdString());
    seen.push_back(text);
    // These three captions sit on the darker background of their fields, the others on the panel's
    // own grey.
    const bool field = text == "Beats" || text == "Bars" || text == "BPM";
    const wxImage shot = yoreva::testing::Grab(label);
    EXPECT_EQ(yoreva::testing::PixelAt(shot, 0, 0), field ? wxColour(49, 49, 51) : grey);
    EXPECT_GT(light(shot), 5) << "white text";
  }
  // Fixes the labels and their order among the panel's children. It also fails if no label was
  // found, in which case the loop above would have checked nothing.
  EXPECT_EQ(seen, (std::vector<wxString>{"Loop", "Beats", "Bars", "BPM", "Volume", "Pan"}));
  const wxImage wave = yoreva::testing::Grab(panel->wave_view());
  for (const wxPoint& margin : {wxPoint(2, 2), wxPoint(wave.GetWidth() - 3, wave.GetHeight() - 2)})
    EXPECT_EQ(yoreva::testing::PixelAt(wave, margin.x, margin.y), grey) << margin.x << "," << margin.y;
}

// Bars are held to 1 to 256, and a tempo below 30 becomes 30. Text that is no number brings back
// the previous value, and a commit that changes nothing records no command.
TEST_F(LoopEditPanelTest, TypedValuesAreClampedAndEachChangeIsOneCommand) {
  Bind();
  struct Case {
    const char* field;
    const char* typed;
    const char* shown;
    int bars;
    float tempo;
    bool recorded;
  };
  // The rows build on each other: the 256 bars of the second row are still expected in the tempo
  // rows, so they cannot be reordered freely. 120.456 is rounded to 120.46 in the data as well as
  // on screen, and 120.0 is shown without its decimals.
  const Case cases[] = {
      {"bars", "0", "1", 1, 100.0f, true},
      {"bars", "1000", "256", 256, 100.0f, true},
      {"bars", "256", "256", 256, 100.0f, false},  // the value already shown
      {"bars", "abc", "256", 256, 100.0f, false},
      {"bpm", "12.5", "30", 256, 30.0f, true},
      {"bpm", "120.456", "120.46", 256, 120.46f, true},
      {"bpm", "120.0", "120", 256, 120.0f, true},
      {"bpm", "abc", "120", 256, 120.0f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.field) + " " + c.typed);
    ui::ywTextCtrl* field = std::string(c.field) == "bars" ? panel->bars_field() : panel->bpm_field();
    const std::size_t before = recorder->commands.size();
    Type(field, c.typed);
    EXPECT_EQ(field->text(), c.shown);
    // The open editor must show the corrected value too, not the text that was typed.
    EXPECT_EQ(field->editor()->GetValue(), c.shown);
    EXPECT_EQ(Data().bars, c.bars);
    EXPECT_FLOAT_EQ(Data().tempo, c.tempo);
    EXPECT_EQ(recorder->commands.size(), before + (c.recorded ? 1 : 0));
    field->EndEdit();
  }
  EXPECT_EQ(Data().beats, 4);
}

TEST_F(LoopEditPanelTest, TempoEditSetsTheEngineAtOnceAndUndoRestoresIt) {
  Bind();
  // Binding alone has already handed the loop's tempo to the engine.
  EXPECT_FLOAT_EQ(Tempo(), 100.0f);
  Type(panel->bpm_field(), "140");
  EXPECT_FLOAT_EQ(Tempo(), 140.0f);
  ASSERT_EQ(recorder->commands.size(), 1u);
  // Undo has to reach three places: the loop's data, the engine and the text in the field.
  recorder->commands[0]->Undo();
  Pump();
  EXPECT_FLOAT_EQ(Data().tempo, 100.0f);
  EXPECT_FLOAT_EQ(Tempo(), 100.0f);
  EXPECT_EQ(panel->bpm_field()->text(), "100");
}

TEST_F(LoopEditPanelTest, ALoopWithoutTempoLeavesTheEnginesTempo) {
  {
    // Set before binding, to a value no loop here has, so that a change made by binding or
    // unbinding would show.
    core::Session::Lock lock(*session);
    session->set_tempo(99.0f);
  }
  // A tempo of 0 means that the loop has none, and it must not be passed on to the engine.
  Bind({0, 0, 0.0f});
  EXPECT_FLOAT_EQ(Tempo(), 99.0f);
  panel->SetSession(nullptr);
  EXPECT_FLOAT_EQ(Tempo(), 99.0f);
}

TEST_F(LoopEditPanelTest, DropsTakeTheFirstSoundFileAndClearKeepsTheLoopData) {
  Bind();
  LoopEditPanel::DropTarget* target = panel->drop_target();
  // The upper-case extension is deliberate: it must be accepted like .wav. The .mp3 file below
  // comes from the same helper, so it is the name that gets it refused.
  const wxString wav = song.Wav("LOOP.WAV");
  wxArrayString several;
  several.Add(wav);
  several.Add(song.Wav("other.wav"));
  wxArrayString mp3;
  mp3.Add(song.Wav("loop.mp3"));
  EXPECT_EQ(target->DragOverFiles(several), wxDragCopy);
  EXPECT_EQ(target->DragOverFiles(mp3), wxDragNone);
  // Refusing the drag is not enough; the drop itself must check the files again.
  EXPECT_EQ(target->DropFiles(mp3, wxDragCopy), wxDragNone);
  Pump();
  EXPECT_TRUE(recorder->commands.empty());

  // Two files are dropped, but one command is recorded and the first file is the one shown.
  EXPECT_EQ(target->DropFiles(several, wxDragCopy), wxDragCopy);
  Pump();
  ASSERT_EQ(recorder->commands.size(), 1u);
  EXPECT_EQ(Caption(), L"LOOP.WAV");
  EXPECT_EQ(panel->wave_view()->audio_data().frames, 4410);

  // A sound of the sound library.
  auto source = std::make_shared<SoundSourceData>();
  source->name = L"library";
  source->entry = song.Entry(song.Wav("library.wav"));
  EXPECT_EQ(target->DragOverSource(nullptr), wxDragNone);
  EXPECT_EQ(target->DropSource(source, wxDragCopy), wxDragCopy);
  Pump();
  ASSERT_EQ(recorder->commands.size(), 2u);
  EXPECT_EQ(Caption(), L"library.wav");

  // Clearing removes the sound and leaves beats, bars and tempo alone, since they belong to the
  // loop and not to the sound.
  const core::Loop::LoopData kept = Data();
  panel->Clear();
  Pump();
  ASSERT_EQ(recorder->commands.size(), 3u);
  EXPECT_EQ(Caption(), L"");
  EXPECT_FALSE(panel->wave_view()->audio_data().samples);
  EXPECT_EQ(Data(), kept);
  // Undoing the clear brings back the latest sound, library.wav, and not the file dropped before
  // it.
  recorder->commands[2]->Undo();
  Pump();
  EXPECT_EQ(Caption(), L"library.wav");
  EXPECT_EQ(panel->wave_view()->audio_data().frames, 4410);
}

TEST_F(LoopEditPanelTest, PreviewPlaysOnlyWhenStoppedAndMovesTheMarker) {
  BindWithSound();
  panel->StartPreview();
  ASSERT_TRUE(panel->previewing());
  core::AudioBuffer buffer;
  // One tenth of the sound's 4410 frames, which is why the marker is expected at 0.1.
  buffer.Resize(2, 441);
  buffer.clear();
  EXPECT_TRUE(sampler->process(buffer));
  Pump();
  ASSERT_TRUE(panel->wave_view()->play_position());
  EXPECT_FLOAT_EQ(*panel->wave_view()->play_position(), 0.1f);
  // The stop button ends the voice and its end function hides the marker.
  panel->StopPreview();
  // Stopping takes another round of mixing to finish the voice. No events are pumped before the
  // check, so the marker must already be gone.
  sampler->process(buffer);
  EXPECT_FALSE(panel->wave_view()->play_position());

  // Starting the performance stops a preview; while it plays, Play does nothing.
  panel->StartPreview();
  ASSERT_TRUE(panel->previewing());
  {
    core::Session::Lock lock(*session);
    session->command_play(lock);
  }
  // The preview ends in answer to the session starting, which may take some turns of the event
  // loop.
  PumpUntil([&] { return !panel->previewing(); });
  EXPECT_FALSE(panel->previewing());
  wxCommandEvent play(wxEVT_BUTTON, 6001);
  panel->GetEventHandler()->ProcessEvent(play);
  EXPECT_FALSE(panel->previewing());
}

TEST_F(LoopEditPanelTest, APreviewOnTheAudioThreadMovesTheMarkerThroughTheGuiThread) {
  BindWithSound();
  yoreva::app::testing::CheckPreviewsMixedOnTheAudioThread(*panel, *sampler);
}

// While the engine plays the scene, its ticks move the play marker along the loop.
TEST_F(LoopEditPanelTest, ThePlayMarkerFollowsTheEnginesTicks) {
  core::testing::RealAudioLayers layers;
  core::testing::FakeAudioStream device(core::AudioInfo{0, 2, 48000, 48000});
  song.core->setAudioStream(&device);
  // The core holds a bare pointer to the device, a local of this test. Declared after the device,
  // this runs before the device is destroyed, even when an ASSERT leaves the test early.
  const yoreva::testing::AtScopeEnd unplug([this] {
    panel->SetSession(nullptr);
    song.core->setSession(core::ui_thread_tag{}, nullptr);
    song.core->setAudioStream(nullptr);
  });
  // A second session on the same scene, used here in place of the fixture's, because this one has
  // to be the session that the core plays.
  const auto playing = core::SceneSession::create(song.core, song.scene);
  song.core->setSession(core::ui_thread_tag{}, playing);
  SetData({4, 2, 120.0f});  // 8 beats of 24 ticks, at 48 ticks a second
  panel->SetSession(playing);
  Pump();
  // Written by the audio thread and read by the test, hence atomic; -1 stands for no tick yet. The
  // connection below refers to it and so has to be declared after it.
  std::atomic<std::int64_t> last{-1};
  realtime::ScopedConnection seen =
      playing->connect_tick([&](const core::TickData& tick) { last = tick.tick; });
  {
    core::Session::Lock lock(*playing);
    playing->command_play(lock);
  }
  std::vector<float> marks;
  for (int step = 0; step < 3; ++step) {
    // Half a second of the audio thread's buffers.
    std::thread audio([&] {
      // 48000 / 2 / 256 rounds down to 93 buffers, or 23,808 frames: just under half a second and
      // about 24 ticks. Three steps cover some 71 of the loop's 192 ticks, so the marker does not
      // wrap and the marks must rise.
      for (int b = 0; b < 48000 / 2 / 256; ++b) {
        core::AudioBuffer out;
        out.Resize(2, 256);
        out.clear();
        device.callback->audioOutputCallback(device.GetInfo(), out);
      }
    });
    // After the join no more ticks come, so the last one can be compared exactly.
    audio.join();
    ASSERT_GT(last.load(), 0);
    // Position within the loop from 0 to 1: tick 24 of 192, for example, is 0.125.
    const float expected = float(last.load()) / float(8 * 24);
    EXPECT_TRUE(PumpUntil([&] {
      const std::optional<float> at = panel->wave_view()->play_position();
      return at && *at == expected;
    })) << last.load();
    marks.push_back(expected);
  }
  EXPECT_LT(marks[0], marks[1]);
  EXPECT_LT(marks[1], marks[2]);
  seen.disconnect();
  {
    core::Session::Lock lock(*playing);
    playing->command_stop();
  }
  EXPECT_TRUE(PumpUntil([&] { return !panel->wave_view()->play_position(); })) << "stopping hides the marker";
}

// The yellow marks under the waveform are the grid of the item selected on the stage, and follow it.
TEST_F(LoopEditPanelTest, TheQuantizeMarksAreThoseOfTheSelectedItem) {
  Bind({4, 1, 120.0f});
  const auto icon = song.AddIcon({0, 0, 100, 100}, song.Png("icon.png", 10, 10));
  const auto set_grid = [&](const core::Quantize& grid) {
    core::ItemLock lock(*icon);
    icon->set_quantize(lock, grid);
  };
  // One mark at the start of each 24 ticks, which is a beat. Over 4 beats that gives ticks 0, 24,
  // 48 and 72, and the loop's end at 96 makes 5. With 48 ticks it is 0, 48 and 96, so 3.
  set_grid(yoreva::app::testing::Pattern(24, {0}));
  const auto marks = [&] { return yoreva::app::testing::QuantizeMarks(*panel->wave_view()); };
  // The grid is set but the panel does not know the item yet, so nothing is drawn.
  EXPECT_EQ(marks(), 0);
  panel->SetQuantizeSource(icon);
  // A mark on every beat of the 4 and one at the loop's end.
  EXPECT_TRUE(PumpUntil([&] { return marks() == 5; })) << marks();
  // A new grid from another thread: every second beat.
  std::thread([&] { set_grid(yoreva::app::testing::Pattern(48, {0})); }).join();
  EXPECT_TRUE(PumpUntil([&] { return marks() == 3; })) << marks();
  panel->SetQuantizeSource(nullptr);
  EXPECT_TRUE(PumpUntil([&] { return marks() == 0; })) << marks();
}

// The sound menu of the waveform's right button needs a loop: unbound, a right click shows none.
TEST_F(LoopEditPanelTest, TheSoundMenuNeedsALoop) {
  yoreva::testing::ParkPointer park;
  // The panel, and a call it has queued, may outlive the test's body.
  const auto menus = std::make_shared<int>(0);
  wxUIActionSimulator sim;
  // An open menu runs its own event loop and would hold up the test. The Escape key is queued from
  // here, so it is sent once the menu is up and closes it.
  panel->Bind(wxEVT_MENU_OPEN, [this, menus](wxMenuEvent& event) {
    ++*menus;
    panel->CallAfter([] { wxUIActionSimulator().Char(WXK_ESCAPE); });
    event.Skip();
  });
  const auto right_click = [&] {
    WaveView* wave = panel->wave_view();
    // The simulator moves the real pointer and takes screen coordinates, so the middle of the
    // waveform has to be converted. The pumps let the move arrive before the click, and the click
    // before the check.
    sim.MouseMove(wave->ClientToScreen(wxPoint(wave->GetSize().x / 2, wave->GetSize().y / 2)));
    Pump(50);
    sim.MouseClick(wxMOUSE_BTN_RIGHT);
    Pump(200);
  };
  right_click();
  EXPECT_EQ(*menus, 0);
  Bind();
  right_click();
  EXPECT_TRUE(PumpUntil([&] { return *menus == 1; })) << "with a loop the menu opens";
}

TEST_F(LoopEditPanelTest, AStoppedPreviewIsSilentAndEndsWithItsPanel) {
  BindWithSound();
  // The helper gets a function that makes a panel, so it can create and destroy panels itself. The
  // sound was put into the loop above, so a new panel needs just the sampler and the session to
  // preview it.
  yoreva::app::testing::CheckStoppedPreviews(
      [&] {
        auto* previewing = new LoopEditPanel(recorder);
        previewing->sampler = sampler;
        previewing->SetSession(session);
        Pump();
        return previewing;
      },
      *sampler);
}

}  // namespace
}  // namespace yoreva::app
