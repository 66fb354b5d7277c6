#pragma once
// The MIDI message that triggers one timeline cue: a small painted field that shows it ("Ch 10
// Note 36", "Ch 2 CC 64"). While the control has the focus it learns: each Note On or Control
// Change arriving on the MIDI model's input stream becomes the cue's trigger through one undoable
// command; the context menu's "Clear" removes it. Without a bound cue it is blank and learns
// nothing.
//
// Threads: the handlers, SetQ and the commands run on the GUI thread. Messages arrive on the MIDI
// input thread: the slot reads the bound cue under a lock of its own and only posts the command.
// The model's stream signal fires on whatever thread changes the stream, with the model's mutex
// held: the slot only posts a re-read of the model's stream. Posted calls hold the control weakly,
// and the destructor waits for a message slot that is running.
#include "core/model/Timeline.h"

#include <boost/signals2/connection.hpp>
#include <wx/window.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace yoreva::device::midi {
class MidiModel;
class MidiStream;
}  // namespace yoreva::device::midi

namespace yoreva::app {

class MidiEventCtrl : public wxWindow {
 public:
  static constexpr int kClearId = 6077;

  MidiEventCtrl(wxWindow* parent, const wxString& name);
  ~MidiEventCtrl() override;

  bool AcceptsFocus() const override { return true; }
  // The MIDI device model (may be empty), given once by the creator's handler.
  void SetMidiModel(std::shared_ptr<device::midi::MidiModel> model);
  // The input stream to learn from (may be null). GUI thread.
  void SetMidiInput(device::midi::MidiStream* stream);
  // Binds the control to a cue (may be empty).
  void SetQ(std::shared_ptr<core::Timeline::Q> q);
  // A message from the input stream; any thread.
  void OnMidiMessage(const std::vector<unsigned char>& bytes);

  // The text of a trigger: "Ch %d Note %d", "Ch %d CC %d", or empty.
  static std::string FormatMidiEvent(core::MidiEvent key);

  device::midi::MidiStream* midi_input = nullptr;
  core::MidiEvent midi_event = 0;
  std::string text;
  bool learning = false;
  std::shared_ptr<device::midi::MidiModel> midi_model;
  boost::signals2::scoped_connection cue_connection;
  boost::signals2::scoped_connection model_connection;
  boost::signals2::scoped_connection input_connection;

  // The bound cue.
  std::shared_ptr<core::Timeline::Q> GetQ() const;

 private:
  void UpdateFromQ();
  void Learn(const std::shared_ptr<core::Timeline::Q>& cue, core::MidiEvent key);
  void OnPaint(wxPaintEvent& event);
  void OnLeftDown(wxMouseEvent& event);
  void OnRightDown(wxMouseEvent& event);
  void OnSetFocus(wxFocusEvent& event);
  void OnKillFocus(wxFocusEvent& event);

  // What the message slot reaches: it holds this, never the control.
  struct Learner {
    std::mutex mutex;
    std::shared_ptr<core::Timeline::Q> cue;  // under mutex
    std::weak_ptr<bool> token;
    MidiEventCtrl* control = nullptr;
  };
  static void Receive(Learner& learner, const std::vector<unsigned char>& bytes);
  // The model's current stream taken as the input, under the model's mutex.
  void ReadModelStream();

  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  std::shared_ptr<Learner> learner_;

  wxDECLARE_EVENT_TABLE();
};

}  // namespace yoreva::app
