#pragma once
// The "Audio" page of the device settings: the audio driver (WASAPI shared or exclusive, or JACK)
// and, under it, the sub-page of that driver bound to the current driver model: the endpoints of
// both directions with their states, in exclusive mode the stream formats and buffer sizes, and
// for JACK the server's rate, buffer size and output latency and whether the ports are connected
// to the system's. "Refresh" selects the current driver anew, so that the endpoints are listed
// again. GUI thread only.
#include "app/setting/CameraSettingPanel.h"
#include "app/setting/SettingConnection.h"
#include "device/audio/AudioModel.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/panel.h>

#include <memory>
#include <vector>

namespace yoreva::device::audio::wasapi {
class WasapiDriverModel;
}
namespace yoreva::device::audio::jack {
class JackDriverModel;
struct JackServerInfo;
}

namespace yoreva::app {

// The rows of the two devices with their states, as the shared and the JACK pages show them.
struct AudioDeviceRows {
  wxStaticText* input_label = nullptr;
  wxChoice* input_choice = nullptr;
  wxStaticText* input_status = nullptr;
  wxStaticText* output_label = nullptr;
  wxChoice* output_choice = nullptr;
  wxStaticText* output_status = nullptr;
};

class WasapiSharedSettingPanel : public wxPanel, public AudioDeviceRows {
 public:
  explicit WasapiSharedSettingPanel(wxWindow* parent);
  ~WasapiSharedSettingPanel() override;

  // Releases every binding and binds the controls to `model` (none when empty).
  void SetDriverModel(std::shared_ptr<device::audio::wasapi::WasapiDriverModel> model);
  bool IsBound() const { return driver_model != nullptr; }

  // The labels and the status lines under the choices; the audio page lines them up with its own.
  FieldColumn fields;

 private:
  std::shared_ptr<device::audio::wasapi::WasapiDriverModel> driver_model;
  std::vector<std::shared_ptr<wxEvtHandler>> bindings_;
};

class WasapiExclusiveSettingPanel : public wxPanel {
 public:
  explicit WasapiExclusiveSettingPanel(wxWindow* parent);
  ~WasapiExclusiveSettingPanel() override;

  void SetDriverModel(std::shared_ptr<device::audio::wasapi::WasapiDriverModel> model);
  bool IsBound() const { return driver_model != nullptr; }

  wxStaticText* input_device_label;
  wxChoice* input_device_choice;
  wxStaticText* input_format_label;
  wxChoice* input_format_choice;
  wxStaticText* input_buffer_label;
  wxSlider* input_buffer_slider;
  wxTextCtrl* input_buffer_text;
  wxStaticText* input_status;
  wxStaticText* output_device_label;
  wxChoice* output_device_choice;
  wxStaticText* output_format_label;
  wxChoice* output_format_choice;
  wxStaticText* output_buffer_label;
  wxSlider* output_buffer_slider;
  wxTextCtrl* output_buffer_text;
  wxStaticText* output_status;
  FieldColumn fields;

 private:
  std::shared_ptr<device::audio::wasapi::WasapiDriverModel> driver_model;
  std::vector<std::shared_ptr<wxEvtHandler>> bindings_;
};

// The JACK driver's rows: the ports of both directions with their states, what the server runs at
// (or that none runs), and the setting that connects the ports to the system's.
class JackSettingPanel : public wxPanel, public AudioDeviceRows {
 public:
  explicit JackSettingPanel(wxWindow* parent);
  ~JackSettingPanel() override;

  void SetDriverModel(std::shared_ptr<device::audio::jack::JackDriverModel> model);
  bool IsBound() const { return driver_model != nullptr; }

  wxStaticText* server_label;
  wxStaticText* server_text;  // the client's name on the running server, or "No JACK server is running"
  wxStaticText* rate_label;
  wxStaticText* rate_text;
  wxStaticText* buffer_label;
  wxStaticText* buffer_text;
  wxStaticText* latency_label;
  wxStaticText* latency_text;
  wxCheckBox* connect_check;  // "Connect to the system's ports"
  FieldColumn fields;

 private:
  void ShowServer();
  void ShowConnect();
  void OnConnect(wxCommandEvent& event);

  std::shared_ptr<device::audio::jack::JackDriverModel> driver_model;
  std::vector<std::shared_ptr<wxEvtHandler>> bindings_;
  boost::signals2::scoped_connection server_connection_;
  boost::signals2::scoped_connection connect_connection_;
  std::unique_ptr<DeferredCalls> deferred_;
};

// The texts of the JACK rows for what the model says of its server: the server line, the rate,
// the buffer size and the latency ("" for each while the state is unknown).
struct JackServerTexts {
  wxString server;
  bool error = false;  // the server line tells that none runs
  wxString rate;
  wxString buffer;
  wxString latency;
};
JackServerTexts GetJackServerTexts(const device::audio::jack::JackServerInfo& info);

class AudioSettingPanel : public wxPanel {
 public:
  AudioSettingPanel(wxWindow* parent, std::shared_ptr<device::audio::AudioModel> model);
  ~AudioSettingPanel() override;

  void OnDriver(wxCommandEvent& event);
  void OnRefresh(wxCommandEvent& event);
  // Selects the current driver anew; failures show in a message box.
  void RefreshDriver();
  void UpdateDriver();

  wxStaticText* driver_label;
  wxChoice* driver_choice;
  WasapiSharedSettingPanel* shared_page;
  WasapiExclusiveSettingPanel* exclusive_page;
  JackSettingPanel* jack_page;
  wxButton* refresh_button;

  std::shared_ptr<device::audio::AudioModel> model;
  std::vector<device::audio::AudioDriver> drivers;

 private:
  boost::signals2::scoped_connection driver_connection_;
  DeferredCalls deferred_;

  wxDECLARE_EVENT_TABLE();
};

}  // namespace yoreva::app
