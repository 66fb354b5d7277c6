/*
 * Shows the MIDI message bound to one timeline cue and learns a new one while the control has the
 * focus. A stream slot runs Receive, which touches only the shared learner, under its mutex, and
 * posts Learn to the GUI thread, where a command changes the cue. The cue's signal then posts
 * UpdateFromQ to refresh the displayed event. A stream change in the model likewise arrives as a
 * posted ReadModelStream.
 */
#include "app/component/MidiEventCtrl.h"

#include "app/component/ContextMenu.h"
#include "app/component/GuiPost.h"
#include "app/creator/TimelineCommands.h"
#include "core/stream/Stream.h"
#include "device/midi/MidiModel.h"

#include <wx/dcbuffer.h>
#include <wx/menu.h>

#include <cstdio>

namespace yoreva::app {

namespace {

const wxColour kLearnFrame(0, 180, 255);

}  // namespace

// clang-format off
wxBEGIN_EVENT_TABLE(MidiEventCtrl, wxWindow)
  EVT_PAINT(MidiEventCtrl::OnPaint)
  EVT_LEFT_DOWN(MidiEventCtrl::OnLeftDown)
  EVT_RIGHT_DOWN(MidiEventCtrl::OnRightDown)
  EVT_SET_FOCUS(MidiEventCtrl::OnSetFocus)
  EVT_KILL_FOCUS(MidiEventCtrl::OnKillFocus)
wxEND_EVENT_TABLE()
// clang-format on

MidiEventCtrl::MidiEventCtrl(wxWindow* parent, const wxString& name)
    : wxWindow(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, name), learner_(std::make_shared<Learner>()) {
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  SetBackgroundColour(wxColour(26, 25, 25));
  SetForegroundColour(*wxWHITE);
  // Receive reaches the control through these two fields, so the input slot need not capture
  // `this`.
  learner_->token = alive_;
  learner_->control = this;
}

MidiEventCtrl::~MidiEventCtrl() {
  // Disconnecting comes first so that no new slot calls start while the rest is taken down.
  input_connection.disconnect();
  model_connection.disconnect();
  cue_connection.disconnect();
  // A message slot that is still running holds the learner, not the control; waiting for its
  // lock lets it finish reading, and a later one finds no cue.
  {
    std::lock_guard<std::mutex> lock(learner_->mutex);
    learner_->cue.reset();
  }
  // Drops the control's hold on the token that posted calls check before they touch the control.
  alive_.reset();
}

// Takes apart the value that Receive builds: the status byte above the number. For 0x933C the
// channel is 3 + 1 = 4 and the number 60, giving "Ch 4 Note 60". Anything but note on or control
// change, including 0 for no event, gives an empty text.
std::string MidiEventCtrl::FormatMidiEvent(core::MidiEvent key) {
  const int channel = ((key >> 8) & 0x0F) + 1;
  const int number = key & 0xFF;
  char buffer[32];
  if ((key & 0xF000) == 0x9000) {
    std::snprintf(buffer, sizeof buffer, "Ch %d Note %d", channel, number);
  } else if ((key & 0xF000) == 0xB000) {
    std::snprintf(buffer, sizeof buffer, "Ch %d CC %d", channel, number);
  } else {
    return {};
  }
  return buffer;
}

std::shared_ptr<core::Timeline::Q> MidiEventCtrl::GetQ() const {
  // The copy keeps the cue alive after the mutex is released, so callers can take the item lock
  // without holding the learner's mutex.
  std::lock_guard<std::mutex> lock(learner_->mutex);
  return learner_->cue;
}

void MidiEventCtrl::SetMidiModel(std::shared_ptr<device::midi::MidiModel> model) {
  input_connection.disconnect();
  model_connection.disconnect();
  midi_model = std::move(model);
  if (!midi_model) return;
  // The same proof covers connecting and reading the current stream below, so that no stream
  // change falls between the two.
  device::midi::MidiModel::Proof proof(*midi_model);
  // The signal fires with the model's mutex held, on the thread that changes the stream: only a
  // re-read is posted, which takes the stream that is current by then (a stream announced and
  // replaced in between is never touched).
  model_connection = midi_model->ConnectStream(
      proof, [this, token = std::weak_ptr<bool>(alive_)](device::midi::MidiStream*) {
        PostWhileAlive(token, [this] { ReadModelStream(); });
      });
  SetMidiInput(midi_model->GetStream(proof));
}

void MidiEventCtrl::ReadModelStream() {
  if (!midi_model) return;
  device::midi::MidiModel::Proof proof(*midi_model);
  SetMidiInput(midi_model->GetStream(proof));
}

void MidiEventCtrl::SetMidiInput(device::midi::MidiStream* stream) {
  input_connection.disconnect();
  midi_input = stream;
  // Outside learning the stream is only remembered. The disconnect above makes repeated calls with
  // the same stream harmless: there is one connection at most.
  if (midi_input && learning) {
    input_connection = midi_input->ConnectInput(
        [learner = learner_](const std::vector<unsigned char>& bytes) { Receive(*learner, bytes); });
  }
}

void MidiEventCtrl::SetQ(std::shared_ptr<core::Timeline::Q> q) {
  cue_connection.disconnect();
  {
    // The swap is made under the mutex because Receive may be reading the cue on a MIDI thread at
    // the same moment.
    std::lock_guard<std::mutex> lock(learner_->mutex);
    learner_->cue = q;
  }
  if (q) {
    core::ItemLock lock(*q);
    cue_connection = q->connect_midi_event(lock, [this, token = std::weak_ptr<bool>(alive_)](const core::MidiEvent&) {
      PostWhileAlive(token, [this] { UpdateFromQ(); });
    });
  }
  UpdateFromQ();
}

void MidiEventCtrl::UpdateFromQ() {
  // With no cue bound the event stays 0, which gives an empty text and keeps the context menu
  // closed.
  midi_event = 0;
  if (const std::shared_ptr<core::Timeline::Q> q = GetQ()) {
    core::ItemLock lock(*q);
    midi_event = q->midi_event(lock);
  }
  text = FormatMidiEvent(midi_event);
  Refresh();
}

void MidiEventCtrl::OnMidiMessage(const std::vector<unsigned char>& bytes) { Receive(*learner_, bytes); }

void MidiEventCtrl::Receive(Learner& learner, const std::vector<unsigned char>& bytes) {
  std::lock_guard<std::mutex> lock(learner.mutex);
  // The cue is captured together with the key. If another cue is bound before the posted call
  // runs, the key still goes to the one bound when the message came.
  const std::shared_ptr<core::Timeline::Q> cue = learner.cue;
  if (!cue || bytes.size() != 3) return;
  const unsigned char status = bytes[0];
  // Masking off the channel accepts note on and control change on all 16 channels. Note off (0x80)
  // is refused, so releasing a key does not learn a second event.
  if ((status & 0xF0) != 0x90 && (status & 0xF0) != 0xB0) return;
  // Status 0x93 with note 60 gives 147 * 256 + 60 = 0x933C. The third byte, velocity or controller
  // value, is not part of the event.
  const auto key = static_cast<core::MidiEvent>(status * 256 + bytes[1]);
  MidiEventCtrl* control = learner.control;
  PostWhileAlive(learner.token, [control, cue, key] { control->Learn(cue, key); });
}

void MidiEventCtrl::Learn(const std::shared_ptr<core::Timeline::Q>& cue, core::MidiEvent key) {
  if (!cue) return;
  if (const std::shared_ptr<QMidiEventCommand> command = MakeQMidiEventCommand(cue, key)) ExecuteCommand(this, command);
}

void MidiEventCtrl::OnPaint(wxPaintEvent&) {
  wxAutoBufferedPaintDC dc(this);
  dc.SetBackground(wxBrush(GetBackgroundColour()));
  dc.Clear();
  if (!GetQ()) return;
  const wxRect all(GetClientSize());
  if (learning) {
    dc.SetPen(wxPen(kLearnFrame, FromDIP(1), wxPENSTYLE_SOLID));
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    dc.DrawRectangle(all);
  }
  dc.SetFont(GetFont());
  dc.SetTextForeground(*wxWHITE);
  dc.DrawLabel(wxString::FromUTF8(text), all, wxALIGN_RIGHT | wxALIGN_CENTER_VERTICAL);
}

void MidiEventCtrl::OnLeftDown(wxMouseEvent& event) {
  // This only turns the frame on; the stream is connected in OnSetFocus, which the skipped click
  // can lead to.
  learning = true;
  Refresh();
  event.Skip();
}

void MidiEventCtrl::OnSetFocus(wxFocusEvent& event) {
  // Must be set before the stream is taken below, since SetMidiInput connects only while learning.
  learning = true;
  // The stream the control last took may be gone by now: the model replaces it (its devices
  // refreshed, say) before the posted re-read has run. The model's current one is read instead.
  if (midi_model) {
    ReadModelStream();
  } else {
    // Without a model, the stream last handed to SetMidiInput is passed in again, now to be
    // connected.
    SetMidiInput(midi_input);
  }
  Refresh();
  event.Skip();
}

void MidiEventCtrl::OnKillFocus(wxFocusEvent& event) {
  // Only the connection goes; `midi_input` is kept for the next focus. A key already posted by
  // Receive is still learned.
  input_connection.disconnect();
  learning = false;
  Refresh();
  event.Skip();
}

void MidiEventCtrl::OnRightDown(wxMouseEvent&) {
  // 0x0FFF is the largest value whose status nibble is 0, so such an event has nothing to clear.
  // Learned events begin at 0x9000.
  if (midi_event <= 0x0FFF) return;
  wxMenu menu;
  menu.Append(kClearId, _("Clear"), wxString());
  if (PopupContextMenu(this, &menu) == kClearId) {
    // The cue is fetched after the menu has closed, so the clear goes to the cue bound at that
    // point.
    if (const std::shared_ptr<core::Timeline::Q> q = GetQ())
      if (const std::shared_ptr<QMidiEventCommand> command = CreateQMidiEventCommand(q, 0)) ExecuteCommand(this, command);
    Refresh();
  }
}

}  // namespace yoreva::app
