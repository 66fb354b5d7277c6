#pragma once
// The "Audio" page of the device settings: the audio driver (WASAPI shared or exclusive) and,
// under it, the sub-page of that mode bound to the current driver model: the endpoints of both
// directions with their states, and in exclusive mode the stream formats and buffer sizes.
// "Refresh" selects the current driver anew, so that the endpoints are listed again. GUI thread
// only.
#include "app/setting/CameraSettingPanel.h"
#include "app/setting/SettingConnection.h"
#include "device/audio/AudioModel.h"

#include <wx/button.h>
#include <wx/panel.h>

#include <memory>
#include <vector>

namespace yoreva::device::audio::wasapi {
class WasapiDriverModel;
}

namespace yoreva::app {

class WasapiSharedSettingPanel : public wxPanel {
 public:
  explicit WasapiSharedSettingPanel(wxWindow* parent);
  ~WasapiSharedSettingPanel() override;

  // Releases every binding and binds the controls to `model` (none when empty).
  void SetDriverModel(std::shared_ptr<device::audio::wasapi::WasapiDriverModel> model);
  bool IsBound() const { return driver_model != nullptr; }

  wxStaticText* input_label;
  wxChoice* input_choice;
  wxStaticText* input_status;
  wxStaticText* output_label;
  wxChoice* output_choice;
  wxStaticText* output_status;
  // The labels and the status lines under the choices; the audio page lines them up with its own.
  FieldColumn fields;

 private:
  std::shared_ptr<device::audio::wasapi::WasapiDriverModel> driver_model;
  std::shared_ptr<wxEvtHandler> input_device_binding_;
  std::shared_ptr<wxEvtHandler> output_device_binding_;
  std::shared_ptr<wxEvtHandler> input_status_binding_;
  std::shared_ptr<wxEvtHandler> output_status_binding_;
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
  wxButton* refresh_button;

  std::shared_ptr<device::audio::AudioModel> model;
  std::vector<device::audio::AudioDriver> drivers;

 private:
  boost::signals2::scoped_connection driver_connection_;
  DeferredCalls deferred_;

  wxDECLARE_EVENT_TABLE();
};

}  // namespace yoreva::app
