#pragma once
// The "MIDI Assign" control of the timeline editor: the MIDI message that triggers the selected
// cue. It keeps the MIDI device model whose input it would learn from and the cue it is bound to;
// learning and showing the message come with the full control. GUI thread only.
#include "core/model/Timeline.h"

#include <wx/window.h>

#include <memory>

namespace yoreva::device::midi {
class MidiModel;
}

namespace yoreva::app {

class MidiEventCtrl : public wxWindow {
 public:
  MidiEventCtrl(wxWindow* parent, const wxString& name);
  ~MidiEventCtrl() override;

  // The MIDI device model (may be empty), given once by the creator's handler.
  void SetMidiModel(const std::shared_ptr<device::midi::MidiModel>& model) { midi_model = model; }
  // The cue to edit (may be empty).
  void SetQ(const std::shared_ptr<core::Timeline::Q>& cue) { q = cue; }

  std::shared_ptr<device::midi::MidiModel> midi_model;
  std::shared_ptr<core::Timeline::Q> q;
};

}  // namespace yoreva::app
