#pragma once
// The property window of a librealsense2 camera: one box per sensor and one row per option the
// sensor supports, as a check box (on/off options), a choice (options whose every step has a
// name) or a slider with an editable value. Changes go to the camera at once; all rows are read
// again after each. Runs modally while its opener holds the camera's locks.
#include "platform/rs2/Rs2.h"

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/dialog.h>
#include <wx/slider.h>
#include <wx/textctrl.h>

#include <vector>

namespace yoreva::app {

class Rssdk2PropertyDialog : public wxDialog {
 public:
  struct Prop {
    int index;
    int sensor;
    int option;
    wxTextCtrl* text;
    wxSlider* slider;
    wxCheckBox* check;
    wxChoice* choice;
  };

  Rssdk2PropertyDialog(wxWindow* parent, const rs2::device& device, const wxString& title);
  ~Rssdk2PropertyDialog() override;

  void UpdateValue(const Prop& prop);
  void UpdateAll();

  void SetFromText(const rs2::sensor& sensor, const Prop& prop, wxCommandEvent& event);
  void SetFromSlider(const rs2::sensor& sensor, const Prop& prop, wxScrollEvent& event);
  void SetFromCheck(const rs2::sensor& sensor, const Prop& prop, wxCommandEvent& event);
  void SetFromChoice(const rs2::sensor& sensor, const Prop& prop, wxCommandEvent& event);

  void OnSlider(wxScrollEvent& event);
  void OnText(wxCommandEvent& event);
  void OnCheck(wxCommandEvent& event);
  void OnChoice(wxCommandEvent& event);

  rs2::device device;
  std::vector<Prop> rows;

 private:
  // Runs `set` with the row's sensor, shows what it throws, then reads all rows again later.
  template <class Set>
  void Change(int base, int id, Set set);

  wxDECLARE_EVENT_TABLE();
};

}  // namespace yoreva::app
