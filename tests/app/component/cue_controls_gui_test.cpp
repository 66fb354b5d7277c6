#include "app/component/KeyEventCtrl.h"
#include "app/component/MidiEventCtrl.h"
#include "app/component/NumRepeatCtrl.h"

#include "app/App.h"
#include "app/TimelineFixture.h"
#include "app/creator/ICommand.h"
#include "common/ui/ywButton.h"
#include "device/midi/YorevaRtMidiModel.h"
#include "platform/winmm/MidiHub.h"

#include "support/WxTestApp.h"

#include <gtest/gtest.h>
#include <wx/menu.h>
#include <wx/textctrl.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace yoreva::app {
namespace {

using yoreva::testing::Grab;
using yoreva::testing::Shown;
using yoreva::testing::PixelAt;
using yoreva::testing::Pump;
using yoreva::testing::PumpUntil;
using yoreva::testing::SendMouse;
using yoreva::testing::TestFrame;
using Cue = std::shared_ptr<core::Timeline::Q>;
using Bytes = std::vector<unsigned char>;
namespace hub = platform::winmm::hub;

// A cue of a 4-bar scene in a frame that records the commands the controls run.
class CueControlTest : public ::testing::Test {
 protected:
  CueControlTest() : frame(wxSize(400, 200)) {
    frame->Bind(EVT_COMMAND_HISTORY, [this](CommandHistoryEvent& e) { commands.push_back(e.GetCommand()); });
    cue = song.MakeCue(song.AddScene(L"A"));
    song.SetCues({cue});
  }
  ~CueControlTest() override { static_cast<App*>(wxTheApp)->popup_menu_function = nullptr; }

  int Repeat() {
    core::ItemLock lock(*cue);
    return cue->repeat;
  }
  core::KeyEvent Key() {
    core::ItemLock lock(*cue);
    return cue->key_event(lock);
  }
  core::MidiEvent Midi() {
    core::ItemLock lock(*cue);
    return cue->midi_event(lock);
  }
  // Context menus answer `id` at once; `menus` counts them.
  void AnswerMenus(int id) {
    static_cast<App*>(wxTheApp)->popup_menu_function = [this, id](wxWindow*, wxMenu*, const wxPoint&) {
      ++menus;
      return id;
    };
  }

  yoreva::testing::TimelineFixture song;
  TestFrame frame;
  Cue cue;
  std::vector<std::shared_ptr<ICommand>> commands;
  int menus = 0;
};

TEST_F(CueControlTest, TypedRepeatCountsAreCheckedAndEachChangeIsOneCommand) {
  auto* control = new NumRepeatCtrl(frame.get());
  control->SetSize(wxSize(50, 20));
  control->SetQ(cue);
  EXPECT_EQ(control->text, L"1");
  const auto type = [&](const wxString& typed) {
    control->ShowPopup();
    control->popup->text_ctrl->ChangeValue(typed);
    wxCommandEvent enter(wxEVT_TEXT_ENTER, control->popup->text_ctrl->GetId());
    control->popup->text_ctrl->GetEventHandler()->ProcessEvent(enter);
    Pump();
  };
  struct Case {
    const char* typed;
    int stored;
    std::size_t commands;
    const wchar_t* shown;
  } const cases[] = {
      {"100", 32, 1, L"32"}, {"0", 32, 1, L"32"}, {"-5", 32, 1, L"32"}, {"abc", 32, 1, L"32"},
      {"32", 32, 1, L"32"},  // the value already stored
      {"-1", -1, 2, L"\u221E"},
  };
  for (const Case& c : cases) {
    type(c.typed);
    EXPECT_EQ(Repeat(), c.stored) << c.typed;
    EXPECT_EQ(commands.size(), c.commands) << c.typed;
    EXPECT_EQ(control->text, c.shown) << c.typed;
    EXPECT_EQ(control->popup->text_ctrl->GetValue(), wxString(c.shown)) << c.typed;
  }
  // The buttons: 3, then endless.
  for (const int id : {6012, 6008}) {
    control->ShowPopup();
    wxCommandEvent click(wxEVT_BUTTON, id);
    control->popup->entries.front().button->GetEventHandler()->ProcessEvent(click);
    Pump();
  }
  EXPECT_EQ(Repeat(), -1);
  EXPECT_EQ(commands.size(), 4u);
  EXPECT_EQ(control->text, L"\u221E");
  // Undo reaches the control through the cue.
  commands.back()->Undo();
  EXPECT_TRUE(PumpUntil([&] { return control->text == L"3"; }));
  // Unbound, it is disabled and a click opens nothing.
  control->SetQ(nullptr);
  EXPECT_FALSE(control->IsEnabled());
  SendMouse(control, wxEVT_LEFT_DOWN, wxPoint(5, 5));
  EXPECT_FALSE(control->popup->IsShown());
}

// A key as the toolkit delivers it to the control.
void PressKey(wxWindow* window, int code, bool ctrl = false, bool alt = false, bool shift = false) {
  wxKeyEvent key(wxEVT_KEY_DOWN);
  key.m_keyCode = code;
  key.SetControlDown(ctrl);
  key.SetAltDown(alt);
  key.SetShiftDown(shift);
  key.SetEventObject(window);
  window->GetEventHandler()->ProcessEvent(key);
  Pump();
}

TEST_F(CueControlTest, CapturedKeysBecomeTheCuesKeyOneCommandEach) {
  auto* other = new wxTextCtrl(frame.get(), wxID_ANY, "", wxPoint(200, 0));
  auto* control = new KeyEventCtrl(frame.get());
  control->SetSize(wxSize(91, 20));
  control->SetQ(cue);
  PressKey(control, 'A');
  EXPECT_EQ(Key(), core::KeyEvent{}) << "keys pass while not capturing";
  // The focus starts the capture, with its frame; losing it ends both, and keys pass again. The
  // pixels are read as the control leaves them: it repaints itself.
  control->SetFocus();
  ASSERT_TRUE(PumpUntil([&] { return control->capturing; }));
  EXPECT_EQ(PixelAt(Shown(control), 0, 10), wxColour(0, 180, 255));
  other->SetFocus();
  ASSERT_TRUE(PumpUntil([&] { return !control->capturing; }));
  EXPECT_EQ(PixelAt(Shown(control), 0, 10), wxColour(26, 25, 25)) << "no frame";
  PressKey(control, 'A');
  EXPECT_EQ(Key(), core::KeyEvent{});
  // So does a click.
  SendMouse(control, wxEVT_LEFT_DOWN, wxPoint(5, 5));
  ASSERT_TRUE(control->capturing);
  const wxImage frame_shown = Shown(control);
  EXPECT_EQ(PixelAt(frame_shown, 0, 10), wxColour(0, 180, 255));
  EXPECT_EQ(PixelAt(frame_shown, 1, 10), wxColour(26, 25, 25));

  struct Case {
    int code;
    bool ctrl, alt, shift;
    core::KeyEvent stored;
    const char* shown;
    std::size_t commands;
  } const cases[] = {
      {'A', false, false, false, {65, 0}, "A", 1},
      {'K', true, true, false, {75, 3}, "Ctrl+Alt+K", 2},
      {WXK_SHIFT, false, false, true, {75, 3}, "Ctrl+Alt+K", 2},  // a modifier alone
      {WXK_ESCAPE, false, false, false, {0, 0}, "", 3},
  };
  for (const Case& c : cases) {
    PressKey(control, c.code, c.ctrl, c.alt, c.shift);
    EXPECT_EQ(Key(), c.stored) << c.shown;
    EXPECT_EQ(control->text, c.shown);
    EXPECT_EQ(commands.size(), c.commands) << c.shown;
  }
  // "Clear" from the menu, only when a key is assigned.
  AnswerMenus(KeyEventCtrl::kClearId);
  SendMouse(control, wxEVT_RIGHT_DOWN, wxPoint(5, 5));
  EXPECT_EQ(menus, 0);
  PressKey(control, 'B');
  SendMouse(control, wxEVT_RIGHT_DOWN, wxPoint(5, 5));
  Pump();
  EXPECT_EQ(menus, 1);
  EXPECT_EQ(Key(), core::KeyEvent{});
  EXPECT_EQ(commands.size(), 5u);
  // Unbound: blank, keys pass.
  control->SetQ(nullptr);
  PressKey(control, 'C');
  EXPECT_EQ(commands.size(), 5u);
}

// The control learning from the MIDI model's input on the hub of virtual ports.
class MidiLearnTest : public CueControlTest {
 protected:
  MidiLearnTest() {
    hub::Use();
    hub::AddSource("Pads:Out");
    midi = std::make_shared<device::midi::YorevaRtMidiModel>();
    device::midi::MidiModel::Proof lock(*midi);
    midi->Initialize(lock);
    midi->Start(lock);
    for (const auto& device : midi->GetInputDevices(lock)) {
      device::midi::MidiDevice::Proof on(*device);
      device->SetEnableNote(on, true);
      device->SetEnableCC(on, true);
    }
  }
  ~MidiLearnTest() override {
    {
      device::midi::MidiModel::Proof lock(*midi);
      midi->Stop(lock);
      midi->Finalize(lock);
    }
    midi.reset();
    hub::Reset();
  }

  void Send(const Bytes& message) {
    hub::Inject("Pads:Out", message);
    hub::Flush();
    Pump();
  }

  std::shared_ptr<device::midi::YorevaRtMidiModel> midi;
};

TEST_F(MidiLearnTest, AFocusedControlLearnsNoteOnAndControlChange) {
  auto* other = new wxTextCtrl(frame.get(), wxID_ANY, "", wxPoint(200, 0));
  auto* control = new MidiEventCtrl(frame.get(), "panel");
  control->SetSize(wxSize(91, 20));
  control->SetMidiModel(midi);
  Pump();
  ASSERT_NE(control->midi_input, nullptr);
  control->SetQ(cue);

  Send({0x99, 0x24, 0x7F});
  EXPECT_EQ(Midi(), 0) << "unfocused, it learns nothing";
  control->SetFocus();
  ASSERT_TRUE(PumpUntil([&] { return control->learning; }));
  Send({0x80, 0x24, 0x00});  // Note Off
  EXPECT_EQ(Midi(), 0);
  EXPECT_TRUE(commands.empty());
  struct Case {
    Bytes message;
    core::MidiEvent stored;
    const char* shown;
  } const cases[] = {
      {{0x99, 0x24, 0x7F}, 0x9924, "Ch 10 Note 36"},
      {{0xB1, 0x40, 0x7F}, 0xB140, "Ch 2 CC 64"},
      {{0x93, 0x45, 0x00}, 0x9345, "Ch 4 Note 69"},  // a Note On of velocity 0 is a Note On
  };
  for (const Case& c : cases) {
    Send(c.message);
    EXPECT_TRUE(PumpUntil([&] { return control->text == c.shown; })) << c.shown;
    EXPECT_EQ(Midi(), c.stored) << c.shown;
  }
  EXPECT_EQ(commands.size(), 3u);
  const wxImage shown = Grab(control);
  EXPECT_EQ(PixelAt(shown, 0, 10), wxColour(0, 180, 255));

  // "Clear" from the menu: one command, and its undo brings the trigger back.
  AnswerMenus(MidiEventCtrl::kClearId);
  SendMouse(control, wxEVT_RIGHT_DOWN, wxPoint(5, 5));
  EXPECT_EQ(menus, 1);
  EXPECT_EQ(Midi(), 0);
  EXPECT_TRUE(PumpUntil([&] { return control->text.empty(); }));
  ASSERT_EQ(commands.size(), 4u);
  commands.back()->Undo();
  EXPECT_TRUE(PumpUntil([&] { return control->text == "Ch 4 Note 69"; }));
  EXPECT_EQ(Midi(), 0x9345);
  commands.back()->Redo();
  EXPECT_TRUE(PumpUntil([&] { return control->text.empty(); }));
  // With nothing assigned the right button shows no menu.
  SendMouse(control, wxEVT_RIGHT_DOWN, wxPoint(5, 5));
  EXPECT_EQ(menus, 1);
  Send({0xB1, 0x40, 0x7F});
  EXPECT_TRUE(PumpUntil([&] { return control->text == "Ch 2 CC 64"; }));
  const std::size_t learnt = commands.size();

  // Unbound while focused: deaf and blank.
  control->SetQ(nullptr);
  Send({0x99, 0x30, 0x7F});
  EXPECT_EQ(commands.size(), learnt);
  EXPECT_EQ(control->text, "");
  // Focus elsewhere: deaf again.
  control->SetQ(cue);
  other->SetFocus();
  ASSERT_TRUE(PumpUntil([&] { return !control->learning; }));
  Send({0x99, 0x30, 0x7F});
  EXPECT_EQ(Midi(), 0xB140);
  EXPECT_EQ(commands.size(), learnt);
}

// The device settings' refresh makes the model's stream anew; the model's signal only posts the
// control's re-read. A focus that comes before the re-read has run learns from the new stream.
TEST_F(MidiLearnTest, AFocusRightAfterTheModelReplacedItsStreamListensToTheNewOne) {
  auto* control = new MidiEventCtrl(frame.get(), "panel");
  control->SetSize(wxSize(91, 20));
  control->SetMidiModel(midi);
  control->SetQ(cue);
  Pump();
  device::midi::MidiStream* before = control->midi_input;
  ASSERT_NE(before, nullptr);
  {
    device::midi::MidiModel::Proof lock(*midi);
    midi->Refresh(lock);
    for (const auto& device : midi->GetInputDevices(lock)) {
      device::midi::MidiDevice::Proof on(*device);
      device->SetEnableNote(on, true);
    }
  }
  wxFocusEvent focus(wxEVT_SET_FOCUS, control->GetId());
  focus.SetEventObject(control);
  control->GetEventHandler()->ProcessEvent(focus);
  ASSERT_TRUE(control->learning);
  hub::Inject("Pads:Out", {0x99, 0x24, 0x7F});
  hub::Flush();
  EXPECT_TRUE(PumpUntil([&] { return Midi() == 0x9924; })) << "the note on the new stream is learnt";
}

// The hub's thread sends while the GUI thread rebinds the control to other cues, changes the
// model's stream and finally destroys the control: nothing runs on a cue or control that is gone.
TEST_F(MidiLearnTest, LearningWhileTheHubSendsAndTheBoundCueChanges) {
  std::vector<Cue> cues{cue, song.MakeCue(song.model->scenes.front()), song.MakeCue(song.model->scenes.front())};
  song.SetCues(cues);
  auto* control = new MidiEventCtrl(frame.get(), "panel");
  control->SetSize(wxSize(91, 20));
  control->SetMidiModel(midi);
  control->SetQ(cue);
  control->SetFocus();
  ASSERT_TRUE(PumpUntil([&] { return control->learning; }));

  std::atomic<bool> stop{false};
  std::thread sender([&] {
    unsigned char note = 0;
    while (!stop) {
      hub::Inject("Pads:Out", {0x90, static_cast<unsigned char>(note++ & 0x7F), 0x40});
      std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
  });
  for (int i = 0; i < 60; ++i) {
    control->SetQ(i % 4 == 3 ? nullptr : cues[static_cast<std::size_t>(i) % cues.size()]);
    if (i % 20 == 10) {
      device::midi::MidiModel::Proof lock(*midi);
      for (const auto& device : midi->GetInputDevices(lock)) {
        device::midi::MidiDevice::Proof on(*device);
        device->SetEnableCC(on, i % 40 == 10);
      }
    }
    Pump(5);
  }
  control->Destroy();
  Pump(20);
  stop = true;
  sender.join();
  hub::Flush();
  Pump(50);
  EXPECT_FALSE(commands.empty());
}

}  // namespace
}  // namespace yoreva::app
