/*
 * Creates the control as a plain dark window with a set starting size.
 */
#include "app/creator/MidiEventCtrl.h"

#include "app/component/Colours.h"
#include "device/midi/MidiModel.h"

namespace yoreva::app {

// The parent scales the size because this window does not exist yet.
MidiEventCtrl::MidiEventCtrl(wxWindow* parent, const wxString& name)
    : wxWindow(parent, wxID_ANY, wxDefaultPosition, parent->FromDIP(wxSize(91, 20)), 0, name) {
  SetBackgroundColour(colours::kDarkBackground);
}

MidiEventCtrl::~MidiEventCtrl() = default;

}  // namespace yoreva::app
