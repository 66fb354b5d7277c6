// The platform layers come before the toolkit's headers, whose TRUE and FALSE are macros.
#include "device/camera/dshow/DshowDevice.h"
#include "device/camera/rssdk/RssdkDevice.h"
#include "device/camera/rssdk2/Rssdk2Device.h"
#include "platform/dshow/PropertyFrame.h"

#include "app/setting/CameraSettingPanel.h"

#include "app/MessageBox.h"
#include "app/setting/Rssdk2PropertyDialog.h"
#include "app/setting/RssdkPropertyDialog.h"
#include "device/audio/AudioDeviceInfo.h"
#include "device/camera/CameraRuntimeError.h"

#include <wx/intl.h>

#include <algorithm>
#include <mutex>

namespace yoreva::app {

namespace cam = device::camera;

namespace {

// Of these ids the event table below names the driver, properties and refresh ones; the other
// controls are wired through the bindings that UpdateDriver() creates. Command events travel up
// from a control to its parents, so an id has to be unique within its page, and the MIDI page can
// start at 6000 as well.
enum : int {
  kCameraDriverId = 6000,
  kDeviceId = 6001,
  kColorId = 6002,
  kDepthId = 6003,
  kDepthRangeSliderId = 6004,
  kDepthRangeTextId = 6005,
  kPropertiesId = 6006,
  kCameraRefreshId = 6007,
};

using DeviceBinding = ChoiceConnection<cam::CameraDriverModel, cam::CameraDeviceInfoPtr, &cam::CameraDriverModel::GetDeviceList,
                                       &cam::CameraDriverModel::ConnectDeviceList, &cam::CameraDriverModel::SetDevice,
                                       &cam::CameraDriverModel::GetDevice, &cam::CameraDriverModel::ConnectDevice>;
using ColorBinding = ChoiceConnection<cam::CameraDriverModel, cam::CameraColorInfoPtr, &cam::CameraDriverModel::GetColorList,
                                      &cam::CameraDriverModel::ConnectColorList, &cam::CameraDriverModel::SetColor,
                                      &cam::CameraDriverModel::GetColor, &cam::CameraDriverModel::ConnectColor>;
using DepthBinding =
    ChoiceConnection<cam::DepthCameraDriverModel, cam::CameraDepthInfoPtr, &cam::DepthCameraDriverModel::GetDepthList,
                     &cam::DepthCameraDriverModel::ConnectDepthList, &cam::DepthCameraDriverModel::SetDepth,
                     &cam::DepthCameraDriverModel::GetDepth, &cam::DepthCameraDriverModel::ConnectDepth>;
using DepthRangeBinding =
    SliderConnectionStaticRange<cam::DepthCameraDriverModel, std::uint16_t, 0, 2000, &cam::DepthCameraDriverModel::SetDepthRange,
                                &cam::DepthCameraDriverModel::GetDepthRange, &cam::DepthCameraDriverModel::ConnectDepthRange>;
using StatusBinding = StaticTextConnection<cam::CameraDriverModel, device::camera::CameraDeviceStatus, &cam::CameraDriverModel::GetStatus,
                                           &cam::CameraDriverModel::ConnectStatus>;

// Not calling Skip() marks the event as handled, which keeps the control's own wheel handling from
// running. With a Skip() here, turning the wheel over a choice would change its selection again.
void IgnoreWheel(wxMouseEvent&) {}

}  // namespace

// The three overloads give an entry its text in the choice by its type: a device shows its name, a
// colour or depth format its text. A null entry gives an empty label instead of being
// dereferenced.
wxString GetInfoLabel(const cam::CameraDeviceInfoPtr& info) { return info ? wxString(info->GetName()) : wxString(); }
wxString GetInfoLabel(const cam::CameraColorInfoPtr& info) { return info ? wxString(info->GetText()) : wxString(); }
wxString GetInfoLabel(const cam::CameraDepthInfoPtr& info) { return info ? wxString(info->GetText()) : wxString(); }

// Each state that shows a text sets its colour first, so that "OK" after a failure does not stay
// red. A status of 2 picks its text by `error`: 1 and 2 have texts of their own, and for others
// the code is printed in hexadecimal, so a code of 255 reads "Error ff". A status other than 0, 1
// or 2 leaves the label as it was.
void SetStatusLabel(wxStaticText* label, const device::camera::CameraDeviceStatus& status) {
  if (status.status == 0) {
    label->SetLabel(wxString());
  } else if (status.status == 1) {
    label->SetForegroundColour(wxColour(0, 0, 0, 255));
    label->SetLabel(_("OK"));
  } else if (status.status == 2) {
    label->SetForegroundColour(wxColour(255, 0, 0, 255));
    if (status.error == 1) {
      label->SetLabel(_("Not connected."));
    } else if (status.error == 2) {
      label->SetLabel(_("Invalid device."));
    } else {
      label->SetLabel(wxString::Format(_("Error %lx"), static_cast<unsigned long>(status.code)));
    }
  }
}

// The key decides the label. A key not listed here gives an empty string, and the entry still
// takes its place in the driver choice, so the indices of the choice and of `drivers` stay equal.
wxString GetCameraDriverLabel(const cam::CameraDriver& driver) {
  if (driver.key == "dshow") return _("Web Camera");
  if (driver.key == "rssdk") return _("RealSense");
  if (driver.key == "rssdk2") return _("RealSense 2");
  return wxString();
}

void SwallowMouseWheel(wxWindow* control) { control->Bind(wxEVT_MOUSEWHEEL, &IgnoreWheel); }

wxChoice* CreateChoice(wxWindow* parent, wxWindowID id, const wxString& name) {
  auto* choice = new wxChoice(parent, id, wxDefaultPosition, wxDefaultSize, 0, nullptr, 0, wxDefaultValidator, name);
  SwallowMouseWheel(choice);
  return choice;
}

wxBoxSizer* CreateLabelRow(wxWindow* label, wxWindow* control) {
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  // Proportion 0 keeps the label at its minimum width, which FieldColumn sets, and proportion 1
  // gives the control the rest of the row. That is what makes the controls of different rows start
  // at the same x.
  row->Add(label, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, label->FromDIP(6));
  row->Add(control, 1, wxALIGN_CENTER_VERTICAL | wxRIGHT, control->FromDIP(6));
  return row;
}

wxStaticText* CreateFieldLabel(wxWindow* parent, const wxString& text) {
  // The height of -1 leaves the height to the text. The wxALIGN_RIGHT style is also what
  // FieldColumn::Width() looks for when it adds the page's margin.
  return new wxStaticText(parent, wxID_ANY, text, wxDefaultPosition, parent->FromDIP(wxSize(90, -1)), wxALIGN_RIGHT,
                          "staticText");
}

// Returns its argument so that a label can be created and added in one expression. The column
// keeps a plain pointer and does not own the label.
wxStaticText* FieldColumn::Add(wxStaticText* label) {
  labels_.push_back(label);
  return label;
}

// The sizer owns the item and the column only points to it, so SetWidth() must not be called once
// the item has left its sizer.
wxSizerItem* FieldColumn::Indent(wxSizerItem* item) {
  indents_.push_back(item);
  return item;
}

// Takes the largest of the least width and each label's text width, with 8 DIP added for
// right-aligned labels. At 100% scale a right-aligned text of 97 pixels needs 105 and beats the
// least width of 90. GetLabelText() leaves out mnemonic ampersands, which are not drawn as
// characters.
int FieldColumn::Width() const {
  int width = page_->FromDIP(least_);
  for (wxStaticText* label : labels_) {
    const int margin = label->HasFlag(wxALIGN_RIGHT) ? page_->FromDIP(8) : 0;
    width = std::max(width, margin + label->GetTextExtent(label->GetLabelText()).x);
  }
  return width;
}

void FieldColumn::SetWidth(int width) {
  for (wxStaticText* label : labels_) label->SetMinSize(wxSize(width, -1));
  for (wxSizerItem* item : indents_) {
    // The indent is the label width plus the 6 DIP gap that CreateLabelRow() puts after a label: a
    // width of 105 gives 111 at 100% scale. A spacer takes it as its own width, another item as
    // its border, which therefore has to be on the left side alone.
    const int indent = width + page_->FromDIP(6);
    if (item->IsSpacer()) {
      item->AssignSpacer(wxSize(indent, 0));
    } else {
      item->SetBorder(indent);
    }
  }
}

void ShowCaughtDeviceError(wxWindow* parent) {
  try {
    // Rethrows the exception being handled so that the handlers below can sort it by type; with
    // none being handled, this would end the program. The handlers are tried in order, so the
    // general std::exception comes last. An exception of another type passes on to the caller.
    throw;
  } catch (const cam::CameraRuntimeError& e) {
    ShowCameraStartError(parent, e);
  } catch (const device::audio::AudioRuntimeError& e) {
    ShowAudioStartError(parent, e);
  } catch (const std::exception& e) {
    ShowUnexpectedError(parent, e);
  }
}

wxBEGIN_EVENT_TABLE(CameraSettingPanel, wxPanel)
  EVT_CHOICE(kCameraDriverId, CameraSettingPanel::OnDriver)
  EVT_BUTTON(kPropertiesId, CameraSettingPanel::OnProperties)
  EVT_BUTTON(kCameraRefreshId, CameraSettingPanel::OnRefresh)
wxEND_EVENT_TABLE()

CameraSettingPanel::CameraSettingPanel(wxWindow* parent, std::shared_ptr<cam::CameraModel> camera_model)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxNO_BORDER, "panel"),
      model(std::move(camera_model)) {
  driver_label = CreateFieldLabel(this, _("Driver :"));
  driver_choice = CreateChoice(this, kCameraDriverId);
  {
    // The model is locked just for the copy of its driver table. The choice is filled from that
    // copy in the same order, which lets OnDriver() use the selected index directly on `drivers`.
    std::lock_guard<cam::CameraModel> lock(*model);
    drivers = model->GetDrivers();
  }
  wxArrayString labels;
  for (const auto& driver : drivers) labels.Add(GetCameraDriverLabel(driver));
  driver_choice->Set(labels);
  device_label = CreateFieldLabel(this, _("Device :"));
  device_choice = CreateChoice(this, kDeviceId);
  status_label = new wxStaticText(this, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize, 0, "staticText");
  color_label = CreateFieldLabel(this, _("Color :"));
  color_choice = CreateChoice(this, kColorId);
  depth_label = CreateFieldLabel(this, _("Depth :"));
  depth_choice = CreateChoice(this, kDepthId);
  depth_range_label = CreateFieldLabel(this, _("Depth Range :"));
  // The range of 0 to 2000 is the same as the static range of DepthRangeBinding; change both
  // together.
  depth_range_slider = new wxSlider(this, kDepthRangeSliderId, 0, 0, 2000, wxDefaultPosition, wxDefaultSize,
                                    wxSL_HORIZONTAL, wxDefaultValidator, "slider");
  SwallowMouseWheel(depth_range_slider);
  // Without wxTE_PROCESS_ENTER the field would send no wxEVT_TEXT_ENTER when Enter is pressed.
  depth_range_text = new wxTextCtrl(this, kDepthRangeTextId, wxString(), wxDefaultPosition, FromDIP(wxSize(40, -1)),
                                    wxTE_PROCESS_ENTER, wxDefaultValidator, "text");
  auto* mm = new wxStaticText(this, wxID_ANY, "mm", wxDefaultPosition, wxDefaultSize, wxALIGN_RIGHT, "staticText");
  properties_button = new wxButton(this, kPropertiesId, _("Properties"), wxDefaultPosition, wxDefaultSize, 0,
                                   wxDefaultValidator, "button");
  refresh_button =
      new wxButton(this, kCameraRefreshId, _("Refresh"), wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator, "button");

  // The column is needed only while the page is built: after Fit() the widths live in the labels
  // and the sizer items.
  FieldColumn fields(this);
  for (wxStaticText* label : {driver_label, device_label, color_label, depth_label, depth_range_label}) fields.Add(label);

  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->AddSpacer(FromDIP(20));
  sizer->Add(CreateLabelRow(driver_label, driver_choice), 0, wxEXPAND);
  sizer->AddSpacer(FromDIP(12));
  sizer->Add(CreateLabelRow(device_label, device_choice), 0, wxEXPAND);
  sizer->AddSpacer(FromDIP(2));
  auto* status_row = new wxBoxSizer(wxHORIZONTAL);
  // 90 + 6 is the least label width and the gap, as are the borders of 96 below. Fit() replaces
  // them with the measured width.
  fields.Indent(status_row->AddSpacer(FromDIP(90 + 6)));
  status_row->Add(status_label, 1, wxALIGN_CENTER_VERTICAL | wxRIGHT, FromDIP(6));
  sizer->Add(status_row, 0, wxEXPAND);
  sizer->AddSpacer(FromDIP(6));
  sizer->Add(CreateLabelRow(color_label, color_choice), 0, wxEXPAND);
  sizer->AddSpacer(FromDIP(12));
  sizer->Add(CreateLabelRow(depth_label, depth_choice), 0, wxEXPAND);
  sizer->AddSpacer(FromDIP(12));
  auto* range_row = new wxBoxSizer(wxHORIZONTAL);
  range_row->Add(depth_range_label, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, FromDIP(6));
  range_row->Add(depth_range_slider, 1, wxALIGN_CENTER_VERTICAL | wxRIGHT, FromDIP(6));
  range_row->Add(depth_range_text, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, FromDIP(2));
  range_row->Add(mm, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, FromDIP(6));
  sizer->Add(range_row, 0, wxEXPAND);
  sizer->AddSpacer(FromDIP(12));
  sizer->AddSpacer(FromDIP(30));
  fields.Indent(sizer->Add(properties_button, 0, wxLEFT, FromDIP(96)));
  sizer->AddSpacer(FromDIP(30));
  fields.Indent(sizer->Add(refresh_button, 0, wxLEFT, FromDIP(96)));
  // Comes after the last Add() and Indent(), because labels and items registered later would keep
  // their starting widths.
  fields.Fit();
  SetSizer(sizer);

  // The lock is held from connecting to the first update, so that no driver change can fall
  // between the two. UpdateDriver() locks the model again on the same thread, so this relies on a
  // lock that can be taken repeatedly.
  std::lock_guard<cam::CameraModel> lock(*model);
  driver_connection_ = model->ConnectDriver(binding::Slot(deferred_.Poster([this] { UpdateDriver(); })));
  UpdateDriver();
}

CameraSettingPanel::~CameraSettingPanel() {
  // Comes first, so that an update already posted does not run on a panel being destroyed. The
  // child controls go later, in the base class destructor, so they still exist while the bindings
  // let go of them.
  deferred_.Cancel();
  depth_range_binding_.reset();
  depth_binding_.reset();
  color_binding_.reset();
  status_binding_.reset();
  device_binding_.reset();
  driver_connection_.disconnect();
}

// Brings the page in line with the model's current driver: selects its entry, then binds the
// controls to its model. It runs once from the constructor and afterwards through the driver
// signal.
void CameraSettingPanel::UpdateDriver() {
  std::lock_guard<cam::CameraModel> lock(*model);
  const cam::CameraDriver* current = model->GetCurrent();
  std::shared_ptr<cam::CameraDriverModel> driver = current ? current->model : nullptr;
  // FindDriverIndex() gives -1 without a current driver, which clears the selection.
  driver_choice->SetSelection(FindDriverIndex(drivers, current));
  // These bindings are released before new ones are made on the same controls, so that the old and
  // the new driver model do not both serve one choice.
  device_binding_.reset();
  color_binding_.reset();
  depth_binding_.reset();
  depth_range_binding_.reset();
  if (!driver) return;
  device_binding_ = std::make_shared<DeviceBinding>(driver, device_choice);
  color_binding_ = std::make_shared<ColorBinding>(driver, color_choice);
  // Only a driver model that is also a DepthCameraDriverModel has depth formats and a range. For
  // others the depth controls are disabled and emptied, so that no values of the former driver
  // remain.
  if (auto depth = std::dynamic_pointer_cast<cam::DepthCameraDriverModel>(driver)) {
    depth_choice->Enable();
    depth_range_slider->Enable();
    depth_range_text->Enable();
    depth_binding_ = std::make_shared<DepthBinding>(depth, depth_choice);
    depth_range_binding_ = std::make_shared<DepthRangeBinding>(depth, depth_range_slider, depth_range_text);
  } else {
    depth_choice->Disable();
    depth_choice->Clear();
    depth_range_slider->Disable();
    depth_range_slider->SetValue(0);
    depth_range_text->Disable();
    // ChangeValue() sends no text event, unlike SetValue(), so clearing the field does not look
    // like input.
    depth_range_text->ChangeValue(wxString());
  }
  status_binding_ = std::make_shared<StatusBinding>(driver, status_label);
}

void CameraSettingPanel::OnDriver(wxCommandEvent& event) {
  // A selection of -1 becomes 4294967295 as unsigned, so the one comparison below rejects both no
  // selection and an index past the table.
  const auto index = static_cast<unsigned>(event.GetInt());
  if (index >= drivers.size()) return;
  try {
    std::lock_guard<cam::CameraModel> lock(*model);
    model->SetDriver(drivers[index].key);
  } catch (...) {
    // The lock guard is gone by the time the handler runs, so this function's lock is not held
    // while the message box waits for the user.
    ShowCaughtDeviceError(this);
  }
}

void CameraSettingPanel::OnRefresh(wxCommandEvent&) { RefreshDriver(); }

void CameraSettingPanel::RefreshDriver() {
  try {
    std::lock_guard<cam::CameraModel> lock(*model);
    if (const cam::CameraDriver* current = model->GetCurrent()) {
      // The key is copied because `current` points to the model's own data, while the driver is
      // changed twice below. If the second SetDriver() throws, nothing here puts the former driver
      // back. With no current driver, a refresh does nothing.
      const std::string key = current->key;
      model->SetDriver(std::string());
      model->SetDriver(key);
    }
  } catch (...) {
    ShowCaughtDeviceError(this);
  }
}

void CameraSettingPanel::OnProperties(wxCommandEvent&) {
  try {
    std::lock_guard<cam::CameraModel> lock(*model);
    const cam::CameraDriver* current = model->GetCurrent();
    if (current == nullptr || !current->model) return;
    // The device is a plain pointer obtained under this lock. Both locks last until the function
    // returns, thus also while a property window is open.
    cam::CameraDriverLock driver_lock(*current->model);
    cam::CameraDevice* device = current->model->GetCameraDevice(driver_lock);
    namespace ds = platform::dshow;
    // The device's concrete type chooses the window. A null device fails each dynamic_cast, so
    // nothing opens, and the same goes for a device whose filter or capture handle is empty.
    if (auto* dshow = dynamic_cast<cam::dshow::DshowDevice*>(device); dshow && dshow->filter) {
      ds::ComPtr<ds::ISpecifyPropertyPages> pages;
      // A filter without property pages does not offer this interface, and then no window opens.
      if (ds::SUCCEEDED(dshow->filter->QueryInterface(ds::ISpecifyPropertyPages::iid, reinterpret_cast<void**>(&pages)))) {
        ds::CAUUID list{0, nullptr};
        if (ds::SUCCEEDED(pages->GetPages(&list))) {
          ds::IUnknown* object = dshow->filter.get();
          ds::OleCreatePropertyFrame(this, 0, 0, nullptr, 1, &object, list.cElems, list.pElems, 0, 0, nullptr);
          // GetPages() allocates the array of page ids and leaves it to the caller, so it is freed
          // here, after the frame has used it.
          ds::CoTaskMemFree(list.pElems);
        }
      }
    } else if (auto* rssdk = dynamic_cast<cam::rssdk::RssdkDevice*>(device); rssdk && rssdk->GetCaptureDevice()) {
      RssdkPropertyDialog dialog(this, rssdk->GetCaptureDevice(), "RealSense");
      dialog.ShowModal();
    } else if (auto* rssdk2 = dynamic_cast<cam::rssdk2::Rssdk2Device*>(device); rssdk2 && rssdk2->GetDevice()) {
      Rssdk2PropertyDialog dialog(this, rssdk2->GetDevice(), "RealSense 2");
      dialog.ShowModal();
    }
  } catch (...) {
    ShowCaughtDeviceError(this);
  }
}

}  // namespace yoreva::app
