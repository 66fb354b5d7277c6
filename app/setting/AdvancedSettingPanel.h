#pragma once
// The "Advanced" page of the device settings: the main log's level and flushing, the debug and
// visual layers, the mirroring of the camera picture and of both screens, the frame-difference
// smoothing and gain, the gestures and two general switches. Every change takes effect at once:
// in the settings object (saved when the dialog closes), the main log, the camera model's mirror
// and the engine's difference gain. GUI thread only.
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/panel.h>
#include <wx/radiobut.h>
#include <wx/slider.h>
#include <wx/textctrl.h>
#include <wx/weakref.h>

#include <cstdint>
#include <memory>

namespace yoreva::core {
class Core;
}
namespace yoreva::device::camera {
class CameraModel;
}

namespace yoreva::app {

class Config;

class AdvancedSettingPanel : public wxPanel {
 public:
  AdvancedSettingPanel(wxWindow* parent, Config* config, std::shared_ptr<core::Core> core,
                       std::shared_ptr<device::camera::CameraModel> camera_model);
  ~AdvancedSettingPanel() override;

  void LoadValues();
  void SetMaskAlpha(std::uint32_t value);
  void SetSmoothing(std::uint32_t value);
  void UpdateMirrorControls();

  void OnSeverity(wxCommandEvent& event);
  void OnAutoFlush(wxCommandEvent& event);
  void OnDebugCamera(wxCommandEvent& event);
  void OnDebugWave(wxCommandEvent& event);
  void OnDebugEffect(wxCommandEvent& event);
  void OnDebugMask(wxCommandEvent& event);
  void OnMaskAlphaText(wxCommandEvent& event);
  void OnMaskAlphaSlider(wxScrollEvent& event);
  void OnDebugGray(wxCommandEvent& event);
  void OnDebugDiff(wxCommandEvent& event);
  void OnDebugDiffDebug(wxCommandEvent& event);
  void OnDebugHand(wxCommandEvent& event);
  void OnNormal(wxCommandEvent& event);
  void OnLive(wxCommandEvent& event);
  void OnCameraImage(wxCommandEvent& event);
  void OnMainScreen(wxCommandEvent& event);
  void OnExternalScreen(wxCommandEvent& event);
  void OnSmoothingText(wxCommandEvent& event);
  void OnSmoothingSlider(wxScrollEvent& event);
  void OnGainText(wxCommandEvent& event);
  void OnGainSlider(wxScrollEvent& event);
  void OnGrab(wxCommandEvent& event);
  void OnRecording(wxCommandEvent& event);
  void OnTempo(wxCommandEvent& event);

  wxWeakRef<wxRadioButton> normal_radio;
  wxWeakRef<wxRadioButton> live_radio;
  wxWeakRef<wxRadioButton> custom_radio;
  wxWeakRef<wxCheckBox> camera_image_check;
  wxWeakRef<wxCheckBox> main_screen_check;
  wxWeakRef<wxCheckBox> external_screen_check;
  wxCheckBox* disable_mask_check;
  wxCheckBox* show_tutorial_check;

  Config* config;
  std::shared_ptr<core::Core> core;
  std::shared_ptr<device::camera::CameraModel> camera_model;

  wxChoice* severity_choice;
  wxCheckBox* auto_flush_check;
  wxCheckBox* camera_check;
  wxCheckBox* wave_check;
  wxCheckBox* effect_check;
  wxCheckBox* mask_check;
  wxTextCtrl* mask_alpha_text;
  wxSlider* mask_alpha_slider;
  wxCheckBox* gray_check;
  wxCheckBox* diff_check;
  wxCheckBox* diff_debug_check;
  wxCheckBox* hand_check;
  wxTextCtrl* smoothing_text;
  wxSlider* smoothing_slider;
  wxTextCtrl* gain_text;
  wxSlider* gain_slider;
  wxCheckBox* grab_check;
  wxCheckBox* recording_check;
  wxCheckBox* tempo_check;

 private:
  bool CameraMirror() const;
  void SetCameraMirror(bool mirror);
  void StoreGain(float gain);

  wxDECLARE_EVENT_TABLE();
};

}  // namespace yoreva::app
