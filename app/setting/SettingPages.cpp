/*
 * Builds four settings pages as panels that keep the models handed to them and reserve a minimum
 * size, scaled from device-independent pixels for the window's display.
 */
#include "app/setting/SettingPages.h"

#include <utility>

namespace yoreva::app {

namespace {
// Room for the controls that the pages will hold.
const wxSize kPageSize(480, 360);
}  // namespace

// In the constructor body the plain name model means the parameter, already moved from; the member
// needs this->model.
CameraSettingPanel::CameraSettingPanel(wxWindow* parent, std::shared_ptr<device::camera::CameraModel> model)
    : wxPanel(parent), model(std::move(model)) {
  SetMinSize(FromDIP(kPageSize));
}

AudioSettingPanel::AudioSettingPanel(wxWindow* parent, std::shared_ptr<device::audio::AudioModel> model)
    : wxPanel(parent), model(std::move(model)) {
  SetMinSize(FromDIP(kPageSize));
}

MidiSettingPanel::MidiSettingPanel(wxWindow* parent, std::shared_ptr<device::midi::MidiModel> model)
    : wxPanel(parent), model(std::move(model)) {
  SetMinSize(FromDIP(kPageSize));
}

// The configuration comes as a raw pointer, the core and camera model as shared ones.
AdvancedSettingPanel::AdvancedSettingPanel(wxWindow* parent, Config* config, std::shared_ptr<core::Core> core,
                                           std::shared_ptr<device::camera::CameraModel> camera_model)
    : wxPanel(parent), config(config), core(std::move(core)), camera_model(std::move(camera_model)) {
  SetMinSize(FromDIP(kPageSize));
}

}  // namespace yoreva::app
