/*
 * Builds the OSC page and keeps three things in step: the controls, the last accepted settings in
 * shown_, and the service. The user's events end in ApplyControls, which copies the valid fields
 * over shown_, hands the result to the service and redraws the status lines. Status signals from
 * the service come back through deferred_ and only redraw, so they leave what is being typed
 * alone. A refused host or port hides the service's status on its side until the next
 * ApplyControls clears the problem.
 */
#include "app/setting/OscSettingPanel.h"

#include <wx/intl.h>
#include <wx/sizer.h>

#include <algorithm>

namespace yoreva::app {

namespace osc = device::osc;

namespace {

// The widest a status line grows before it wraps.
constexpr int kStatusWidth = 420;

// Writes port only on success, so a caller can pass a setting directly and keep its old value when
// the text is refused. ToLong alone would let a sign through: "+80" converts to 80 and is stopped
// by the digit loop. Five characters are enough for 65535, and that limit keeps the number small
// before the cast to int.
bool ParsePort(const wxString& text, int& port) {
  long value = 0;
  if (text.empty() || text.size() > 5 || !text.ToLong(&value) || !osc::IsOscPort(value)) return false;
  for (const wxUniChar c : text) {
    if (c < '0' || c > '9') return false;
  }
  port = static_cast<int>(value);
  return true;
}

wxString PortText(int port) { return wxString::Format("%d", port); }

}  // namespace

OscSettingPanel::OscSettingPanel(wxWindow* parent, std::shared_ptr<OscService> osc_service)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxNO_BORDER, "panel"),
      service(std::move(osc_service)) {
  // Without a service shown_ stays as it was default-constructed, and the page shows that.
  if (service) shown_ = service->settings();

  auto* output_label = new wxStaticText(this, wxID_ANY, _("Output"), wxDefaultPosition, wxDefaultSize, 0, "staticText");
  output_enabled = new wxCheckBox(this, wxID_ANY, _("Send the performance over OSC"), wxDefaultPosition, wxDefaultSize, 0,
                                  wxDefaultValidator, "checkBox");
  auto* host_label = new wxStaticText(this, wxID_ANY, _("Host :"), wxDefaultPosition, wxDefaultSize, 0, "staticText");
  output_host = new wxTextCtrl(this, wxID_ANY, wxString(), wxDefaultPosition, FromDIP(wxSize(200, -1)), wxTE_PROCESS_ENTER,
                               wxDefaultValidator, "text");
  auto* output_port_label = new wxStaticText(this, wxID_ANY, _("Port :"), wxDefaultPosition, wxDefaultSize, 0, "staticText");
  output_port = new wxTextCtrl(this, wxID_ANY, wxString(), wxDefaultPosition, FromDIP(wxSize(80, -1)), wxTE_PROCESS_ENTER,
                               wxDefaultValidator, "text");
  output_status = new wxStaticText(this, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize, 0, "staticText");

  auto* input_label = new wxStaticText(this, wxID_ANY, _("Input"), wxDefaultPosition, wxDefaultSize, 0, "staticText");
  input_enabled = new wxCheckBox(this, wxID_ANY, _("Take remote control over OSC"), wxDefaultPosition, wxDefaultSize, 0,
                                 wxDefaultValidator, "checkBox");
  auto* input_port_label = new wxStaticText(this, wxID_ANY, _("Port :"), wxDefaultPosition, wxDefaultSize, 0, "staticText");
  input_port = new wxTextCtrl(this, wxID_ANY, wxString(), wxDefaultPosition, FromDIP(wxSize(80, -1)), wxTE_PROCESS_ENTER,
                              wxDefaultValidator, "text");
  input_network = new wxCheckBox(this, wxID_ANY, _("Accept messages from other computers"), wxDefaultPosition,
                                 wxDefaultSize, 0, wxDefaultValidator, "checkBox");
  input_status = new wxStaticText(this, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize, 0, "staticText");

  const int gap = FromDIP(8);
  auto* host_row = new wxBoxSizer(wxHORIZONTAL);
  host_row->Add(host_label, 0, wxALIGN_CENTER_VERTICAL);
  host_row->AddSpacer(FromDIP(4));
  host_row->Add(output_host, 1, wxALIGN_CENTER_VERTICAL);
  host_row->AddSpacer(gap * 2);
  host_row->Add(output_port_label, 0, wxALIGN_CENTER_VERTICAL);
  host_row->AddSpacer(FromDIP(4));
  host_row->Add(output_port, 0, wxALIGN_CENTER_VERTICAL);
  auto* input_row = new wxBoxSizer(wxHORIZONTAL);
  input_row->Add(input_port_label, 0, wxALIGN_CENTER_VERTICAL);
  input_row->AddSpacer(FromDIP(4));
  input_row->Add(input_port, 0, wxALIGN_CENTER_VERTICAL);

  auto* inner = new wxBoxSizer(wxVERTICAL);
  inner->AddSpacer(gap);
  inner->Add(output_label, 0);
  inner->AddSpacer(FromDIP(4));
  inner->Add(output_enabled, 0);
  inner->AddSpacer(FromDIP(4));
  inner->Add(host_row, 0, wxEXPAND);
  inner->AddSpacer(FromDIP(4));
  inner->Add(output_status, 0, wxEXPAND);
  inner->AddSpacer(gap * 2);
  inner->Add(input_label, 0);
  inner->AddSpacer(FromDIP(4));
  inner->Add(input_enabled, 0);
  inner->AddSpacer(FromDIP(4));
  inner->Add(input_row, 0, wxEXPAND);
  inner->AddSpacer(FromDIP(4));
  inner->Add(input_network, 0);
  inner->AddSpacer(FromDIP(4));
  inner->Add(input_status, 0, wxEXPAND);
  inner->AddSpacer(gap);
  auto* outer = new wxBoxSizer(wxHORIZONTAL);
  outer->AddSpacer(gap);
  outer->Add(inner, 1, wxEXPAND);
  outer->AddSpacer(gap);
  SetSizer(outer);

  // The controls are filled before the handlers are bound below, so filling them cannot start
  // ApplyControls.
  ShowValues();
  ShowStatuses();

  const auto apply = [this](wxCommandEvent&) { ApplyControls(); };
  const auto left = [this](wxFocusEvent& event) {
    ApplyControls();
    // Skip lets the text control's own focus handling run too; a focus event that is swallowed can
    // leave the native control in a wrong state.
    event.Skip();
  };
  for (wxCheckBox* box : {output_enabled, input_enabled, input_network}) box->Bind(wxEVT_CHECKBOX, apply);
  for (wxTextCtrl* field : {output_host, output_port, input_port}) {
    field->Bind(wxEVT_TEXT_ENTER, apply);
    field->Bind(wxEVT_KILL_FOCUS, left);
  }
  if (service) {
    // The callback uses the page and its labels, so it goes through deferred_, which the
    // destructor cancels. It fits the page again because a new status can take more lines than the
    // old one.
    const auto changed = binding::Slot(deferred_.Poster([this] {
      ShowStatuses();
      FitPage();
    }));
    output_connection_ = service->output().connect_status(changed);
    input_connection_ = service->input().connect_status(changed);
  }
}

// The deferred callback captures this, so it is cancelled while the whole object still exists; the
// scoped connections are dropped after this body, when the members are destroyed.
OscSettingPanel::~OscSettingPanel() { deferred_.Cancel(); }

void OscSettingPanel::ShowValues() {
  output_enabled->SetValue(shown_.output.enabled);
  // ChangeValue, unlike SetValue, sends no text event.
  output_host->ChangeValue(wxString::FromUTF8(shown_.output.host));
  output_port->ChangeValue(PortText(shown_.output.port));
  input_enabled->SetValue(shown_.input.enabled);
  input_port->ChangeValue(PortText(shown_.input.port));
  input_network->SetValue(shown_.input.network);
}

void OscSettingPanel::ApplyControls() {
  // Starting from shown_ lets a refused field fall back to its last accepted value while the
  // others still apply. With port 9000 accepted and "abc" typed, the service gets 9000 together
  // with any new switch state, and the field keeps "abc".
  osc::OscSettings next = shown_;
  next.output.enabled = output_enabled->GetValue();
  next.input.enabled = input_enabled->GetValue();
  next.input.network = input_network->GetValue();
  output_problem_.clear();
  input_problem_.clear();
  // Trim() cuts the right end and Trim(false) the left, both on a copy: " studio " is applied as
  // "studio" while the field keeps its spaces.
  const std::string host = output_host->GetValue().Trim().Trim(false).ToStdString(wxConvUTF8);
  if (osc::IsOscHost(host)) {
    next.output.host = host;
  } else {
    output_problem_ = _("Enter a host name or address.");
  }
  // The port is checked after the host, so when both are wrong the port's message replaces the
  // host's.
  if (!ParsePort(output_port->GetValue(), next.output.port)) output_problem_ = _("Enter a port from 1 to 65535.");
  if (!ParsePort(input_port->GetValue(), next.input.port)) input_problem_ = _("Enter a port from 1 to 65535.");
  shown_ = next;
  if (service) service->Apply(shown_);
  ShowStatuses();
  FitPage();
}

void OscSettingPanel::ShowStatuses() {
  if (!output_problem_.empty()) {
    output_status->SetForegroundColour(wxColour(255, 0, 0));
    output_status->SetLabel(output_problem_);
  } else {
    ShowStatus(output_status, service ? service->output().status() : osc::OscStatus{}, true);
  }
  if (!input_problem_.empty()) {
    input_status->SetForegroundColour(wxColour(255, 0, 0));
    input_status->SetLabel(input_problem_);
  } else {
    ShowStatus(input_status, service ? service->input().status() : osc::OscStatus{}, false);
  }
  // Wrap puts line breaks into the label itself, so it has to follow SetLabel. Each pass sets the
  // full text anew, so old breaks do not pile up.
  output_status->Wrap(FromDIP(kStatusWidth));
  input_status->Wrap(FromDIP(kStatusWidth));
}

void OscSettingPanel::ShowStatus(wxStaticText* label, const osc::OscStatus& status, bool output) {
  using State = osc::OscStatus::State;
  const wxString address = wxString::FromUTF8(status.address);
  const wxString detail = wxString::FromUTF8(status.detail);
  wxString text;
  bool error = false;
  switch (status.state) {
    case State::Off:
      text = _("Off");
      break;
    case State::Starting:
      text = _("Starting...");
      break;
    case State::Running:
      text = wxString::Format(output ? _("Sending to %s") : _("Listening on %s"), address);
      break;
    case State::Failed:
      error = true;
      // The address is printed as a host here and as a port in the other branch, which takes every
      // error except Host.
      if (status.error == osc::OscStatus::Error::Host) {
        text = wxString::Format(_("The host \"%s\" could not be resolved: %s"), address, detail);
      } else {
        text = wxString::Format(_("Port %s could not be opened: %s"), address, detail);
      }
      break;
  }
  // The page's own colour is set back explicitly, because the label may still be red from an
  // earlier failure or a refused field.
  label->SetForegroundColour(error ? wxColour(255, 0, 0) : GetForegroundColour());
  label->SetLabel(text);
}

// The order matters: the cached best size is dropped first, since a status may have wrapped to
// more lines, then the page is laid out, and the window grows last.
void OscSettingPanel::FitPage() {
  InvalidateBestSize();
  Layout();
  GrowWindowToPage(this);
}

}  // namespace yoreva::app
