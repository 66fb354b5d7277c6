/*
 * Tests the panel that shows and edits the details of the selected items, from text fields and
 * thumbnail to waveform and previews. A selection fills the panel from an item, and edits go out
 * as commands that the recorder, the panel's parent, keeps for the tests to count and undo.
 * Changes of an item return through its signals and are posted to the GUI thread, so the tests
 * pump events before they check what the panel shows. Item values are read and written under the
 * item's lock, which is held in short scopes. The preview and drag tests also bring in the
 * sampler, a MIDI stream and worker threads.
 */
#include "app/creator/DetailEditPanel.h"

#include "app/Resources.h"
#include "app/component/VolumeCtrl.h"
#include "app/component/WaveView.h"
#include "app/creator/ItemCommands.h"
#include "app/creator/PhonicCtrl.h"
#include "app/creator/QuantizeCtrl.h"
#include "common/ui/CairoRenderer.h"
#include "core/audio/AudioBuffer.h"
#include "core/engine/HandPass.h"
#include "core/function/TickData.h"
#include "core/gesture/Gesture.h"
#include "core/midi/MidiTracker.h"
#include "core/model/Block.h"
#include "core/model/BlockElement.h"
#include "core/model/Icon.h"
#include "device/midi/YorevaRtMidiModel.h"
#include "platform/winmm/MidiHub.h"
#include "support/Artefacts.h"
#include "support/WorkUnderLocks.h"
#include "support/WxTestApp.h"
#include "tests/app/component/CommandRecorder.h"
#include "tests/app/creator/CommandTable.h"
#include "tests/app/creator/PanelFixtures.h"

#include <gtest/gtest.h>
#include <wx/checkbox.h>
#include <wx/filesys.h>
#include <wx/fs_mem.h>
#include <wx/radiobut.h>
#include <wx/textctrl.h>
#include <wx/xrc/xmlres.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace yoreva::app {
namespace {

using yoreva::testing::Pump;
using yoreva::testing::PumpUntil;
using yoreva::testing::TestFrame;
using testing::CommandSong;
using testing::Pattern;
using Recorder = testing::CommandRecorder;

class DetailEditTest : public ::testing::Test {
 protected:
  DetailEditTest() : frame(wxSize(1100, 300)) {
    testing::SetupProgramResources();
    recorder = new Recorder(frame.get());
    recorder->SetSize(1050, 150);
    // The recorder is the panel's parent, so command events that leave the panel climb to it. The
    // panel must therefore be created after it.
    panel = new DetailEditPanel(recorder);
    panel->SetSize(1000, 116);
    // Panel and test share one sampler, so a test can process buffers by hand and see the effect
    // on a running preview.
    panel->sampler = sampler;
    Pump();
  }

  // The template lets a test pass the pointer in the item's own type. The pump lets posted work
  // from the new selection finish before anything is checked.
  template <class Item>
  void Select(const std::shared_ptr<Item>& item) {
    panel->SetItems(core::ItemSelection(item), song.scene);
    Pump();
  }
  // The order of the list matters. Where the items differ in kind, the tests below find the last
  // one added in the kind-specific parts: a sound icon after a picture icon, a Note On after a
  // control change.
  void SelectAll(const std::vector<std::shared_ptr<core::IItem>>& list) {
    core::ItemSelection selection;
    for (const auto& item : list) selection.Add(item);
    panel->SetItems(selection, song.scene);
    Pump();
  }
  // Types `text` into the field and presses Enter.
  void Type(ui::ywTextCtrl* field, const wxString& text) {
    field->BeginEdit();
    // ChangeValue sends no text event, so the Enter event made below is the only thing that can
    // commit the value.
    field->editor()->ChangeValue(text);
    wxCommandEvent enter(wxEVT_TEXT_ENTER, field->editor()->GetId());
    enter.SetEventObject(field->editor());
    field->editor()->GetEventHandler()->ProcessEvent(enter);
    Pump();
  }
  void Tick(wxCheckBox* box, bool on) {
    // SetValue changes the box without an event, so the event a click would send is made by hand.
    // Its integer carries the new state for handlers that ask the event and not the box.
    box->SetValue(on);
    wxCommandEvent event(wxEVT_CHECKBOX, box->GetId());
    event.SetEventObject(box);
    event.SetInt(on ? 1 : 0);
    box->GetEventHandler()->ProcessEvent(event);
    Pump();
  }
  static core::MidiMessage Message(const std::shared_ptr<core::MidiMessageItemInterface>& item) {
    // The message is returned by value, so the caller compares a copy after the lock is gone.
    core::ItemLock lock(*item);
    return item->midi_message(lock);
  }
  static void SetMessage(const std::shared_ptr<core::MidiMessageItemInterface>& item, const core::MidiMessage& m) {
    core::ItemLock lock(*item);
    item->set_midi_message(lock, m);
  }
  // The fields are x, y, width and height in that order: a block at (0, 300) that is 100 wide and
  // 300 high gives "0", "300", "100", "300".
  std::vector<wxString> PositionTexts() const {
    std::vector<wxString> texts;
    for (int i = 0; i < 4; ++i) texts.push_back(panel->position_field(i)->text());
    return texts;
  }

  TestFrame frame;
  CommandSong song;
  std::shared_ptr<core::AudioSampler> sampler = core::AudioSampler::create();
  // Both windows belong to their parents, the recorder to the frame and the panel to the recorder.
  // A test may destroy the panel early, and nothing here deletes it a second time.
  Recorder* recorder = nullptr;
  DetailEditPanel* panel = nullptr;
};

// An item's values are read under its lock and shown (the waveform, the parts of its kind, the
// layout) once it is released: the audio thread, which fires the items under their locks, never
// waits for the panel.
TEST_F(DetailEditTest, AnItemIsReadUnderItsLockAndShownAfter) {
  // Two items of different kinds follow each other, so the second call also has to swap the sound
  // part for the Note On part, which brings the layout into the check.
  const auto show_both = [&] {
    panel->SetItems(core::ItemSelection(song.sound_icon), song.scene);
    panel->SetItems(core::ItemSelection(song.midi_icon), song.scene);
  };
  EXPECT_EQ(yoreva::testing::WorkUnderALock(show_both), "");
  EXPECT_TRUE(panel->note_on_part()->IsShown());
  EXPECT_FALSE(panel->sound_part()->IsShown());
}

TEST_F(DetailEditTest, EmptySelectionShowsTheSoundPartAndKeepsTheDisabledPositions) {
  // The picture icon comes first so that the fields and the thumbnail hold something. Without it,
  // kept positions could not be told from fields that were never filled.
  Select(song.picture_icon);
  EXPECT_EQ(PositionTexts(), (std::vector<wxString>{"0", "0", "100", "100"}));
  EXPECT_TRUE(panel->position_field(0)->IsEnabled());
  EXPECT_TRUE(panel->thumbnail()->image().surface());

  // The empty selection goes straight to SetItems, since the Select helper wraps exactly one item.
  panel->SetItems(core::ItemSelection(), song.scene);
  Pump();
  EXPECT_FALSE(panel->block_part()->IsShown());
  for (int i = 0; i < 4; ++i) EXPECT_FALSE(panel->position_field(i)->IsEnabled());
  EXPECT_EQ(PositionTexts(), (std::vector<wxString>{"0", "0", "100", "100"}));
  // The view still has a range without an item. It is 0 to -1, and -1 is also the end that an icon
  // with an untouched range reports in the drag test below.
  ASSERT_TRUE(panel->wave_view()->range());
  EXPECT_EQ(panel->wave_view()->range()->begin, 0);
  EXPECT_EQ(panel->wave_view()->range()->end, -1);
  EXPECT_FALSE(panel->wave_view()->audio_data().samples);
  EXPECT_EQ(panel->wave_view()->caption(), L"");
  EXPECT_FALSE(panel->thumbnail()->image().surface());
  // With no item to name a kind, the sound part is the one that stays visible.
  EXPECT_TRUE(panel->sound_part()->IsShown());
  EXPECT_FALSE(panel->note_on_part()->IsShown());
  EXPECT_FALSE(panel->cc_part()->IsShown());
  EXPECT_EQ(panel->quantize_ctrl()->GetLabel(), "");
  EXPECT_EQ(panel->phonic_ctrl()->GetLabel(), "");
  EXPECT_FALSE(panel->volume_knob()->IsEnabled());
}

TEST_F(DetailEditTest, ABlockCellShowsItsOwnMessageAndItsBlocksSettings) {
  // Index 1 is the second of three cells. Its control change has the value 2, so a panel that
  // showed another cell's message would fail below.
  const auto cell = CommandSong::Cells(song.vertical_block)[1];
  {
    core::ItemLock lock(*cell);
    cell->set_name(lock, L"cell two");
  }
  {
    // Mode and grid are set on the block and the name on the cell, each under its own object's
    // lock. The checks can then tell which of the two a field was read from.
    core::ItemLock lock(*song.vertical_block);
    song.vertical_block->set_phonic_mode(lock, core::Mono);
    song.vertical_block->set_quantize(lock, Pattern(48, {24}));
  }
  Select(cell);
  EXPECT_TRUE(panel->block_part()->IsShown());
  EXPECT_EQ(panel->division_field()->text(), "3");
  EXPECT_TRUE(panel->vertical_button()->GetValue());
  // These are the block's bounds and not the cell's: the height is the full 300, although the
  // block has three cells.
  EXPECT_EQ(PositionTexts(), (std::vector<wxString>{"0", "300", "100", "300"}));
  EXPECT_EQ(panel->wave_view()->caption(), L"cell two");
  EXPECT_TRUE(panel->cc_part()->IsShown());
  EXPECT_FALSE(panel->sound_part()->IsShown());
  // Channels are stored from 0 and shown from 1, so the stored 0 reads "1". Controller number and
  // value are shown as they are.
  EXPECT_EQ(panel->cc_channel_field()->text(), "1");
  EXPECT_EQ(panel->cc_number_field()->text(), "20");
  EXPECT_EQ(panel->cc_value_field()->text(), "2");
  EXPECT_EQ(panel->quantize_ctrl()->GetLabel(), "1/4  Backbeat");
  EXPECT_EQ(panel->phonic_ctrl()->GetLabel(), "Monophonic");

  // The horizontal block: its own orientation and count.
  Select(song.horizontal_block);
  EXPECT_EQ(panel->division_field()->text(), "2");
  EXPECT_TRUE(panel->horizontal_button()->GetValue());
  EXPECT_TRUE(panel->sound_part()->IsShown());
}

TEST_F(DetailEditTest, ANoteOnIconShowsTheNoteOnPartAndFollowsItsMessage) {
  Select(song.midi_icon);
  EXPECT_TRUE(panel->note_on_part()->IsShown());
  EXPECT_FALSE(panel->sound_part()->IsShown());
  EXPECT_EQ(panel->note_on_channel_field()->text(), "1");
  EXPECT_EQ(panel->note_field()->text(), "60");
  EXPECT_EQ(panel->velocity_field()->text(), "100");
  // A duration of 0 still counts as a duration, so the box is ticked and the field reads "0". Only
  // the -1 set below unticks the box and empties the field.
  EXPECT_TRUE(panel->duration_check()->GetValue());
  EXPECT_EQ(panel->duration_field()->text(), "0");

  // A change of the message, even from another thread, reaches the fields through the GUI thread.
  core::MidiMessage untimed = CommandSong::Note(64, 90);
  untimed.duration = -1;
  // The update goes through the application: the signal's thread queues nothing on the panel.
  // (The count lives as long as the panel, which outlives the test's body.)
  const auto queued_on_panel = std::make_shared<int>(0);
  panel->Bind(wxEVT_ASYNC_METHOD_CALL, [queued_on_panel](wxAsyncMethodCallEvent& event) {
    ++*queued_on_panel;
    event.Skip();
  });
  // The thread is joined before the wait, so the message is already stored and only the panel's
  // update is outstanding.
  std::thread([&] { SetMessage(song.midi_icon, untimed); }).join();
  ASSERT_TRUE(PumpUntil([&] { return panel->note_field()->text() == "64"; }));
  EXPECT_EQ(*queued_on_panel, 0);
  EXPECT_FALSE(panel->duration_check()->GetValue());
  EXPECT_FALSE(panel->duration_field()->IsEnabled());
  EXPECT_EQ(panel->duration_field()->text(), "");
  // Following an item's change is not an edit. If refilling the fields sent commands, each outside
  // change would add a step here.
  EXPECT_TRUE(recorder->commands.empty());

  // A change on its way when the panel goes reaches nothing.
  std::thread([&] { SetMessage(song.midi_icon, CommandSong::Note(65, 90)); }).join();
  // The update from the joined thread is still queued at this point, because nothing has been
  // pumped since. The pump after Destroy runs it with the panel gone.
  panel->Destroy();
  Pump(50);
}

// The built-in layouts with one object of one of them left out, while it lives.
class LayoutWithout {
 public:
  // Reads the layout's text, cuts out one object, stores the rest as a new memory file and loads
  // that in place of the original. Only panels created while this object lives are built from the
  // reduced layout.
  LayoutWithout(const char* layout, const char* object)
      : original_(wxString("memory:") + kBuiltInPrefix + layout) {
    wxFileSystem files;
    std::unique_ptr<wxFSFile> file(files.OpenFile(original_));
    std::string text;
    if (file) {
      wxInputStream* in = file->GetStream();
      char chunk[4096];
      while (in->Read(chunk, sizeof chunk).LastRead() > 0) text.append(chunk, in->LastRead());
    }
    // The opening tag is matched as exact text, so class, name and their order must agree with the
    // layout. If it is not found, the expectation fails and the text stays whole.
    const std::string opening = std::string("<object class=\"ywStaticText\" name=\"") + object + "\">";
    const std::size_t begin = text.find(opening);
    const std::size_t end = text.find("</object>", begin);
    EXPECT_NE(begin, std::string::npos) << object;
    // The 9 is the length of "</object>", so the closing tag goes too. The cut ends at the first
    // closing tag, which fits only an object that has no objects nested in it.
    if (begin != std::string::npos && end != std::string::npos) text.erase(begin, end + 9 - begin);
    // The handler keeps its own copy of the bytes, so the local string may go at the end of the
    // constructor.
    wxMemoryFSHandler::AddFile(kReduced, text.data(), text.size());
    // Both layouts hold objects of the same names, so the original is unloaded first. Otherwise a
    // lookup by name could still find the full version.
    wxXmlResource::Get()->Unload(original_);
    EXPECT_TRUE(wxXmlResource::Get()->Load(wxString("memory:") + kReduced));
  }
  ~LayoutWithout() {
    // Undoes the constructor: the reduced layout is unloaded before its file is removed, and then
    // the original is loaded again for the panels that follow.
    wxXmlResource::Get()->Unload(wxString("memory:") + kReduced);
    wxMemoryFSHandler::RemoveFile(kReduced);
    wxXmlResource::Get()->Load(original_);
  }
  // A copy would unload and restore the layouts a second time, so copying is ruled out.
  LayoutWithout(const LayoutWithout&) = delete;
  LayoutWithout& operator=(const LayoutWithout&) = delete;

 private:
  static constexpr const char* kReduced = "XRC_resource/reduced_layout.xrc";
  wxString original_;
};

// Without the pick-one template the mode and the grid are made as plain texts: they show the
// item's values and follow them, and a press on them does nothing.
TEST_F(DetailEditTest, WithoutTheChoiceTemplateModeAndGridArePlainTexts) {
  // Declared outside the braces because the panel has to outlive the reduced layout. The layout is
  // needed only during construction, and the original is back before the panel is used.
  DetailEditPanel* plain = nullptr;
  {
    LayoutWithout layout("creator_DetailEditPanel.xrc", "choice_template");
    plain = new DetailEditPanel(recorder);
  }
  plain->SetSize(1000, 116);
  {
    core::ItemLock lock(*song.picture_icon);
    song.picture_icon->set_phonic_mode(lock, core::Mono);
    song.picture_icon->set_quantize(lock, Pattern(24, {0}));
  }
  plain->SetItems(core::ItemSelection(song.picture_icon), song.scene);
  Pump();
  // A null pop-up marks a control that was made as plain text.
  EXPECT_EQ(plain->phonic_ctrl()->popup(), nullptr);
  EXPECT_EQ(plain->quantize_ctrl()->popup(), nullptr);
  EXPECT_EQ(plain->phonic_ctrl()->GetLabel(), "Monophonic");
  EXPECT_EQ(plain->quantize_ctrl()->GetLabel(), "1/4");
  for (wxWindow* control : {static_cast<wxWindow*>(plain->phonic_ctrl()), static_cast<wxWindow*>(plain->quantize_ctrl())})
    yoreva::testing::SendMouse(control, wxEVT_LEFT_DOWN, wxPoint(5, 5));
  // Picks are also sent directly, since no pop-up entry exists that could send them.
  plain->phonic_ctrl()->OnSelect(2);
  plain->quantize_ctrl()->OnSelect(0);
  Pump();
  {
    core::ItemLock lock(*song.picture_icon);
    song.picture_icon->set_phonic_mode(lock, core::Isolated);
  }
  // The label still follows the item's signal, so only the choosing is lost and not the display.
  EXPECT_TRUE(PumpUntil([&] { return plain->phonic_ctrl()->GetLabel() == "Isolated"; }));
}

TEST_F(DetailEditTest, TheSameSelectionAgainKeepsItsConnections) {
  Select(song.sound_icon);
  // These are copies of connection handles. They neither keep a slot connected nor disconnect it
  // when they go, so they can be compared with the later state.
  const std::vector<boost::signals2::connection> before = panel->connections();
  int connected = 0;
  for (const auto& c : before) connected += c.connected() ? 1 : 0;
  // Name, picture, position, sound, range, the waveform's range and the message; no block.
  EXPECT_EQ(connected, 7);

  // A new selection object with the same item but another scene: the scene has to be taken over
  // although the connections stay.
  panel->SetItems(core::ItemSelection(song.sound_icon), song.second);
  EXPECT_EQ(panel->scene, song.second);
  const std::vector<boost::signals2::connection> after = panel->connections();
  ASSERT_EQ(after.size(), before.size());
  for (std::size_t i = 0; i < before.size(); ++i) {
    // Two handles are equal only when they refer to the same connection. A slot that was
    // disconnected and connected again would therefore differ, even if it did the same work.
    EXPECT_TRUE(after[i] == before[i]) << i;
    EXPECT_EQ(after[i].connected(), before[i].connected()) << i;
  }
}

TEST_F(DetailEditTest, ARedPictureShowsRedInTheThumbnail) {
  const auto icon = song.AddIcon({0, 0, 100, 100}, song.Png("red.png", 40, 40, {255, 0, 0, 255}));
  Select(icon);
  wxImage shot;
  // The thumbnail is painted some time after the selection, so each round takes a new picture. The
  // bounds leave room for small colour shifts from scaling.
  ASSERT_TRUE(PumpUntil([&] {
    shot = yoreva::testing::Grab(panel->thumbnail());
    const wxColour centre = yoreva::testing::PixelAt(shot, shot.GetWidth() / 2, shot.GetHeight() / 2);
    return centre.Red() > 200 && centre.Green() < 40 && centre.Blue() < 40;
  }));
  // The whole editor as it shows the red thumbnail.
  const wxImage whole = yoreva::testing::Grab(panel);
  // The matrix is addressed by row and column and the image by x and y, hence the swapped indices.
  // The fourth channel is set to 255 to make the picture opaque.
  cv::Mat4b rgba(whole.GetHeight(), whole.GetWidth());
  for (int y = 0; y < whole.GetHeight(); ++y)
    for (int x = 0; x < whole.GetWidth(); ++x)
      rgba(y, x) = cv::Vec4b(whole.GetRed(x, y), whole.GetGreen(x, y), whole.GetBlue(x, y), 255);
  EXPECT_TRUE(yoreva::testing::write_png(yoreva::testing::artefact_path("detail_edit_red_thumbnail.png"), rgba));
}

TEST_F(DetailEditTest, TypedSizesAreClampedAndEachItemKeepsItsOtherValues) {
  // The three items differ in position or height, so a width edit that copied a whole rectangle
  // from one to the others would show.
  SelectAll({song.picture_icon, song.sound_icon, song.vertical_block});
  // The number of commands is the running total. One edit makes one command for all three items,
  // and the cases build on each other: 5 becomes 10, then 3000 becomes 2000.
  struct Case {
    int field;
    const char* typed;
    float width;
    std::size_t commands;
  };
  const Case cases[] = {
      {2, "5", 10.0f, 1},
      {2, "3000", 2000.0f, 2},
      {2, "2000", 2000.0f, 2},  // the value the items already have: no step
  };
  for (const Case& c : cases) {
    Type(panel->position_field(c.field), c.typed);
    SCOPED_TRACE(c.typed);
    EXPECT_EQ(recorder->commands.size(), c.commands);
    EXPECT_EQ(CommandSong::RectOf(song.picture_icon), (core::Rect2f{0, 0, c.width, 100}));
    EXPECT_EQ(CommandSong::RectOf(song.sound_icon), (core::Rect2f{200, 0, c.width, 50}));
    EXPECT_EQ(CommandSong::RectOf(song.vertical_block), (core::Rect2f{0, 300, c.width, 300}));
  }
  ASSERT_TRUE(PumpUntil([&] { return panel->position_field(2)->text() == "2000"; }));
  // A typed x moves them all and keeps their sizes; undo puts the step back.
  Type(panel->position_field(0), "-20");
  // A negative x is taken as typed, unlike a width below 10. Undoing it restores x = 200 but
  // leaves the width at 2000, since that came from an earlier step.
  EXPECT_EQ(CommandSong::RectOf(song.sound_icon), (core::Rect2f{-20, 0, 2000, 50}));
  recorder->commands.back()->Undo();
  EXPECT_EQ(CommandSong::RectOf(song.sound_icon), (core::Rect2f{200, 0, 2000, 50}));
}

TEST_F(DetailEditTest, DivisionTakesOneTo128Only) {
  Select(song.vertical_block);
  // Divisions outside the limits are refused, not clamped as the widths are: "129" does not become
  // 128. Ending the edit brings the stored "3" back.
  for (const char* refused : {"0", "129", "abc", "-5"}) {
    Type(panel->division_field(), refused);
    panel->division_field()->EndEdit();
    EXPECT_EQ(panel->division_field()->text(), "3") << refused;
    EXPECT_TRUE(recorder->commands.empty()) << refused;
  }
  Type(panel->division_field(), "5");
  ASSERT_EQ(recorder->commands.size(), 1u);
  EXPECT_EQ(CommandSong::Cells(song.vertical_block).size(), 5u);

  // The orientation buttons turn the block over.
  wxCommandEvent event(wxEVT_RADIOBUTTON, panel->horizontal_button()->GetId());
  // The event is made by hand and names the button as its source, as a click would.
  event.SetEventObject(panel->horizontal_button());
  panel->horizontal_button()->GetEventHandler()->ProcessEvent(event);
  ASSERT_TRUE(PumpUntil([&] { return recorder->commands.size() == 2u; }));
  {
    core::ItemLock lock(*song.vertical_block);
    EXPECT_FALSE(song.vertical_block->vertical);
  }
  // The button's state is checked after the command, because it has to follow the block that was
  // changed.
  ASSERT_TRUE(PumpUntil([&] { return panel->horizontal_button()->GetValue(); }));
}

TEST_F(DetailEditTest, TypedMidiValuesGoToTheMessagesOfTheirKind) {
  const auto cell = CommandSong::Cells(song.horizontal_block)[0];
  // The selection mixes a control change and a Note On, so each edit shows which of the two
  // messages it reaches.
  SelectAll({cell, song.midi_icon});
  ASSERT_TRUE(panel->note_on_part()->IsShown());
  struct Case {
    ui::ywTextCtrl* field;
    const char* typed;
    const char* shown;
    int note_channel, note, velocity, duration;
    int cc_channel, cc_number;
  };
  // The cases build on each other. A typed channel is clamped to 1 to 16 and stored one lower:
  // "17" shows "16" and stores 15, "0" shows "1" and stores 0. A velocity of 200 becomes 127 and a
  // duration of -5 becomes 0.
  const Case cases[] = {
      {panel->note_on_channel_field(), "17", "16", 15, 60, 100, 0, 15, 20},  // a channel edit reaches both kinds
      {panel->note_on_channel_field(), "0", "1", 0, 60, 100, 0, 0, 20},
      {panel->note_field(), "72", "72", 0, 72, 100, 0, 0, 20},  // a note edit leaves the control change
      {panel->velocity_field(), "200", "127", 0, 72, 127, 0, 0, 20},
      {panel->duration_field(), "-5", "0", 0, 72, 127, 0, 0, 20},
      {panel->duration_field(), "30", "30", 0, 72, 127, 30, 0, 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.field->GetName().utf8_str()) + " " + c.typed);
    Type(c.field, c.typed);
    // The edit is ended before the text is read, so that the field shows the clamped value and not
    // what was typed.
    c.field->EndEdit();
    ASSERT_TRUE(PumpUntil([&] { return c.field->text() == c.shown; }));
    const core::MidiMessage note = Message(song.midi_icon);
    const core::MidiMessage cc = Message(cell);
    EXPECT_EQ(note.channel, c.note_channel);
    EXPECT_EQ(note.number, c.note);
    EXPECT_EQ(note.value, c.velocity);
    EXPECT_EQ(note.duration, c.duration);
    EXPECT_EQ(cc.channel, c.cc_channel);
    EXPECT_EQ(cc.number, c.cc_number);
    // The control change must keep the duration it was made with, also after the two duration
    // edits.
    EXPECT_EQ(cc.duration, CommandSong::ControlChange(0, 20, 1).duration);
  }

  // The box: every selected Note On gets 10 ticks, or none.
  Tick(panel->duration_check(), false);
  // Unticking stores -1, the mark for no duration. Ticking again gives 10 and does not bring back
  // the 30 typed before.
  EXPECT_EQ(Message(song.midi_icon).duration, -1);
  ASSERT_TRUE(PumpUntil([&] { return !panel->duration_field()->IsEnabled(); }));
  Tick(panel->duration_check(), true);
  EXPECT_EQ(Message(song.midi_icon).duration, 10);
  EXPECT_EQ(Message(cell).duration, CommandSong::ControlChange(0, 20, 1).duration);

  // The controller number of a control change leaves the note alone.
  Select(cell);
  Type(panel->cc_number_field(), "7");
  // A controller number is stored as typed, without the step of one that channels have.
  EXPECT_EQ(Message(cell).number, 7);
  EXPECT_EQ(Message(song.midi_icon).number, 72);
}

TEST_F(DetailEditTest, SoundPreviewMovesTheMarkerAndOneClickStopsIt) {
  {
    core::ItemLock lock(*song.sound_icon);
    // The audio is prepared for 44100 samples a second before the icon is selected, so that the
    // view gets its 4410 frames, a tenth of a second.
    song.sound_icon->prepare_audio(lock, 44100);
  }
  Select(song.sound_icon);
  ASSERT_EQ(panel->wave_view()->audio_data().frames, 4410);
  panel->StartPreview();
  ASSERT_TRUE(panel->previewing());
  const int first = panel->previewing() ? 1 : 0;
  panel->StartPreview();  // one voice at a time
  core::AudioBuffer buffer;
  buffer.Resize(2, 441);
  buffer.clear();
  // The test thread processes the buffer itself, in place of an audio thread, so the marker can be
  // read right after.
  EXPECT_TRUE(sampler->process(buffer));
  ASSERT_TRUE(panel->wave_view()->play_position());
  // One buffer of 441 frames out of 4410 puts the marker at 441 / 4410 = 0.1 of the waveform.
  EXPECT_FLOAT_EQ(*panel->wave_view()->play_position(), 0.1f);
  EXPECT_EQ(first, 1);

  // A single click on the waveform stops the voice; its end hides the marker.
  yoreva::testing::SendMouse(panel->wave_view(), wxEVT_LEFT_DOWN, wxPoint(5, 5));
  yoreva::testing::SendMouse(panel->wave_view(), wxEVT_LEFT_UP, wxPoint(5, 5));
  EXPECT_FALSE(panel->previewing());
  // The click ends the preview at once, but the marker goes with the voice, so the sampler gets
  // one more buffer to finish it.
  sampler->process(buffer);
  EXPECT_FALSE(panel->wave_view()->play_position());
}

TEST_F(DetailEditTest, APreviewOnTheAudioThreadMovesTheMarkerThroughTheGuiThread) {
  {
    core::ItemLock lock(*song.sound_icon);
    song.sound_icon->prepare_audio(lock, 44100);
  }
  Select(song.sound_icon);
  // The sampler is handed over as well, because the check mixes buffers itself while the panel
  // starts previews.
  testing::CheckPreviewsMixedOnTheAudioThread(*panel, *sampler);
}

TEST_F(DetailEditTest, ARangeDraggedOnTheWaveformGoesToTheShownItemAlone) {
  SelectAll({song.picture_icon, song.sound_icon});
  // The view's signal is raised directly with a range, as a finished drag would raise it. Both
  // icons are selected, but only the sound icon is shown in the waveform.
  panel->wave_view()->range_changed(core::AudioData::Range{100, 2000});
  ASSERT_TRUE(PumpUntil([&] { return recorder->commands.size() == 1u; }));
  const auto range = [](const std::shared_ptr<core::Icon>& icon) {
    core::ItemLock lock(*icon);
    return icon->range(lock);
  };
  EXPECT_EQ(range(song.sound_icon).begin, 100);
  EXPECT_EQ(range(song.sound_icon).end, 2000);
  // The picture icon keeps its untouched end of -1, although it is part of the selection.
  EXPECT_EQ(range(song.picture_icon).end, -1);
  // Through the range signal the view shows the stored range.
  ASSERT_TRUE(PumpUntil([&] { return panel->wave_view()->range()->begin == 100; }));

  // A block has no sound: the waveform is empty and its range reaches no item.
  Select(song.vertical_block);
  panel->wave_view()->range_changed(core::AudioData::Range{5, 50});
  Pump();
  // The count is still the one from the first drag, so the range sent for the block made no
  // command.
  EXPECT_EQ(recorder->commands.size(), 1u);
}

TEST_F(DetailEditTest, AStoppedPreviewIsSilentAndEndsWithItsPanel) {
  {
    core::ItemLock lock(*song.sound_icon);
    song.sound_icon->prepare_audio(lock, 44100);
  }
  testing::CheckStoppedPreviews(
      [&] {
        // Each call makes a new panel on the fixture's sampler, so the check can destroy it during
        // a preview and still process the voice that it leaves.
        auto* previewing = new DetailEditPanel(recorder);
        previewing->sampler = sampler;
        previewing->SetItems(core::ItemSelection(song.sound_icon), song.scene);
        Pump();
        return previewing;
      },
      *sampler);
}

namespace hub = platform::winmm::hub;

TEST_F(DetailEditTest, MidiPreviewsSendTheirMessagesAndANoteItsNoteOff) {
  // The hub is put in use and given its destination before the model is initialized, so that the
  // model finds the port among its output devices.
  hub::Use();
  hub::AddDestination("Synth:In");
  auto midi = std::make_unique<device::midi::YorevaRtMidiModel>();
  device::midi::MidiStream* stream = nullptr;
  {
    device::midi::MidiModel::Proof lock(*midi);
    midi->Initialize(lock);
    midi->Start(lock);
    // Notes and control changes are enabled on each output, as this test sends both. Each device
    // has its own lock, taken inside the model's.
    for (const auto& device : midi->GetOutputDevices(lock)) {
      device::midi::MidiDevice::Proof on(*device);
      device->SetEnableNote(on, true);
      device->SetEnableCC(on, true);
    }
    stream = midi->GetStream(lock);
  }
  ASSERT_NE(stream, nullptr);
  auto tracker = std::make_shared<core::MidiTracker>(true);
  tracker->set_output(stream);
  tracker->set_tempo(120.0f);
  panel->tracker = tracker;

  core::MidiMessage note = CommandSong::Note(60, 100);
  note.channel = 2;
  note.duration = 10;
  SetMessage(song.midi_icon, note);
  Select(song.midi_icon);
  // Take empties the hub's record. This call drops whatever was sent before the button is pressed.
  hub::Take();
  yoreva::testing::PressButton(static_cast<wxWindow*>(panel->note_on_part()->FindWindow(XRCID("preview_start"))));
  std::vector<hub::Sent> sent;
  ASSERT_TRUE(PumpUntil([&] {
    // Each Take returns only what is new, so the messages are gathered over the rounds until both
    // the note and its end have come.
    for (const auto& s : hub::Take()) sent.push_back(s);
    return sent.size() >= 2;
  }));
  EXPECT_EQ(sent[0].port, "Synth:In");
  // The status byte is 0x90 plus the stored channel 2. The note's end, checked next, is the same
  // status with velocity 0, which MIDI treats as a Note Off.
  EXPECT_EQ(sent[0].bytes, (std::vector<unsigned char>{0x92, 60, 100}));
  EXPECT_EQ(sent[1].bytes, (std::vector<unsigned char>{0x92, 60, 0}));
  // 10 ticks at 120 beats a minute: 10 / 24 of half a second.
  EXPECT_GE(sent[1].time - sent[0].time, std::chrono::milliseconds(200));
  // The time works out at 10 / 24 * 500 ms, about 208 ms, and the bound of 200 leaves some slack.
  // Exactly two messages means that the note was neither repeated nor ended twice.
  EXPECT_EQ(sent.size(), 2u);

  // The Control Change part's own button sends the cell's control change, once.
  const auto cell = CommandSong::Cells(song.vertical_block)[1];
  SetMessage(cell, CommandSong::ControlChange(3, 20, 2));
  Select(cell);
  ASSERT_TRUE(panel->cc_part()->IsShown());
  hub::Take();
  // The search starts at the part and not at the panel, because both parts have a button of this
  // name.
  yoreva::testing::PressButton(static_cast<wxWindow*>(panel->cc_part()->FindWindow(XRCID("preview_start"))));
  sent.clear();
  ASSERT_TRUE(PumpUntil([&] {
    for (const auto& s : hub::Take()) sent.push_back(s);
    return !sent.empty();
  }));
  // The first message ends the wait above, so this longer pump gives a second one time to show up
  // before the count is checked.
  Pump(300);
  for (const auto& s : hub::Take()) sent.push_back(s);
  ASSERT_EQ(sent.size(), 1u);
  // 0xB0 plus channel 3 gives 0xB3, followed by the controller number 20 and the value 2.
  EXPECT_EQ(sent[0].bytes, (std::vector<unsigned char>{0xB3, 20, 2}));

  // The stream comes from the model, so the tracker lets go of it before the model stops. Panel
  // and test then drop the tracker, and only after that is the model finalized and destroyed.
  tracker->set_output(nullptr);
  panel->tracker.reset();
  tracker.reset();
  {
    device::midi::MidiModel::Proof lock(*midi);
    midi->Stop(lock);
    midi->Finalize(lock);
  }
  midi.reset();
  hub::Reset();
}

// A hand dragging the icon that the details show moves it on the engine thread, under the icon's
// lock. The details and the song hear of it through slots that only post, so neither the drag
// nor the audio thread's ticks, which take the icon's lock meanwhile, wait for the GUI thread,
// busy elsewhere, and nothing slow runs under the icon's lock (the details lay themselves out on
// the GUI thread): the record of what ran under a lock stays empty. The details show the new
// place once it comes round.
TEST_F(DetailEditTest, AHandDragsTheShownIconWhileTheGuiThreadIsBusy) {
  Select(song.picture_icon);
  const auto hand = std::make_shared<core::Hand>(1);
  hand->joints[core::Hand::kPalmJoint].positionWorld.z = 0.3f;  // near the camera
  // Both centres get the same point, so the drag sees a hand that has already settled there.
  hand->filtered_centre = hand->centre = cv::Point2f(500, 300);
  for (int i = 0; i < 3; ++i) hand->half_closed.history.push(1);  // closed over the icon
  hand->half_closed.value = true;
  auto grab = std::make_shared<core::GrabAction>(std::weak_ptr<core::Session>(), hand);
  // The action starts in the middle of a drag with its target set, so one update moves the icon
  // and no grab has to be recognised first.
  grab->state = core::GrabAction::Dragging;
  grab->target = song.picture_icon;
  // The futures are declared out here because one made by std::async waits in its destructor until
  // its work is done. Inside the lambda, a drag that needed the GUI thread would then block it for
  // good.
  std::future<void> drag;
  std::future<void> ticks;
  // The bounds only end a drag or ticks that wait for the GUI thread, which pumps nothing here.
  const std::string under_a_lock = yoreva::testing::WorkUnderALock([&] {
    drag = std::async(std::launch::async, [&] { grab->update(); });
    ticks = std::async(std::launch::async, [&] {
      // The lock is taken anew for each of the 50 ticks, so the drag can get in between them.
      for (std::int64_t t = 1; t <= 50; ++t) {
        core::ItemLock lock(*song.picture_icon);
        song.picture_icon->on_tick(lock, 0, core::TickData{t, t, 0}, nullptr);
      }
    });
    // This wait runs on the GUI thread without pumping, and that is what keeps it busy during the
    // drag.
    EXPECT_EQ(drag.wait_for(std::chrono::seconds(60)), std::future_status::ready) << "the drag waits for the GUI thread";
    EXPECT_EQ(ticks.wait_for(std::chrono::seconds(60)), std::future_status::ready) << "the ticks wait for the GUI thread";
  });
  EXPECT_EQ(under_a_lock, "");
  // If the drag did wait for the GUI thread, pumping here lets it finish before the future is
  // destroyed.
  PumpUntil([&] { return drag.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
  // The icon is centred on the hand: 500 - 100 / 2 = 450 and 300 - 100 / 2 = 250, with its size
  // unchanged.
  EXPECT_EQ(CommandSong::RectOf(song.picture_icon), (core::Rect2f{450, 250, 100, 100}));
  EXPECT_TRUE(PumpUntil([&] { return PositionTexts()[0] == "450" && PositionTexts()[1] == "250"; }));
}

}  // namespace
}  // namespace yoreva::app
