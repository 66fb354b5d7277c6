#pragma once
// The "OSC" page of the device settings: the output (on or off, host and port) that sends what
// the performance does, and the input (on or off, port, and whether messages from other
// computers are taken) that starts, stops and steers it. A switch takes effect at once; a host
// or port takes effect with Return or when its field loses the focus, and one that is not valid
// is said under its side and changes nothing. Each side's state shows under it: where it sends
// or listens, or why it could not (a host that cannot be resolved, a port that cannot be bound).
// GUI thread only.
#include "app/OscService.h"
#include "app/setting/SettingConnection.h"

#include <wx/checkbox.h>
#include <wx/panel.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <memory>

namespace yoreva::app {

class OscSettingPanel : public wxPanel {
 public:
  // Without a service the page shows the settings tree's values and changes nothing.
  OscSettingPanel(wxWindow* parent, std::shared_ptr<OscService> service);
  ~OscSettingPanel() override;

  wxCheckBox* output_enabled;
  wxTextCtrl* output_host;
  wxTextCtrl* output_port;
  wxStaticText* output_status;
  wxCheckBox* input_enabled;
  wxTextCtrl* input_port;
  wxCheckBox* input_network;
  wxStaticText* input_status;
  std::shared_ptr<OscService> service;

 private:
  // Takes the controls' values: what is valid is applied, what is not is said.
  void ApplyControls();
  void ShowValues();
  void ShowStatuses();
  void ShowStatus(wxStaticText* label, const device::osc::OscStatus& status, bool output);
  // The window grows to the page when a status line grew.
  void FitPage();

  device::osc::OscSettings shown_;
  wxString output_problem_;
  wxString input_problem_;
  boost::signals2::scoped_connection output_connection_;
  boost::signals2::scoped_connection input_connection_;
  DeferredCalls deferred_;
};

}  // namespace yoreva::app
