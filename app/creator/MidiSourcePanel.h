#pragma once
// The creator's palette of MIDI items, beside the sound palette; its note and control-change
// items come with the full palette. GUI thread only.
#include "app/creator/StandInWindow.h"

namespace yoreva::app {

class MidiSourcePanel : public StandInWindow {
 public:
  explicit MidiSourcePanel(wxWindow* parent);
  ~MidiSourcePanel() override;
};

}  // namespace yoreva::app
