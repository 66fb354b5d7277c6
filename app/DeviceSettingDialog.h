#pragma once
// The window "Device Settings": the camera, audio, MIDI, OSC and advanced settings pages in one
// notebook. What the pages change takes effect at once; closing the window writes the three
// device models' settings into the settings tree and saves "Setting.json" (a failed save is
// logged, and the window closes all the same). The main window makes it on first use and shows
// it without making it modal; closing (its close box, or Escape) hides it, and the same window
// serves the next showing.
// GUI thread only.
#include "app/Config.h"
#include "app/DeviceManager.h"

#include <wx/dialog.h>

#include <memory>

class wxNotebook;

namespace yoreva::core {
class Core;
}

namespace yoreva::app {

class AdvancedSettingPanel;
class AudioSettingPanel;
class CameraSettingPanel;
class MidiSettingPanel;
class OscService;
class OscSettingPanel;

class DeviceSettingDialog : public wxDialog {
 public:
  // `osc` may be empty: the OSC page then changes nothing.
  DeviceSettingDialog(wxWindow* parent, Config& config, std::shared_ptr<core::Core> core,
                      std::shared_ptr<DeviceManager> device_manager, std::shared_ptr<OscService> osc = nullptr);
  ~DeviceSettingDialog() override;

  // Saves the settings, ends a modal showing with OK and lets the toolkit hide the window.
  void OnClose(wxCloseEvent& event);
  // Escape closes the window as its close box does.
  void OnCharHook(wxKeyEvent& event);

  Config& config;
  std::shared_ptr<core::Core> core;
  std::shared_ptr<DeviceManager> device_manager;
  std::shared_ptr<device::camera::CameraModel> camera_model;
  std::shared_ptr<device::audio::AudioModel> audio_model;
  std::shared_ptr<device::midi::YorevaRtMidiModel> midi_model;
  wxNotebook* notebook;
  CameraSettingPanel* camera_page;
  AudioSettingPanel* audio_page;
  MidiSettingPanel* midi_page;
  OscSettingPanel* osc_page;
  AdvancedSettingPanel* advanced_page;

 private:
  wxDECLARE_EVENT_TABLE();
};

}  // namespace yoreva::app
