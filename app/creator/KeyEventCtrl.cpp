/*
 * Builds a small dark child window that asks for the keyboard focus on a left click and then lets
 * the click go on to further handlers.
 */
#include "app/creator/KeyEventCtrl.h"

#include "app/component/Colours.h"

namespace yoreva::app {

KeyEventCtrl::KeyEventCtrl(wxWindow* parent)
    : wxWindow(parent, wxID_ANY, wxDefaultPosition, parent->FromDIP(wxSize(91, 20)), wxWANTS_CHARS, "panel") {
  SetBackgroundColour(colours::kDarkBackground);
  Bind(wxEVT_LEFT_DOWN, &KeyEventCtrl::OnLeftDown, this);
}

KeyEventCtrl::~KeyEventCtrl() = default;

void KeyEventCtrl::OnLeftDown(wxMouseEvent& event) {
  SetFocus();
  event.Skip();
}

}  // namespace yoreva::app
