#pragma once
// The "Camera" page of the device settings: the camera driver, the device, its colour and depth
// formats and depth range, the device's status, its own property window ("Properties") and a
// new enumeration of the current driver ("Refresh"). Every change goes to the camera model at
// once. GUI thread only.
#include "app/setting/SettingConnection.h"
#include "device/camera/CameraModel.h"

#include <wx/button.h>
#include <wx/panel.h>
#include <wx/sizer.h>

#include <memory>
#include <vector>

namespace yoreva::app {

// The label of a driver entry in the driver choice ("Web Camera", "RealSense", "RealSense 2").
wxString GetCameraDriverLabel(const device::camera::CameraDriver& driver);
// A choice without items on which the mouse wheel does nothing.
wxChoice* CreateChoice(wxWindow* parent, wxWindowID id, const wxString& name = "choice");
// Swallows wheel events on a choice or slider, so that turning the wheel changes nothing.
void SwallowMouseWheel(wxWindow* control);
// A row of a label and its control, both centred, each with 6 DIP on the right.
wxBoxSizer* CreateLabelRow(wxWindow* label, wxWindow* control);
// A right-aligned field label 90 DIP wide (a page's FieldColumn widens it to its text).
wxStaticText* CreateFieldLabel(wxWindow* parent, const wxString& text);

// The labels of a page's fields, all as wide as the widest text among them and at least `least`
// DIP (the least widths were measured with another platform's fonts: GTK's fonts, Japanese above
// all, can need more), and the items that line up with the controls beside the labels: spacers
// and items with a left border, kept the labels' width and 6 DIP from the left. A right-aligned
// label's text ends at the column's right edge, and the column starts at the page's left border:
// such a label keeps the page's margin of 8 DIP left of its text.
class FieldColumn {
 public:
  explicit FieldColumn(wxWindow* page, int least = 90) : page_(page), least_(least) {}
  wxStaticText* Add(wxStaticText* label);
  wxSizerItem* Indent(wxSizerItem* item);
  // The width that shows every label's text whole.
  int Width() const;
  // Makes the labels `width` wide and moves the indented items to match.
  void SetWidth(int width);
  void Fit() { SetWidth(Width()); }

 private:
  wxWindow* page_;
  int least_;
  std::vector<wxStaticText*> labels_;
  std::vector<wxSizerItem*> indents_;
};
// The index of the driver table entry with the key of `current`; -1 for none.
template <class Driver>
int FindDriverIndex(const std::vector<Driver>& drivers, const Driver* current) {
  for (std::size_t i = 0; current && i < drivers.size(); ++i) {
    if (drivers[i].key == current->key) return static_cast<int>(i);
  }
  return -1;
}
// Shows a caught device failure as "Refresh" does: a camera or audio start error, else the
// unexpected-error box. Call inside a catch block.
void ShowCaughtDeviceError(wxWindow* parent);

class CameraSettingPanel : public wxPanel {
 public:
  CameraSettingPanel(wxWindow* parent, std::shared_ptr<device::camera::CameraModel> model);
  ~CameraSettingPanel() override;

  void UpdateDriver();
  // Closes and reopens the current driver, so that its devices are listed anew.
  void RefreshDriver();

  void OnDriver(wxCommandEvent& event);
  void OnProperties(wxCommandEvent& event);
  void OnRefresh(wxCommandEvent& event);

  wxStaticText* driver_label;
  wxChoice* driver_choice;
  wxStaticText* device_label;
  wxChoice* device_choice;
  wxStaticText* status_label;
  wxStaticText* color_label;
  wxChoice* color_choice;
  wxStaticText* depth_label;
  wxChoice* depth_choice;
  wxStaticText* depth_range_label;
  wxSlider* depth_range_slider;
  wxTextCtrl* depth_range_text;
  wxButton* properties_button;
  wxButton* refresh_button;

  std::shared_ptr<device::camera::CameraModel> model;
  std::vector<device::camera::CameraDriver> drivers;

 private:
  boost::signals2::scoped_connection driver_connection_;
  std::shared_ptr<wxEvtHandler> device_binding_;
  std::shared_ptr<wxEvtHandler> status_binding_;
  std::shared_ptr<wxEvtHandler> color_binding_;
  std::shared_ptr<wxEvtHandler> depth_binding_;
  std::shared_ptr<wxEvtHandler> depth_range_binding_;
  DeferredCalls deferred_;

  wxDECLARE_EVENT_TABLE();
};

}  // namespace yoreva::app
