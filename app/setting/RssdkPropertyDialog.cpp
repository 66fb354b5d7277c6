/*
 * Shows the properties of an RSSDK capture device as a fixed set of rows driven by one table, plus
 * two choices for power line frequency and accuracy. A table entry bundles the functions that read
 * and write its property, so the same row code serves them all, and the row index ties together
 * entry, slider, value field and Auto box. Handlers write to the device and then read the property
 * back, so the controls show what the device holds even if it refused the value. The device is
 * borrowed: it is used here but not released.
 */
#include "platform/rssdk/RssdkApi.h"

#include "app/setting/RssdkPropertyDialog.h"

#include "app/setting/CameraSettingPanel.h"

#include <wx/intl.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <gtk/gtk.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace yoreva::app {

namespace {

using Device = PXCCapture::Device;
using Property = Device::Property;

// Put into each value before a query; if it is still there afterwards, the device reported
// nothing. It is a whole number, so comparing it after a cast to int works too.
constexpr float kUnreported = 32767.0f;
// Has to match the number of entries in CameraPropertyTable, which is indexed up to this count
// without a further check.
constexpr int kRows = 15;
// Row i has slider 6000 + i, value field 6100 + i and Auto box 6200 + i, so row 6 has 6006, 6106
// and 6206. UpdateRow finds the controls by these ids.
constexpr int kRssdkSliderBase = 6000;
constexpr int kValueBase = 6100;
constexpr int kAutoBase = 6200;
constexpr int kPowerLineId = 6300;
constexpr int kPowerLineAutoId = 6301;
constexpr int kAccuracyId = 6302;

// The query's status is not looked at; fields the device leaves alone keep the marks set here, and
// automatic stays 0, which disables the Auto box.
Device::PropertyInfo QueryInfo(Device* device, Property id) {
  Device::PropertyInfo info{};
  info.range = PXCRangeF32{kUnreported, kUnreported};
  info.step = kUnreported;
  info.defaultValue = kUnreported;
  info.automatic = 0;
  device->QueryPropertyInfo(id, &info);
  return info;
}

float QueryValue(Device* device, Property id) {
  pxcF32 value = kUnreported;
  device->QueryProperty(id, &value);
  return value;
}

int QueryAuto(Device* device, Property id) {
  pxcBool automatic = 0;
  device->QueryPropertyAuto(id, &automatic);
  return automatic;
}

// Makes an entry without automatic mode: the two empty functions are get_auto and set_auto, and a
// row gets an Auto box only when both are set. The lambdas copy p, so they stay valid after this
// returns. Reading cuts the fraction off, so 2.9 shows as 2.
CameraPropertyEntry Plain(const char* label, int id) {
  const auto p = static_cast<Property>(id);
  return CameraPropertyEntry{label,
                             [p](Device* d) { return QueryInfo(d, p); },
                             [p](Device* d) { return static_cast<int>(QueryValue(d, p)); },
                             {},
                             [p](Device* d, int v) { return d->SetProperty(p, static_cast<pxcF32>(v)); },
                             {}};
}

}  // namespace

// Built once, on the first call. An entry's position decides its row and control ids, while the
// number passed to Plain only selects the property. wxTRANSLATE merely marks a label for
// translation; the dialog looks the text up when it builds the row.
const std::vector<CameraPropertyEntry>& CameraPropertyTable() {
  static const std::vector<CameraPropertyEntry> table = [] {
    std::vector<CameraPropertyEntry> t;
    CameraPropertyEntry exposure = Plain(wxTRANSLATE("Exposure"), Device::PROPERTY_COLOR_EXPOSURE);
    exposure.get_auto = [](Device* d) { return QueryAuto(d, Device::PROPERTY_COLOR_EXPOSURE) != 0; };
    exposure.set_auto = [](Device* d, bool a) { return d->SetPropertyAuto(Device::PROPERTY_COLOR_EXPOSURE, a ? 1 : 0); };
    t.push_back(exposure);
    t.push_back(Plain(wxTRANSLATE("Brightness"), 2));
    t.push_back(Plain(wxTRANSLATE("Contrast"), 3));
    t.push_back(Plain(wxTRANSLATE("Saturation"), 4));
    t.push_back(Plain(wxTRANSLATE("Hue"), 5));
    t.push_back(Plain(wxTRANSLATE("Gamma"), 6));
    CameraPropertyEntry white = Plain(wxTRANSLATE("WhiteBalance"), Device::PROPERTY_COLOR_WHITE_BALANCE);
    white.get_auto = [](Device* d) { return QueryAuto(d, Device::PROPERTY_COLOR_WHITE_BALANCE) == 1; };
    white.set_auto = [](Device* d, bool a) { return d->SetPropertyAuto(Device::PROPERTY_COLOR_WHITE_BALANCE, a ? 1 : 0); };
    t.push_back(white);
    t.push_back(Plain(wxTRANSLATE("Sharpness"), 8));
    t.push_back(Plain(wxTRANSLATE("Gain"), 10));
    t.push_back(Plain(wxTRANSLATE("BackLightCompensation"), 9));
    // A signed 16-bit value: read sign-extended, written as its low 16 bits.
    CameraPropertyEntry confidence = Plain(wxTRANSLATE("DepthConfidenceThreshold"), Device::PROPERTY_DEPTH_CONFIDENCE_THRESHOLD);
    // A reading of 65526 is shown as -10, since 65526 - 65536 = -10.
    confidence.get = [](Device* d) {
      const int v = static_cast<int>(QueryValue(d, Device::PROPERTY_DEPTH_CONFIDENCE_THRESHOLD));
      return v == static_cast<int>(kUnreported) ? v : static_cast<int>(static_cast<std::int16_t>(v));
    };
    confidence.set = [](Device* d, int v) {
      return d->SetProperty(Device::PROPERTY_DEPTH_CONFIDENCE_THRESHOLD, static_cast<pxcF32>(static_cast<std::int16_t>(v)));
    };
    t.push_back(confidence);
    t.push_back(Plain(wxTRANSLATE("FilterOption"), 0x10003));
    t.push_back(Plain(wxTRANSLATE("LaserPower"), 0x10000));
    t.push_back(Plain(wxTRANSLATE("MotionRangeTradeOff"), 0x10004));
    t.push_back(Plain(wxTRANSLATE("ColorExposurePriority"), 0x30000));
    return t;
  }();
  return table;
}

wxBEGIN_EVENT_TABLE(RssdkPropertyDialog, wxDialog)
  wx__DECLARE_EVT2(wxEVT_SCROLL_CHANGED, kRssdkSliderBase, kRssdkSliderBase + 99, wxScrollEventHandler(RssdkPropertyDialog::OnSlider))
  EVT_COMMAND_RANGE(kAutoBase, kAutoBase + 99, wxEVT_CHECKBOX, RssdkPropertyDialog::OnAuto)
  EVT_CHOICE(kPowerLineId, RssdkPropertyDialog::OnPowerLineFrequency)
  EVT_CHECKBOX(kPowerLineAutoId, RssdkPropertyDialog::OnPowerLineFrequencyAuto)
  EVT_CHOICE(kAccuracyId, RssdkPropertyDialog::OnAccuracy)
wxEND_EVENT_TABLE()

RssdkPropertyDialog::RssdkPropertyDialog(wxWindow* parent, PXCCapture::Device* device, const wxString& title)
    : wxDialog(parent, wxID_ANY, title, wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE, "dialog"),
      device(device) {
  // Each row's controls are created before UpdateRow is called for it, because UpdateRow looks
  // them up by id among the dialog's children.
  auto* main = new wxBoxSizer(wxVERTICAL);
  FieldColumn labels(this, 100);
  const auto label = [this, &labels](const wxString& text) {
    return labels.Add(new wxStaticText(this, wxID_ANY, text, wxDefaultPosition, FromDIP(wxSize(100, -1))));
  };
  const auto& table = CameraPropertyTable();
  std::vector<wxTextCtrl*> fields;
  int field_width = FromDIP(40);
  for (int i = 0; i < kRows; ++i) {
    const CameraPropertyEntry& entry = table[static_cast<std::size_t>(i)];
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(label(wxGetTranslation(wxString(entry.label.c_str(), wxConvLocal))), 0, wxALIGN_CENTER_VERTICAL);
    auto* slider = new wxSlider(this, kRssdkSliderBase + i, 0, 0, 100, wxDefaultPosition, FromDIP(wxSize(200, -1)),
                                wxSL_HORIZONTAL);
    const Device::PropertyInfo info = entry.info(device);
    // The slider takes whole numbers, so the ends are compared after the fraction is cut: 0.2 to
    // 0.8 becomes 0 to 0 and is not used as a range.
    if (info.range.min != kUnreported && info.range.max != kUnreported &&
        static_cast<int>(info.range.min) < static_cast<int>(info.range.max)) {
      slider->SetRange(static_cast<int>(info.range.min), static_cast<int>(info.range.max));
    } else {
      slider->Disable();
    }
    row->Add(slider, 0, wxALIGN_CENTER_VERTICAL);
    auto* value = new wxTextCtrl(this, kValueBase + i, wxString(), wxDefaultPosition, FromDIP(wxSize(40, -1)), wxTE_READONLY);
    // The fields are at least 40 DIP, and as wide as GTK makes a field for as many digits as the
    // ends of any row's range have (4 do not fit at 40 DIP).
    int digits = 0;
    // Both ends are measured because a minus sign takes a place too: -180 to 180 needs 4
    // characters, not 3.
    for (const int end : {slider->GetMin(), slider->GetMax()}) {
      digits = std::max(digits, static_cast<int>(wxString::Format("%d", end).length()));
    }
    // The width in characters has to be set first, as the preferred width asked for below depends
    // on it.
    gtk_entry_set_width_chars(GTK_ENTRY(value->GetHandle()), digits);
    int needed = 0;
    gtk_widget_get_preferred_width(value->GetHandle(), &needed, nullptr);
    field_width = std::max(field_width, needed);
    fields.push_back(value);
    row->Add(value, 0, wxALIGN_CENTER_VERTICAL);
    // The box exists only for entries that can both read and set automatic mode, and is enabled
    // only when the device reports support for it.
    if (entry.get_auto && entry.set_auto) {
      auto* box = new wxCheckBox(this, kAutoBase + i, _("Auto"));
      box->Enable(info.automatic != 0);
      row->Add(box, 0, wxALIGN_CENTER_VERTICAL);
    }
    main->Add(row, 0, wxEXPAND);
    UpdateRow(i);
  }
  // Done after the loop, when the widest field is known, so that all fields get the same width.
  for (wxTextCtrl* field : fields) field->SetMinSize(wxSize(field_width, -1));
  auto* power = new wxBoxSizer(wxHORIZONTAL);
  power->Add(label(_("PowerLineFrequency")), 0, wxALIGN_CENTER_VERTICAL);
  // The order of the items is the property's value: item 0, 1 or 2 is written as it stands.
  const wxString power_items[] = {_("Disabled"), "50Hz", "60Hz"};
  power_line_choice = new wxChoice(this, kPowerLineId, wxDefaultPosition, wxDefaultSize, 3, power_items);
  power->Add(power_line_choice, 0, wxALIGN_CENTER_VERTICAL);
  power_line_auto = new wxCheckBox(this, kPowerLineAutoId, _("Auto"));
  power->Add(power_line_auto, 0, wxALIGN_CENTER_VERTICAL);
  main->Add(power, 0, wxEXPAND);
  // Needs both the choice and the Auto box, so it follows their creation.
  UpdatePowerLineFrequency();
  auto* accuracy = new wxBoxSizer(wxHORIZONTAL);
  accuracy->Add(label(_("Accuracy")), 0, wxALIGN_CENTER_VERTICAL);
  // These items stand for the values 1 to 3, one more than their index.
  const wxString accuracy_items[] = {_("Finest"), _("Median"), _("Coarse")};
  accuracy_choice = new wxChoice(this, kAccuracyId, wxDefaultPosition, wxDefaultSize, 3, accuracy_items);
  accuracy->Add(accuracy_choice, 0, wxALIGN_CENTER_VERTICAL);
  main->Add(accuracy, 0, wxEXPAND);
  UpdateAccuracy();
  // Called once the last label has been added and before SetSizerAndFit measures the rows.
  labels.Fit();
  SetSizerAndFit(main);
}

RssdkPropertyDialog::~RssdkPropertyDialog() = default;

void RssdkPropertyDialog::UpdateRow(int i) {
  if (i < 0 || i >= kRows) return;
  const CameraPropertyEntry& entry = CameraPropertyTable()[static_cast<std::size_t>(i)];
  auto* slider = static_cast<wxSlider*>(FindWindow(kRssdkSliderBase + i));
  auto* value = static_cast<wxTextCtrl*>(FindWindow(kValueBase + i));
  const int v = entry.get(device);
  const bool has_auto = entry.get_auto && entry.set_auto;
  const bool a = has_auto ? entry.get_auto(device) : false;
  // An unreported value empties the field instead of showing the mark as a number.
  if (v == static_cast<int>(kUnreported)) {
    slider->Disable();
    value->ChangeValue(wxString());
  } else {
    // The slider cannot show a value outside its range, so it is disabled and keeps its position,
    // while the field still shows the real number.
    if (v < slider->GetMin() || v > slider->GetMax()) {
      slider->Disable();
    } else {
      // In automatic mode the slider follows the device's value but cannot be moved.
      slider->Enable(!a);
      slider->SetValue(v);
    }
    value->ChangeValue(wxString::Format("%d", v));
  }
  if (has_auto) static_cast<wxCheckBox*>(FindWindow(kAutoBase + i))->SetValue(a);
}

void RssdkPropertyDialog::UpdatePowerLineFrequency() {
  const int v = static_cast<int>(QueryValue(device, Device::PROPERTY_COLOR_POWER_LINE_FREQUENCY));
  // An unreported value is outside 0 to 2 as well and leaves the choice without a selection.
  power_line_choice->SetSelection(v >= 0 && v <= 2 ? v : wxNOT_FOUND);
  power_line_auto->SetValue(QueryAuto(device, Device::PROPERTY_COLOR_POWER_LINE_FREQUENCY) == 1);
}

void RssdkPropertyDialog::UpdateAccuracy() {
  const int v = static_cast<int>(QueryValue(device, Device::PROPERTY_IVCAM_ACCURACY));
  // Value 2 selects item 1, "Median"; anything outside 1 to 3, an unreported value included,
  // selects nothing.
  accuracy_choice->SetSelection(v >= 1 && v <= 3 ? v - 1 : wxNOT_FOUND);
}

void RssdkPropertyDialog::OnSlider(wxScrollEvent& event) {
  const int i = event.GetId() - kRssdkSliderBase;
  if (i < 0 || i >= kRows) return;
  CameraPropertyTable()[static_cast<std::size_t>(i)].set(device, event.GetPosition());
  // The result of set is not used; reading the row again moves the slider back if the device kept
  // its old value.
  UpdateRow(i);
}

void RssdkPropertyDialog::OnAuto(wxCommandEvent& event) {
  const int i = event.GetId() - kAutoBase;
  if (i < 0 || i >= kRows) return;
  const CameraPropertyEntry& entry = CameraPropertyTable()[static_cast<std::size_t>(i)];
  // Calling an empty std::function would throw, so entries without automatic mode stop here.
  if (!entry.set_auto) return;
  entry.set_auto(device, event.IsChecked());
  // Reading the row again also enables or disables the slider to suit the new mode.
  UpdateRow(i);
}

void RssdkPropertyDialog::OnPowerLineFrequency(wxCommandEvent& event) {
  const int s = event.GetSelection();
  // Keeps a missing selection, which is -1, from being written as a value.
  if (s < 0 || s > 2) return;
  device->SetProperty(Device::PROPERTY_COLOR_POWER_LINE_FREQUENCY, static_cast<pxcF32>(s));
  UpdatePowerLineFrequency();
}

void RssdkPropertyDialog::OnPowerLineFrequencyAuto(wxCommandEvent& event) {
  device->SetPropertyAuto(Device::PROPERTY_COLOR_POWER_LINE_FREQUENCY, event.IsChecked() ? 1 : 0);
  // The choice is read again as well, since the frequency in use may differ once the mode has
  // changed.
  UpdatePowerLineFrequency();
}

void RssdkPropertyDialog::OnAccuracy(wxCommandEvent& event) {
  const int s = event.GetSelection();
  if (s < 0 || s > 2) return;
  // The reverse of UpdateAccuracy: item 0, "Finest", is written as 1.
  device->SetProperty(Device::PROPERTY_IVCAM_ACCURACY, static_cast<pxcF32>(s + 1));
  UpdateAccuracy();
}

}  // namespace yoreva::app
