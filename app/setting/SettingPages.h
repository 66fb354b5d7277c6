#pragma once
// The four pages of the device settings dialog. For now each page only holds the models it is
// made for and shows nothing; the pages' controls and their bindings to the models come later.
#include <wx/panel.h>

#include <memory>

namespace yoreva::core {
class Core;
}
namespace yoreva::device::audio {
class AudioModel;
}
namespace yoreva::device::camera {
class CameraModel;
}
namespace yoreva::device::midi {
class MidiModel;
}

namespace yoreva::app {

class Config;

class CameraSettingPanel : public wxPanel {
 public:
  CameraSettingPanel(wxWindow* parent, std::shared_ptr<device::camera::CameraModel> model);

  std::shared_ptr<device::camera::CameraModel> model;
};

class AudioSettingPanel : public wxPanel {
 public:
  AudioSettingPanel(wxWindow* parent, std::shared_ptr<device::audio::AudioModel> model);

  std::shared_ptr<device::audio::AudioModel> model;
};

class MidiSettingPanel : public wxPanel {
 public:
  MidiSettingPanel(wxWindow* parent, std::shared_ptr<device::midi::MidiModel> model);

  std::shared_ptr<device::midi::MidiModel> model;
};

class AdvancedSettingPanel : public wxPanel {
 public:
  AdvancedSettingPanel(wxWindow* parent, Config* config, std::shared_ptr<core::Core> core,
                       std::shared_ptr<device::camera::CameraModel> camera_model);

  Config* config;
  std::shared_ptr<core::Core> core;
  std::shared_ptr<device::camera::CameraModel> camera_model;
};

}  // namespace yoreva::app
