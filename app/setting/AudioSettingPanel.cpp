/*
 * Lets the user pick an audio driver and adjust what that driver offers, and shows the state it
 * reports. The outer panel reads the driver list at construction and owns three sub-panels; the
 * type of the current driver's model and its exclusive flag decide which one is shown and bound.
 * Binding objects join single controls to the model, and SetDriverModel on a sub-panel replaces
 * them all, a null model leaving it unbound. Driver, server and port changes come back through
 * signals as queued calls that read the model afresh. Some methods lock a model while their caller
 * on the same thread already holds that lock, so both kinds of lock must be re-entrant.
 */
#include "device/audio/jack/JackDriverModel.h"
#include "device/audio/wasapi/WasapiDriverModel.h"
#include "device/audio/wasapi/WasapiFormatInfo.h"

#include "app/setting/AudioSettingPanel.h"

#include "app/MessageBox.h"

#include <wx/intl.h>
#include <wx/sizer.h>

#include <algorithm>
#include <mutex>

namespace yoreva::app {

namespace au = device::audio;
using au::jack::JackDriverModel;
using au::jack::JackServerInfo;
using au::wasapi::WasapiDriverModel;
using Model2 = au::AudioDriverModel2;

namespace {

// The driver and refresh ids tie the controls to the event table of the page, so they must stay
// distinct and match the ids passed at creation. The JACK check box is connected with Bind
// instead.
enum : int { kDriverId = 6000, kRefreshId = 6006, kJackConnectId = 6010 };

using DeviceInBinding = ChoiceConnection<Model2, au::AudioDeviceInfoPtr, &Model2::GetInputDeviceList, &Model2::ConnectInputDeviceList,
                                         &Model2::SetInputDevice, &Model2::GetInputDevice, &Model2::ConnectInputDevice>;
using DeviceOutBinding = ChoiceConnection<Model2, au::AudioDeviceInfoPtr, &Model2::GetOutputDeviceList, &Model2::ConnectOutputDeviceList,
                                          &Model2::SetOutputDevice, &Model2::GetOutputDevice, &Model2::ConnectOutputDevice>;
using FormatInBinding = ChoiceConnection<Model2, au::AudioFormatInfoPtr, &Model2::GetInputFormatList, &Model2::ConnectInputFormatList,
                                         &Model2::SetInputFormat, &Model2::GetInputFormat, &Model2::ConnectInputFormat>;
using FormatOutBinding = ChoiceConnection<Model2, au::AudioFormatInfoPtr, &Model2::GetOutputFormatList, &Model2::ConnectOutputFormatList,
                                          &Model2::SetOutputFormat, &Model2::GetOutputFormat, &Model2::ConnectOutputFormat>;
using StatusInBinding = StaticTextConnection<Model2, device::audio::AudioDeviceStatus, &Model2::GetInputStatus, &Model2::ConnectInputStatus>;
using StatusOutBinding = StaticTextConnection<Model2, device::audio::AudioDeviceStatus, &Model2::GetOutputStatus, &Model2::ConnectOutputStatus>;
using BufferInBinding =
    SliderConnection<WasapiDriverModel, unsigned, &WasapiDriverModel::GetInputBufferSizeRange, &WasapiDriverModel::ConnectInputBufferSizeRange,
                     &WasapiDriverModel::SetInputBufferSize, &WasapiDriverModel::GetInputBufferSize, &WasapiDriverModel::ConnectInputBufferSize>;
using BufferOutBinding =
    SliderConnection<WasapiDriverModel, unsigned, &WasapiDriverModel::GetOutputBufferSizeRange, &WasapiDriverModel::ConnectOutputBufferSizeRange,
                     &WasapiDriverModel::SetOutputBufferSize, &WasapiDriverModel::GetOutputBufferSize, &WasapiDriverModel::ConnectOutputBufferSize>;

wxStaticText* StatusLine(wxWindow* parent) { return new wxStaticText(parent, wxID_ANY, wxString()); }

// Puts the status text under the choice it belongs to. The spacer of 90 + 6 DIP gives the same
// start as the 96 DIP left border used for the JACK check box and the refresh button, and it is
// registered with the column so that it can follow the label width.
wxBoxSizer* StatusRow(wxWindow* status, FieldColumn& fields) {
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  fields.Indent(row->AddSpacer(status->FromDIP(90 + 6)));
  row->Add(status, 1, wxALIGN_CENTER_VERTICAL | wxRIGHT, status->FromDIP(6));
  return row;
}

wxSlider* BufferSlider(wxWindow* parent) {
  // The range 0 to 100 and the value 0 are only starting values; the slider bindings are given the
  // model's own range and value getters.
  auto* slider = new wxSlider(parent, wxID_ANY, 0, 0, 100);
  SwallowMouseWheel(slider);
  return slider;
}

wxTextCtrl* BufferText(wxWindow* parent) {
  // Without wxTE_PROCESS_ENTER the control would not send wxEVT_TEXT_ENTER when Enter is pressed.
  // The height of -1 keeps the platform's default.
  return new wxTextCtrl(parent, wxID_ANY, wxString(), wxDefaultPosition, parent->FromDIP(wxSize(40, -1)), wxTE_PROCESS_ENTER);
}

wxBoxSizer* BufferRow(wxWindow* label, wxWindow* slider, wxWindow* text, wxWindow* unit) {
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  row->Add(label, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, label->FromDIP(6));
  // Only the slider has a proportion of 1, so it takes up all spare width while label, number and
  // unit keep their own size.
  row->Add(slider, 1, wxALIGN_CENTER_VERTICAL | wxRIGHT, label->FromDIP(6));
  row->Add(text, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, label->FromDIP(2));
  row->Add(unit, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, label->FromDIP(6));
  return row;
}

wxStaticText* ValueText(wxWindow* parent) { return new wxStaticText(parent, wxID_ANY, wxString()); }

// Makes the rows on `page`, their labels in `fields`, laid out in `sizer` with `gap` DIP below.
void AddDeviceRows(wxWindow* page, FieldColumn& fields, wxBoxSizer* sizer, int gap, AudioDeviceRows& rows) {
  // Controls are created from top to bottom because wxWidgets takes the keyboard tab order from
  // the creation order, not from the sizer.
  rows.input_label = fields.Add(CreateFieldLabel(page, _("Input Device :")));
  rows.input_choice = CreateChoice(page, wxID_ANY);
  rows.input_status = StatusLine(page);
  rows.output_label = fields.Add(CreateFieldLabel(page, _("Output Device :")));
  rows.output_choice = CreateChoice(page, wxID_ANY);
  rows.output_status = StatusLine(page);
  sizer->Add(CreateLabelRow(rows.input_label, rows.input_choice), 0, wxEXPAND | wxBOTTOM, page->FromDIP(2));
  sizer->Add(StatusRow(rows.input_status, fields), 0, wxEXPAND | wxBOTTOM, page->FromDIP(6));
  sizer->Add(CreateLabelRow(rows.output_label, rows.output_choice), 0, wxEXPAND | wxBOTTOM, page->FromDIP(2));
  sizer->Add(StatusRow(rows.output_status, fields), 0, wxEXPAND | wxBOTTOM, page->FromDIP(gap));
}

// The rows bound to `model`: the two device choices, then the two states.
std::vector<std::shared_ptr<wxEvtHandler>> BindDeviceRows(const std::shared_ptr<Model2>& model, const AudioDeviceRows& rows) {
  return {std::make_shared<DeviceInBinding>(model, rows.input_choice),
          std::make_shared<DeviceOutBinding>(model, rows.output_choice),
          std::make_shared<StatusInBinding>(model, rows.input_status),
          std::make_shared<StatusOutBinding>(model, rows.output_status)};
}

wxStaticText* Unit(wxWindow* parent) {
  return new wxStaticText(parent, wxID_ANY, _("ms"), wxDefaultPosition, wxDefaultSize, wxALIGN_RIGHT);
}

}  // namespace

// Disabled and Default entries get a translated fixed text instead of the name they carry. A null
// entry gives an empty label.
wxString GetInfoLabel(const au::AudioDeviceInfoPtr& info) {
  if (!info) return wxString();
  if (info->status == au::AudioDeviceInfo::Disabled) return _("Off");
  if (info->status == au::AudioDeviceInfo::Default) return _("Default Device");
  return wxString(info->name);
}

wxString GetInfoLabel(const au::AudioFormatInfoPtr& info) {
  // dynamic_cast of a null pointer yields null, so the one test below covers both a missing format
  // and a format that is not a WASAPI one.
  const auto* format = dynamic_cast<const au::wasapi::WasapiFormatInfo*>(info.get());
  if (format == nullptr) return wxString();
  // Shows the valid bits rather than the container size, so 24-bit samples stored in 32-bit slots
  // read as 24 bit. Two channels at 48000 Hz would then give "2 channel, 24 bit, 48000 Hz".
  return wxString::Format(_("%d channel, %d bit, %d Hz"), static_cast<int>(format->format.Format.nChannels),
                          static_cast<int>(format->format.Samples.wValidBitsPerSample),
                          static_cast<int>(format->format.Format.nSamplesPerSec));
}

// Turns a device status into text and colour: state 0 clears the text, 1 is success in black, 2 is
// a failure in red. Any other state leaves the label as it was. Within a failure the error field
// is tested before the result code, so the code matters only when error is neither 1 nor 2.
void SetStatusLabel(wxStaticText* label, const device::audio::AudioDeviceStatus& status) {
  if (status.state == 0) {
    label->SetLabel(wxString());
  } else if (status.state == 1) {
    label->SetForegroundColour(wxColour(0, 0, 0, 255));
    label->SetLabel(_("OK"));
  } else if (status.state == 2) {
    label->SetForegroundColour(wxColour(255, 0, 0, 255));
    // Failure codes have the top bit set and are negative as a signed HRESULT. The unsigned copy
    // makes the comparisons with the hexadecimal constants direct and keeps the fallback text at
    // eight digits.
    const auto code = static_cast<std::uint32_t>(status.hr);
    if (status.error == 1) {
      label->SetLabel(_("Not connected."));
    } else if (status.error == 2) {
      label->SetLabel(_("Invalid device."));
    } else if (code == 0x8889000Au) {
      label->SetLabel(_("The device is used by another application."));
    } else if (code == 0x8889000Eu) {
      label->SetLabel(_("Exclusive mode is disabled."));
    } else if (code == 0x88890016u) {
      label->SetLabel(_("The buffer size is out of range."));
    } else {
      // A code without its own message is shown in hexadecimal, so 0x80004005 becomes "Error
      // 80004005".
      label->SetLabel(wxString::Format(_("Error %lx"), static_cast<unsigned long>(code)));
    }
  }
}

// ---- shared mode -----------------------------------------------------------------------------

WasapiSharedSettingPanel::WasapiSharedSettingPanel(wxWindow* parent) : wxPanel(parent, wxID_ANY), fields(this) {
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  // The panel passes itself as the AudioDeviceRows to fill, so the created controls end up in its
  // own members, where SetDriverModel finds them for binding.
  AddDeviceRows(this, fields, sizer, 6, *this);
  fields.Fit();
  SetSizer(sizer);
}

// Unbinds in the destructor body, while the child controls still exist; wxWidgets destroys them
// later, in the base class destructor.
WasapiSharedSettingPanel::~WasapiSharedSettingPanel() { SetDriverModel(nullptr); }

// Drops the old bindings before taking the new model, so no control is bound to two models at
// once. With a null model the panel keeps its controls but has nothing bound to them.
void WasapiSharedSettingPanel::SetDriverModel(std::shared_ptr<WasapiDriverModel> model) {
  bindings_.clear();
  driver_model = std::move(model);
  if (!driver_model) return;
  bindings_ = BindDeviceRows(driver_model, *this);
}

// ---- exclusive mode --------------------------------------------------------------------------

WasapiExclusiveSettingPanel::WasapiExclusiveSettingPanel(wxWindow* parent) : wxPanel(parent, wxID_ANY), fields(this) {
  // All controls are created before any is placed in the sizer. The creation order gives the tab
  // order: the whole input group first, then the output group.
  input_device_label = fields.Add(CreateFieldLabel(this, _("Input Device :")));
  input_device_choice = CreateChoice(this, wxID_ANY);
  input_status = StatusLine(this);
  input_format_label = fields.Add(CreateFieldLabel(this, _("Input Format :")));
  input_format_choice = CreateChoice(this, wxID_ANY);
  input_buffer_label = fields.Add(CreateFieldLabel(this, _("Buffer Size :")));
  input_buffer_slider = BufferSlider(this);
  input_buffer_text = BufferText(this);
  wxStaticText* input_unit = Unit(this);
  output_device_label = fields.Add(CreateFieldLabel(this, _("Output Device :")));
  output_device_choice = CreateChoice(this, wxID_ANY);
  output_status = StatusLine(this);
  output_format_label = fields.Add(CreateFieldLabel(this, _("Output Format :")));
  output_format_choice = CreateChoice(this, wxID_ANY);
  output_buffer_label = fields.Add(CreateFieldLabel(this, _("Buffer Size :")));
  output_buffer_slider = BufferSlider(this);
  output_buffer_text = BufferText(this);
  wxStaticText* output_unit = Unit(this);
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(CreateLabelRow(input_device_label, input_device_choice), 0, wxEXPAND | wxBOTTOM, FromDIP(2));
  sizer->Add(CreateLabelRow(input_format_label, input_format_choice), 0, wxEXPAND | wxBOTTOM, FromDIP(2));
  sizer->Add(BufferRow(input_buffer_label, input_buffer_slider, input_buffer_text, input_unit), 0, wxEXPAND | wxBOTTOM,
             FromDIP(2));
  // In this panel the status comes after format and buffer size, closing the input group. The wide
  // 26 DIP gap separates it from the output group.
  sizer->Add(StatusRow(input_status, fields), 0, wxEXPAND | wxBOTTOM, FromDIP(26));
  sizer->Add(CreateLabelRow(output_device_label, output_device_choice), 0, wxEXPAND | wxBOTTOM, FromDIP(2));
  sizer->Add(CreateLabelRow(output_format_label, output_format_choice), 0, wxEXPAND | wxBOTTOM, FromDIP(2));
  sizer->Add(BufferRow(output_buffer_label, output_buffer_slider, output_buffer_text, output_unit), 0,
             wxEXPAND | wxBOTTOM, FromDIP(2));
  sizer->Add(StatusRow(output_status, fields), 0, wxEXPAND);
  fields.Fit();
  SetSizer(sizer);
}

// As in the shared panel, the bindings must go while the controls they refer to are still there.
WasapiExclusiveSettingPanel::~WasapiExclusiveSettingPanel() { SetDriverModel(nullptr); }

void WasapiExclusiveSettingPanel::SetDriverModel(std::shared_ptr<WasapiDriverModel> model) {
  // Releases the bindings one by one in the order they were added; vector::clear alone does not
  // promise an order. The clear that follows then only removes null pointers.
  for (auto& binding : bindings_) binding.reset();
  bindings_.clear();
  driver_model = std::move(model);
  if (!driver_model) return;
  // The device, format and status bindings are written against the base model class, while the two
  // buffer size bindings need WasapiDriverModel itself, since the getters and setters they name
  // belong to it. Both pointers share ownership of the same object.
  const std::shared_ptr<Model2> model2 = driver_model;
  bindings_.push_back(std::make_shared<DeviceInBinding>(model2, input_device_choice));
  bindings_.push_back(std::make_shared<FormatInBinding>(model2, input_format_choice));
  bindings_.push_back(std::make_shared<BufferInBinding>(driver_model, input_buffer_slider, input_buffer_text));
  bindings_.push_back(std::make_shared<DeviceOutBinding>(model2, output_device_choice));
  bindings_.push_back(std::make_shared<FormatOutBinding>(model2, output_format_choice));
  bindings_.push_back(std::make_shared<BufferOutBinding>(driver_model, output_buffer_slider, output_buffer_text));
  bindings_.push_back(std::make_shared<StatusInBinding>(model2, input_status));
  bindings_.push_back(std::make_shared<StatusOutBinding>(model2, output_status));
}

// ---- JACK ------------------------------------------------------------------------------------

JackServerTexts GetJackServerTexts(const JackServerInfo& info) {
  // Starts with empty texts and no error, and a state that is neither NotRunning nor Running
  // returns them like that. NotRunning sets only the server line, so rate, buffer and latency
  // become blank instead of keeping the values of an earlier connection.
  JackServerTexts texts;
  if (info.state == JackServerInfo::NotRunning) {
    texts.server = _("No JACK server is running");
    texts.error = true;
  } else if (info.state == JackServerInfo::Running) {
    texts.server = wxString::Format(_("Running, as client %s"), wxString::FromUTF8(info.client));
    // The values are formatted as they come: a rate of 48000, a buffer of 256 and a latency of
    // 10.67 give "48000 Hz", "256 frames" and "10.7 ms".
    texts.rate = wxString::Format(_("%u Hz"), static_cast<unsigned>(info.sample_rate));
    texts.buffer = wxString::Format(_("%u frames"), static_cast<unsigned>(info.buffer_size));
    texts.latency = wxString::Format(_("%.1f ms"), info.output_latency_ms);
  }
  return texts;
}

JackSettingPanel::JackSettingPanel(wxWindow* parent) : wxPanel(parent, wxID_ANY), fields(this) {
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  AddDeviceRows(this, fields, sizer, 12, *this);
  server_label = fields.Add(CreateFieldLabel(this, _("Server :")));
  server_text = ValueText(this);
  rate_label = fields.Add(CreateFieldLabel(this, _("Sample Rate :")));
  rate_text = ValueText(this);
  buffer_label = fields.Add(CreateFieldLabel(this, _("Buffer Size :")));
  buffer_text = ValueText(this);
  latency_label = fields.Add(CreateFieldLabel(this, _("Output Latency :")));
  latency_text = ValueText(this);
  connect_check = new wxCheckBox(this, kJackConnectId, _("Connect to the system's ports"));
  // Only a starting value. ShowConnect replaces it with the model's setting as soon as a model is
  // bound.
  connect_check->SetValue(true);
  for (const auto& [label, value] : {std::pair{server_label, server_text}, std::pair{rate_label, rate_text},
                                     std::pair{buffer_label, buffer_text}, std::pair{latency_label, latency_text}}) {
    sizer->Add(CreateLabelRow(label, value), 0, wxEXPAND | wxBOTTOM, FromDIP(6));
  }
  sizer->AddSpacer(FromDIP(6));
  // Aligns the check box with the values above it, since it has no label of its own. The 96 DIP
  // border is registered with the column so that it can follow when the page later sets a common
  // width.
  fields.Indent(sizer->Add(connect_check, 0, wxLEFT, FromDIP(96)));
  fields.Fit();
  SetSizer(sizer);
  connect_check->Bind(wxEVT_CHECKBOX, &JackSettingPanel::OnConnect, this);
}

// Also replaces the deferred call object and disconnects both signals, so that no queued
// ShowServer or ShowConnect runs on a destroyed panel.
JackSettingPanel::~JackSettingPanel() { SetDriverModel(nullptr); }

// Moves the panel to another model, or to none. The order matters: pending calls are dropped
// first, then the signals and bindings of the old model, and only then is the pointer replaced.
void JackSettingPanel::SetDriverModel(std::shared_ptr<JackDriverModel> model) {
  // Calls queued for the model bound before are dropped with their token.
  deferred_ = std::make_unique<DeferredCalls>();
  server_connection_.disconnect();
  connect_connection_.disconnect();
  bindings_.clear();
  driver_model = std::move(model);
  if (!driver_model) return;
  bindings_ = BindDeviceRows(driver_model, *this);
  // Held to the end of the method, across connecting and the first display, so a change made under
  // the same lock cannot fall between the two. ShowServer and ShowConnect take the lock again on
  // this thread.
  au::AudioDriverLock lock(*driver_model);
  // The slots only queue a call. The lambda carries no data, so ShowServer reads whatever the
  // model holds when it finally runs, and several queued calls simply show the latest state again.
  server_connection_ = driver_model->ConnectServerInfo(lock, binding::Slot(deferred_->Poster([this] { ShowServer(); })));
  connect_connection_ = driver_model->ConnectConnectSystemPorts(lock, binding::Slot(deferred_->Poster([this] { ShowConnect(); })));
  ShowServer();
  ShowConnect();
}

// Copies the server information in a short locked block and updates the labels from the copy, so a
// queued call does not hold the driver lock during the GUI work. Does nothing without a model.
void JackSettingPanel::ShowServer() {
  if (!driver_model) return;
  JackServerInfo info;
  {
    au::AudioDriverLock lock(*driver_model);
    info = driver_model->GetServerInfo(lock);
  }
  const JackServerTexts texts = GetJackServerTexts(info);
  // Sets the colour on each call, in both directions; otherwise the red of a stopped server would
  // remain once it runs again.
  server_text->SetForegroundColour(texts.error ? wxColour(255, 0, 0, 255) : wxColour(0, 0, 0, 255));
  server_text->SetLabel(texts.server);
  rate_text->SetLabel(texts.rate);
  buffer_text->SetLabel(texts.buffer);
  latency_text->SetLabel(texts.latency);
  // The new texts may be longer or shorter than the old ones, so the sizer has to place the labels
  // again.
  Layout();
}

void JackSettingPanel::ShowConnect() {
  if (!driver_model) return;
  au::AudioDriverLock lock(*driver_model);
  // SetValue on a wxCheckBox sends no wxEVT_CHECKBOX, so showing the model's value does not come
  // back through OnConnect.
  connect_check->SetValue(driver_model->GetConnectSystemPorts(lock));
}

// Writes the user's choice to the model. A click while no model is bound is ignored.
void JackSettingPanel::OnConnect(wxCommandEvent& event) {
  if (!driver_model) return;
  au::AudioDriverLock lock(*driver_model);
  driver_model->SetConnectSystemPorts(lock, event.IsChecked());
}

// ---- the page --------------------------------------------------------------------------------

wxBEGIN_EVENT_TABLE(AudioSettingPanel, wxPanel)
  EVT_CHOICE(kDriverId, AudioSettingPanel::OnDriver)
  EVT_BUTTON(kRefreshId, AudioSettingPanel::OnRefresh)
wxEND_EVENT_TABLE()

AudioSettingPanel::AudioSettingPanel(wxWindow* parent, std::shared_ptr<au::AudioModel> audio_model)
    : wxPanel(parent, wxID_ANY), model(std::move(audio_model)) {
  {
    // Guards only the copying of the list. From here on the page uses its own copy, whose order is
    // also the order of the entries in the driver choice.
    std::lock_guard<au::AudioModel> lock(*model);
    drivers = model->drivers();
  }
  driver_label = CreateFieldLabel(this, _("Driver :"));
  driver_choice = CreateChoice(this, kDriverId);
  for (const auto& driver : drivers) driver_choice->Append(wxString(driver.name));
  shared_page = new WasapiSharedSettingPanel(this);
  exclusive_page = new WasapiExclusiveSettingPanel(this);
  jack_page = new JackSettingPanel(this);
  refresh_button = new wxButton(this, kRefreshId, _("Refresh"));
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->AddSpacer(FromDIP(20));
  sizer->Add(CreateLabelRow(driver_label, driver_choice), 0, wxEXPAND | wxBOTTOM, FromDIP(12));
  sizer->Add(shared_page, 0, wxEXPAND | wxBOTTOM, FromDIP(12));
  sizer->Add(exclusive_page, 0, wxEXPAND | wxBOTTOM, FromDIP(12));
  sizer->Add(jack_page, 0, wxEXPAND | wxBOTTOM, FromDIP(12));
  sizer->AddSpacer(FromDIP(30));
  FieldColumn fields(this);
  fields.Add(driver_label);
  fields.Indent(sizer->Add(refresh_button, 0, wxLEFT, FromDIP(96)));
  // One column for the driver and both sub-pages, so that every choice starts at the same place.
  const int width =
      std::max({fields.Width(), shared_page->fields.Width(), exclusive_page->fields.Width(), jack_page->fields.Width()});
  // Every column gets the widest width found: if the four were 90, 110, 120 and 105, all would be
  // set to 120. This needs the sub-pages to exist already, as their labels are measured in their
  // constructors.
  for (FieldColumn* column : {&fields, &shared_page->fields, &exclusive_page->fields, &jack_page->fields}) {
    column->SetWidth(width);
  }
  SetSizer(sizer);

  // One lock covers both connecting to the signal and the first UpdateDriver, so a driver change
  // made under that lock is either seen by this call or reported by the signal. UpdateDriver locks
  // the model a second time on this thread.
  std::lock_guard<au::AudioModel> lock(*model);
  driver_connection_ = model->connect_driver_changed(binding::Slot(deferred_.Poster([this] { UpdateDriver(); })));
  UpdateDriver();
}

// Cancels queued calls before disconnecting, since their lambda holds a bare pointer to this
// panel. The sub-pages are then unbound explicitly, before wxWidgets destroys them as children.
AudioSettingPanel::~AudioSettingPanel() {
  deferred_.Cancel();
  driver_connection_.disconnect();
  shared_page->SetDriverModel(nullptr);
  exclusive_page->SetDriverModel(nullptr);
  jack_page->SetDriverModel(nullptr);
}

// Brings the page in line with the model's current driver. It runs once from the constructor and
// then as a queued call after each driver change, including changes the page itself caused through
// OnDriver or RefreshDriver.
void AudioSettingPanel::UpdateDriver() {
  std::lock_guard<au::AudioModel> lock(*model);
  // The pointer belongs to the model and may be null, so it is used only while the lock is held
  // and is tested before each access to its members.
  const au::AudioDriver* current = model->current();
  // Selecting an entry from code sends no wxEVT_CHOICE, so this does not lead back into OnDriver
  // and set the driver again.
  driver_choice->SetSelection(FindDriverIndex(drivers, current));
  // All three pages are unbound before one is chosen, so a page about to be hidden does not keep
  // controls tied to the previous driver.
  shared_page->SetDriverModel(nullptr);
  exclusive_page->SetDriverModel(nullptr);
  jack_page->SetDriverModel(nullptr);
  // The type of the driver's model, not its name or key, decides the page. With no current driver,
  // or a model of neither type, both casts give null and all three sub-pages end up hidden.
  std::shared_ptr<WasapiDriverModel> wasapi =
      current ? std::dynamic_pointer_cast<WasapiDriverModel>(current->model) : nullptr;
  std::shared_ptr<JackDriverModel> jack = current ? std::dynamic_pointer_cast<JackDriverModel>(current->model) : nullptr;
  jack_page->Show(jack != nullptr);
  if (jack) jack_page->SetDriverModel(jack);
  if (!wasapi) {
    shared_page->Hide();
    exclusive_page->Hide();
  }
  {
    if (wasapi) {
      // Shared and exclusive mode use the same model class, so the flag picks between the two
      // pages: exactly one is shown and only that one is bound.
      const bool exclusive = wasapi->IsExclusive();
      shared_page->Show(!exclusive);
      exclusive_page->Show(exclusive);
      if (exclusive) {
        exclusive_page->SetDriverModel(wasapi);
      } else {
        shared_page->SetDriverModel(wasapi);
      }
    }
  }
  // Hidden windows take no room in a sizer, so the page must be laid out again after pages were
  // shown or hidden.
  Layout();
}

void AudioSettingPanel::OnDriver(wxCommandEvent& event) {
  // With nothing selected, GetSelection returns -1, which as unsigned becomes 4294967295. The
  // single comparison below therefore rejects that case along with any index past the end.
  const auto index = static_cast<unsigned>(event.GetSelection());
  if (index >= drivers.size()) return;
  std::lock_guard<au::AudioModel> lock(*model);
  // Only the model is changed here. The sub-pages follow when the driver-changed signal leads to
  // UpdateDriver.
  model->SetDriver(drivers[index].key);
}

void AudioSettingPanel::OnRefresh(wxCommandEvent&) { RefreshDriver(); }

// Sets the current driver anew by going through an empty key and back to its own, both under one
// lock. With no current driver nothing happens.
void AudioSettingPanel::RefreshDriver() {
  try {
    std::lock_guard<au::AudioModel> lock(*model);
    if (const au::AudioDriver* current = model->current()) {
      // A copy, because current points into the model's data and may no longer be valid after the
      // first SetDriver call.
      const std::string key = current->key;
      model->SetDriver(std::string());
      model->SetDriver(key);
    }
  } catch (const au::AudioRuntimeError& e) {
    // Leaving the try block has already released the lock, so the model is not kept locked while
    // the message is shown. The handler for audio errors must stand before the general one to be
    // reached for exceptions that match both.
    ShowAudioStartError(this, e);
  } catch (const std::exception& e) {
    ShowUnexpectedError(this, e);
  }
}

}  // namespace yoreva::app
