/*
 * Shows the device settings as notebook pages working on the device manager's own models, and
 * stores the settings when the dialog closes. Closing has no discard path: OnClose copies the
 * camera, audio and MIDI settings into the tree under the keys DeviceManager reads at start-up,
 * then saves the tree.
 */
#include "app/DeviceSettingDialog.h"

#include "app/setting/SettingPages.h"

#include <wx/notebook.h>
#include <wx/sizer.h>

#include <mutex>
#include <utility>

namespace yoreva::app {

wxBEGIN_EVENT_TABLE(DeviceSettingDialog, wxDialog)
  EVT_CLOSE(DeviceSettingDialog::OnClose)
  EVT_CHAR_HOOK(DeviceSettingDialog::OnCharHook)
wxEND_EVENT_TABLE()

DeviceSettingDialog::DeviceSettingDialog(wxWindow* parent, Config& config, std::shared_ptr<core::Core> core,
                                         std::shared_ptr<DeviceManager> device_manager, std::shared_ptr<OscService> osc)
    : wxDialog(parent, wxID_ANY, _("Device Settings"), wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE,
               "dialog"),
      config(config),
      core(std::move(core)),
      device_manager(std::move(device_manager)) {
  notebook = new wxNotebook(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, "notebook");

  // The parameter of the same name has already been moved from, so this-> is needed to reach the
  // member.
  camera_model = this->device_manager->camera_model;
  camera_page = new CameraSettingPanel(notebook, camera_model);
  notebook->AddPage(camera_page, _("Camera"), true);

  audio_model = this->device_manager->audio_model;
  audio_page = new AudioSettingPanel(notebook, audio_model);
  notebook->AddPage(audio_page, _("Audio"));

  midi_model = this->device_manager->midi_model;
  midi_page = new MidiSettingPanel(notebook, midi_model);
  notebook->AddPage(midi_page, _("MIDI"));

  osc_page = new OscSettingPanel(notebook, std::move(osc));
  notebook->AddPage(osc_page, _("OSC"));

  advanced_page = new AdvancedSettingPanel(notebook, &config, this->core, camera_model);
  notebook->AddPage(advanced_page, _("Advanced"));

  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(notebook, 0, wxEXPAND);
  SetSizerAndFit(sizer);
}

DeviceSettingDialog::~DeviceSettingDialog() = default;

void DeviceSettingDialog::OnClose(wxCloseEvent& event) {
  {
    // Each model is locked only while its own settings are read, so this handler never holds two
    // model locks at once.
    std::lock_guard<device::camera::CameraModel> lock(*camera_model);
    // put_child replaces the whole old subtree, so keys the model no longer writes disappear.
    config.tree.put_child("camera", camera_model->SaveSettings());
  }
  {
    std::lock_guard<device::audio::AudioModel> lock(*audio_model);
    config.tree.put_child("audio", audio_model->SaveSettings());
  }
  {
    device::midi::MidiModel::Proof lock(*midi_model);
    config.tree.put_child("midi", midi_model->SaveSettings(lock));
  }
  config.save();
  if (IsModal()) EndModal(wxID_OK);
  event.Skip();
}

void DeviceSettingDialog::OnCharHook(wxKeyEvent& event) {
  // Escape goes through Close() so that OnClose still stores the settings; other keys continue to
  // the focused control.
  if (event.GetKeyCode() == WXK_ESCAPE) {
    Close();
    return;
  }
  event.Skip();
}

}  // namespace yoreva::app
