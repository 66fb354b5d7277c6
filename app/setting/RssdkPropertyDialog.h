#pragma once
// The property window of a legacy-SDK depth camera: a slider per picture and depth property of a
// fixed table (with "Auto" for exposure and white balance), and choices for the power-line
// frequency and the depth accuracy. Every change goes to the camera at once; the window reads the
// camera again after each. Runs modally while its opener holds the camera's locks.
#include "platform/rssdk/RssdkApi.h"

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/dialog.h>
#include <wx/slider.h>

#include <functional>
#include <string>

namespace yoreva::app {

// One row of the property table; the value 32767 stands for "not reported".
struct CameraPropertyEntry {
  std::string label;  // the caption as the message catalog knows it; shown translated
  std::function<PXCCapture::Device::PropertyInfo(PXCCapture::Device*)> info;
  std::function<int(PXCCapture::Device*)> get;
  std::function<bool(PXCCapture::Device*)> get_auto;  // empty without an "Auto" box
  std::function<pxcStatus(PXCCapture::Device*, int)> set;
  std::function<pxcStatus(PXCCapture::Device*, bool)> set_auto;
};

// The 15 rows, in the window's order.
const std::vector<CameraPropertyEntry>& CameraPropertyTable();

class RssdkPropertyDialog : public wxDialog {
 public:
  RssdkPropertyDialog(wxWindow* parent, PXCCapture::Device* device, const wxString& title);
  ~RssdkPropertyDialog() override;

  void UpdateRow(int row);
  void UpdatePowerLineFrequency();
  void UpdateAccuracy();

  void OnSlider(wxScrollEvent& event);
  void OnAuto(wxCommandEvent& event);
  void OnPowerLineFrequency(wxCommandEvent& event);
  void OnPowerLineFrequencyAuto(wxCommandEvent& event);
  void OnAccuracy(wxCommandEvent& event);

  PXCCapture::Device* device;
  wxChoice* power_line_choice;
  wxCheckBox* power_line_auto;
  wxChoice* accuracy_choice;

 private:
  wxDECLARE_EVENT_TABLE();
};

}  // namespace yoreva::app
