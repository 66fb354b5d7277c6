/*
 * Builds a modal wxWidgets dialog whose notebook holds pages of sliders for a capture filter's
 * controls. OleCreatePropertyFrame matches each requested page CLSID to a builder, which asks the
 * first object for the control interface and wraps its properties as callbacks. A page then makes
 * a row for each property whose range call answers. User input is written through those callbacks
 * and read back at once, so a row shows what the device reports rather than what was asked of it.
 */
#include "platform/dshow/PropertyFrame.h"

#include <wx/checkbox.h>
#include <wx/dialog.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <functional>
#include <string>
#include <vector>

namespace platform::dshow {

namespace {

// One control of a page, read and written through the interface's three calls.
struct ControlAccess {
  // Outputs in order: minimum, maximum, step, default and capability flags; bit 1 of the flags
  // gives the row its "Auto" box.
  std::function<HRESULT(long*, long*, long*, long*, long*)> range;
  // Takes the value, then the mode: 1 for automatic, 2 for manual.
  std::function<HRESULT(long, long)> set;
  std::function<HRESULT(long*, long*)> get;
};

// A page of sliders, one row per control that answers GetRange.
class ControlPage : public wxPanel {
 public:
  ControlPage(wxWindow* parent, const std::vector<std::pair<const char*, ControlAccess>>& controls)
      : wxPanel(parent, wxID_ANY) {
    auto* grid = new wxFlexGridSizer(4, FromDIP(wxSize(8, 6)));
    grid->AddGrowableCol(1, 1);
    for (const auto& [name, access] : controls) {
      long min = 0, max = 0, step = 0, def = 0, caps = 0;
      // Any answer but S_OK, even another success code, leaves the control out. Row indexes
      // therefore need not match property numbers.
      if (access.range(&min, &max, &step, &def, &caps) != S_OK) continue;
      Row row;
      row.access = access;
      row.label = new wxStaticText(this, wxID_ANY, name);
      // The slider's range is kept non-empty: limits of 5 and 5 give a slider from 5 to 6. It
      // starts at the minimum until Update reads the real value.
      row.slider = new wxSlider(this, wxID_ANY, static_cast<int>(min), static_cast<int>(min),
                                static_cast<int>(max > min ? max : min + 1), wxDefaultPosition, FromDIP(wxSize(200, -1)),
                                wxSL_HORIZONTAL, wxDefaultValidator, name);
      if (max <= min) row.slider->Disable();
      row.value = new wxTextCtrl(this, wxID_ANY, wxString(), wxDefaultPosition, FromDIP(wxSize(60, -1)), wxTE_READONLY);
      row.automatic = (caps & 1) ? new wxCheckBox(this, wxID_ANY, "Auto", wxDefaultPosition, wxDefaultSize, 0,
                                                   wxDefaultValidator, std::string(name) + " Auto")
                                 : nullptr;
      grid->Add(row.label, 0, wxALIGN_CENTER_VERTICAL);
      grid->Add(row.slider, 1, wxEXPAND | wxALIGN_CENTER_VERTICAL);
      grid->Add(row.value, 0, wxALIGN_CENTER_VERTICAL);
      if (row.automatic) {
        grid->Add(row.automatic, 0, wxALIGN_CENTER_VERTICAL);
      } else {
        // The empty cell fills the fourth column; without it the next row's label would move up
        // into this row.
        grid->AddSpacer(0);
      }
      // The handlers capture the index and not a reference to the row, because rows_ may
      // reallocate as later rows are pushed.
      const std::size_t index = rows_.size();
      row.slider->Bind(wxEVT_SLIDER, [this, index](wxCommandEvent&) { OnSlider(index); });
      if (row.automatic) row.automatic->Bind(wxEVT_CHECKBOX, [this, index](wxCommandEvent&) { OnAuto(index); });
      rows_.push_back(row);
      // Reads rows_[index], so it has to come after the push.
      Update(index);
    }
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(grid, 1, wxEXPAND | wxALL, FromDIP(10));
    SetSizer(sizer);
  }

  bool empty() const { return rows_.empty(); }

 private:
  struct Row {
    // The row keeps its own copy of the callbacks. The widgets are children of the page, which
    // destroys them, so the pointers below do not own anything.
    ControlAccess access;
    wxStaticText* label = nullptr;
    wxSlider* slider = nullptr;
    wxTextCtrl* value = nullptr;
    // Null when the control has no automatic mode; check before use.
    wxCheckBox* automatic = nullptr;
  };

  // Shows what the device reports now.
  void Update(std::size_t index) {
    Row& row = rows_[index];
    long value = 0, flags = 0;
    // On a failed read the text is blanked, while the slider and the box keep their last state.
    if (row.access.get(&value, &flags) != S_OK) {
      row.value->ChangeValue(wxString());
      return;
    }
    const bool is_auto = (flags & 1) != 0;
    // Setting the slider and the box from code raises no slider or checkbox event, so this refresh
    // does not call back into OnSlider or OnAuto.
    row.slider->SetValue(static_cast<int>(value));
    row.value->ChangeValue(wxString::Format("%ld", value));
    if (row.automatic) row.automatic->SetValue(is_auto);
    row.slider->Enable(!is_auto && row.slider->GetMax() > row.slider->GetMin());
  }
  void OnSlider(std::size_t index) {
    Row& row = rows_[index];
    // Moving the slider asks for manual mode. The result is not examined: the read that follows
    // puts the row back to the device's own value if the change was not taken.
    row.access.set(row.slider->GetValue(), 2);
    Update(index);
  }
  void OnAuto(std::size_t index) {
    Row& row = rows_[index];
    // Clearing the box sends the slider's present position as the manual value.
    row.access.set(row.slider->GetValue(), row.automatic->GetValue() ? 1 : 2);
    Update(index);
  }

  std::vector<Row> rows_;
};

template <class Interface>
ControlAccess access(const ComPtr<Interface>& control, long property) {
  // The lambdas capture the pointer and the property number by value, since they run from event
  // handlers long after this call has returned.
  return ControlAccess{
      [control, property](long* min, long* max, long* step, long* def, long* caps) {
        return control->GetRange(property, min, max, step, def, caps);
      },
      [control, property](long value, long flags) { return control->Set(property, value, flags); },
      [control, property](long* value, long* flags) { return control->Get(property, value, flags); }};
}

wxWindow* camera_page(wxWindow* parent, IUnknown* object) {
  ComPtr<IAMCameraControl> control;
  if (FAILED(object->QueryInterface(IAMCameraControl::iid, reinterpret_cast<void**>(&control)))) return nullptr;
  static const char* const names[] = {"Pan", "Tilt", "Roll", "Zoom", "Exposure", "Iris", "Focus"};
  std::vector<std::pair<const char*, ControlAccess>> controls;
  // The property number is the index into the names, so their order must follow the interface's
  // numbering and the bound must equal the length of the list.
  for (long p = 0; p < 7; ++p) controls.emplace_back(names[p], access(control, p));
  return new ControlPage(parent, controls);
}

wxWindow* picture_page(wxWindow* parent, IUnknown* object) {
  ComPtr<IAMVideoProcAmp> control;
  // An object without this interface gives no page, and the caller then adds no tab.
  if (FAILED(object->QueryInterface(IAMVideoProcAmp::iid, reinterpret_cast<void**>(&control)))) return nullptr;
  static const char* const names[] = {"Brightness", "Contrast",   "Hue",  "Saturation",           "Sharpness",
                                      "Gamma",      "ColorEnable", "WhiteBalance", "BacklightCompensation", "Gain"};
  std::vector<std::pair<const char*, ControlAccess>> controls;
  for (long p = 0; p < 10; ++p) controls.emplace_back(names[p], access(control, p));
  return new ControlPage(parent, controls);
}

}  // namespace

HRESULT OleCreatePropertyFrame(wxWindow* owner, UINT x, UINT y, LPCOLESTR caption, ULONG object_count,
                               IUnknown** objects, ULONG page_count, const CLSID* pages, LCID, DWORD, void*) {
  // A null page list passes when the count is zero; the dialog then opens with an empty notebook.
  if (object_count == 0 || objects == nullptr || objects[0] == nullptr || (page_count > 0 && pages == nullptr)) {
    return E_INVALIDARG;
  }
  const wxString title = caption && *caption ? wxString(caption) + " Properties" : wxString("Properties");
  wxPoint position = wxDefaultPosition;
  // Without an owner, x and y are not used and the platform places the dialog.
  if (owner) position = owner->ClientToScreen(wxPoint(static_cast<int>(x), static_cast<int>(y)));
  // The dialog lives on the stack: ShowModal blocks until it is closed, and its pages go with it
  // on return, releasing their callbacks.
  wxDialog frame(owner, wxID_ANY, title, position, wxDefaultSize, wxDEFAULT_DIALOG_STYLE, "property frame");
  auto* book = new wxNotebook(&frame, wxID_ANY);
  for (ULONG i = 0; i < page_count; ++i) {
    if (pages[i] == CLSID_CameraControlPropertyPage) {
      if (wxWindow* page = camera_page(book, objects[0])) book->AddPage(page, "Camera Control");
    } else if (pages[i] == CLSID_VideoProcAmpPropertyPage) {
      if (wxWindow* page = picture_page(book, objects[0])) book->AddPage(page, "Video Proc Amp");
    }
  }
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(book, 1, wxEXPAND | wxALL, frame.FromDIP(6));
  sizer->Add(frame.CreateButtonSizer(wxOK), 0, wxEXPAND | wxALL, frame.FromDIP(6));
  // Fitting comes after the pages are added, because the dialog's size is computed from them.
  frame.SetSizerAndFit(sizer);
  frame.ShowModal();
  return S_OK;
}

}  // namespace platform::dshow
