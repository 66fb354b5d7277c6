#include "app/creator/MidiSourcePanel.h"

namespace yoreva::app {

MidiSourcePanel::MidiSourcePanel(wxWindow* parent) : StandInWindow(parent, wxID_ANY, wxDefaultSize, "panel", "MIDI") {}

MidiSourcePanel::~MidiSourcePanel() = default;

}  // namespace yoreva::app
