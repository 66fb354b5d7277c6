/*
 * Turns the options a RealSense camera reports into rows of controls and carries values both ways.
 * The constructor chooses the kind of control from each option's range and records the row in
 * rows, with the sensor kept as an index rather than a handle. An event's id leads back to the
 * row; Change then fetches the sensors again, lets one of the SetFrom methods write the value and
 * queues UpdateAll. What the rows show is therefore read from the camera, not assumed from the
 * control. Sliders and choices count steps from the minimum, so value = min + n * step holds in
 * both directions.
 */
#include "platform/rs2/Rs2.h"

#include "app/setting/Rssdk2PropertyDialog.h"

#include "app/setting/CameraSettingPanel.h"
#include "common/logger/Logger.h"

#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

#include <algorithm>
#include <clocale>
#include <sstream>
#include <string>

namespace yoreva::app {

namespace {

// A control's id is its base plus the row's index in rows, and the handlers subtract the base to
// find the row. Row 3 has slider 6003 and text 6055, or a check box or choice with 6107.
constexpr int kSliderBase = 6000;
constexpr int kTextBase = 6052;
constexpr int kChoiceBase = 6104;
constexpr int kOptionCount = 52;

// A null text gives an empty string, so labels and tool tips need no check of their own.
wxString Local(const char* text) { return text ? wxString(text, wxConvLocal) : wxString(); }

float Clamp(float v, const rs2::option_range& r) { return std::min(std::max(v, r.min), r.max); }

}  // namespace

// wxEVT_SCROLL_CHANGED comes once the slider's position is final, so dragging does not write each
// position on the way. Check boxes and choices can share one id range because a row has at most
// one of them and the event type picks the handler.
wxBEGIN_EVENT_TABLE(Rssdk2PropertyDialog, wxDialog)
  wx__DECLARE_EVT2(wxEVT_SCROLL_CHANGED, kSliderBase, kTextBase, wxScrollEventHandler(Rssdk2PropertyDialog::OnSlider))
  EVT_COMMAND_RANGE(kTextBase, kChoiceBase, wxEVT_TEXT_ENTER, Rssdk2PropertyDialog::OnText)
  EVT_COMMAND_RANGE(kChoiceBase, kChoiceBase + kOptionCount, wxEVT_CHECKBOX, Rssdk2PropertyDialog::OnCheck)
  EVT_COMMAND_RANGE(kChoiceBase, kChoiceBase + kOptionCount, wxEVT_CHOICE, Rssdk2PropertyDialog::OnChoice)
wxEND_EVENT_TABLE()

Rssdk2PropertyDialog::Rssdk2PropertyDialog(wxWindow* parent, const rs2::device& device, const wxString& title)
    : wxDialog(parent, wxID_ANY, title, wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE, "dialog"),
      device(device) {
  // The window owns its sizers from the start, so that a device error thrown while they fill
  // leaves nothing behind.
  auto* main = new wxBoxSizer(wxVERTICAL);
  SetSizer(main);
  // Errors from here and from the sensor queries below leave the constructor, unlike those of a
  // single option, which are caught in the loop.
  const std::vector<rs2::sensor> sensors = device.query_sensors();
  for (std::size_t s = 0; s < sensors.size(); ++s) {
    const rs2::sensor& sensor = sensors[s];
    rs2_error* e = nullptr;
    const char* name = rs2_get_sensor_info(sensor.get(), RS2_CAMERA_INFO_NAME, &e);
    // Throws when the call above filled in an error.
    rs2::error::handle(e);
    auto* box = new wxStaticBoxSizer(wxVERTICAL, this, Local(name));
    main->Add(box, 0, wxEXPAND | wxALL, FromDIP(5));
    for (int o = 0; o < kOptionCount; ++o) {
      const auto option = static_cast<rs2_option>(o);
      if (!sensor.supports(option)) continue;
      const wxString option_name = Local(rs2_option_to_string(option));
      wxString description;
      enum { kCheck, kChoice, kSlider } kind = kSlider;
      wxArrayString items;
      // Nothing has been built for this option yet, so a failing read can skip it without leaving
      // a half-made row or a gap in the row indexes.
      try {
        description = Local(sensor.get_option_description(option));
        rs2::option_range range = sensor.get_option_range(option);
        if (range.min == 0.0f && range.max == 1.0f && range.step == 1.0f) {
          kind = kCheck;
        } else {
          range = sensor.get_option_range(option);
          // The walk below adds the step until it passes the maximum, so a zero step would never
          // end and a tiny one would take very long; such options stay sliders.
          if (range.step >= 0.001f) {
            bool all = true;
            for (float v = range.min; v <= range.max; v += range.step) {
              const char* text = sensor.get_option_value_description(option, v);
              // One step without a name makes the option a slider; the items gathered so far are
              // then not used.
              if (text == nullptr) {
                all = false;
                break;
              }
              items.Add(Local(text));
            }
            if (all) kind = kChoice;
          }
        }
      } catch (const std::exception& error) {
        LOG(log::Error, "Rssdk2PropertyDialog Error %s", error.what());
        continue;
      }
      // Only the pointers of the controls made below are set; UpdateValue tests them to learn the
      // kind of row.
      Prop prop{static_cast<int>(rows.size()), static_cast<int>(s), o, nullptr, nullptr, nullptr, nullptr};
      const int k = prop.index;
      auto* row = new wxBoxSizer(wxHORIZONTAL);
      box->Add(row, 1, wxEXPAND);
      auto* label = new wxStaticText(this, wxID_ANY, option_name, wxDefaultPosition, FromDIP(wxSize(100, -1)));
      label->SetToolTip(option_name + "\n" + description);
      row->Add(label, 0, wxALIGN_CENTER_VERTICAL);
      if (kind == kCheck) {
        prop.check = new wxCheckBox(this, kChoiceBase + k, wxString());
        row->Add(prop.check, 0, wxALIGN_CENTER_VERTICAL);
      } else if (kind == kChoice) {
        prop.choice = new wxChoice(this, kChoiceBase + k, wxDefaultPosition, wxDefaultSize, items);
        row->Add(prop.choice, 0, wxALIGN_CENTER_VERTICAL);
      } else {
        // The range of 0 to 100 is provisional; UpdateValue sets the real one in steps.
        prop.slider = new wxSlider(this, kSliderBase + k, 0, 0, 100, wxDefaultPosition, FromDIP(wxSize(200, -1)),
                                   wxSL_HORIZONTAL);
        prop.text = new wxTextCtrl(this, kTextBase + k, wxString(), wxDefaultPosition, FromDIP(wxSize(40, -1)),
                                   wxTE_PROCESS_ENTER);
        row->Add(prop.slider, 0, wxALIGN_CENTER_VERTICAL);
        row->Add(prop.text, 0, wxALIGN_CENTER_VERTICAL);
      }
      rows.push_back(prop);
      UpdateValue(rows.back());
    }
  }
  // Comes last because it sizes the window to the finished rows and makes that its minimum.
  main->SetSizeHints(this);
}

Rssdk2PropertyDialog::~Rssdk2PropertyDialog() = default;

void Rssdk2PropertyDialog::UpdateValue(const Prop& prop) {
  try {
    const std::vector<rs2::sensor> sensors = device.query_sensors();
    if (static_cast<std::size_t>(prop.sensor) >= sensors.size()) return;
    const rs2::sensor& sensor = sensors[static_cast<std::size_t>(prop.sensor)];
    const auto option = static_cast<rs2_option>(prop.option);
    // All reads from the camera come before the first change to a control, so a failing read is
    // logged and leaves the row as it was.
    const float value = sensor.get_option(option);
    const bool read_only = sensor.is_option_read_only(option);
    const rs2::option_range range = sensor.get_option_range(option);
    if (prop.check) {
      prop.check->SetValue(value != 0.0f);
      prop.check->Enable(!read_only);
    }
    if (prop.choice) {
      int selection = wxNOT_FOUND;
      if (range.step > 0 && range.min < range.max) {
        // Rounds to the nearest step: with min 1, step 1 and value 3 this is 2.5, cut to 2, the
        // third item. A result outside the list shows no selection.
        const int n = static_cast<int>((value - range.min) / range.step + 0.5f);
        if (n >= 0 && n < static_cast<int>(prop.choice->GetCount())) selection = n;
      }
      prop.choice->SetSelection(selection);
      prop.choice->Enable(!read_only);
    }
    if (prop.text) prop.text->ChangeValue(wxString::Format("%g", value));
    if (prop.slider) {
      LOG(log::Debug, "min:%g max:%g def:%g step:%g", range.min, range.max, range.def, range.step);
      if (range.step > 0 && range.min < range.max) {
        // The slider holds whole steps, as it has integer positions. For 0 to 2 in steps of 0.5, q
        // is 2, the range becomes 0 to 4 and a value of 1.5 sits at position 3.
        const float q = 1.0f / range.step;
        prop.slider->SetRange(0, static_cast<int>((range.max - range.min) * q + 0.5f));
        prop.slider->SetValue(static_cast<int>((value - range.min) * q + 0.5f));
        prop.slider->Enable(!read_only);
      } else {
        prop.slider->Disable();
      }
    }
  } catch (const std::exception& error) {
    LOG(log::Error, "%s", error.what());
  }
}

void Rssdk2PropertyDialog::UpdateAll() {
  for (const Prop& prop : rows) UpdateValue(prop);
}

void Rssdk2PropertyDialog::SetFromText(const rs2::sensor& sensor, const Prop& prop, wxCommandEvent&) {
  const auto option = static_cast<rs2_option>(prop.option);
  const rs2::option_range range = sensor.get_option_range(option);
  double number = 0;
  // Text that is not a number writes nothing, and the queued UpdateAll puts the camera's value
  // back in the field.
  if (!prop.text || !prop.text->GetValue().ToCDouble(&number)) return;
  // A typed value is held to the range but not rounded to a step: 250 in a range of 0 to 100 is
  // sent as 100.
  sensor.set_option(option, Clamp(static_cast<float>(number), range));
}

void Rssdk2PropertyDialog::SetFromSlider(const rs2::sensor& sensor, const Prop& prop, wxScrollEvent& event) {
  const auto option = static_cast<rs2_option>(prop.option);
  const rs2::option_range range = sensor.get_option_range(option);
  if (!(range.step > 0 && range.min < range.max)) return;
  // The reverse of UpdateValue's step count: position 3 with step 0.5 and min 0 gives 1.5. Clamp
  // catches a float result that lands just past the maximum.
  sensor.set_option(option, Clamp(static_cast<float>(event.GetPosition()) * range.step + range.min, range));
}

void Rssdk2PropertyDialog::SetFromCheck(const rs2::sensor& sensor, const Prop& prop, wxCommandEvent& event) {
  const auto option = static_cast<rs2_option>(prop.option);
  const rs2::option_range range = sensor.get_option_range(option);
  // Check boxes are made only for the range 0 to 1 in steps of 1, so this writes 1 or 0.
  sensor.set_option(option, event.IsChecked() ? range.min + range.step : range.min);
}

void Rssdk2PropertyDialog::SetFromChoice(const rs2::sensor& sensor, const Prop& prop, wxCommandEvent& event) {
  const auto option = static_cast<rs2_option>(prop.option);
  const rs2::option_range range = sensor.get_option_range(option);
  // Item n was added for the nth step from the minimum, so the selection converts like a slider
  // position.
  sensor.set_option(option, Clamp(static_cast<float>(event.GetSelection()) * range.step + range.min, range));
}

template <class Set>
void Rssdk2PropertyDialog::Change(int base, int id, Set set) {
  const int k = id - base;
  if (k >= 0 && static_cast<std::size_t>(k) < rows.size()) {
    const Prop prop = rows[static_cast<std::size_t>(k)];
    try {
      const std::vector<rs2::sensor> sensors = device.query_sensors();
      if (static_cast<std::size_t>(prop.sensor) < sensors.size()) set(sensors[static_cast<std::size_t>(prop.sensor)], prop);
    } catch (...) {
      ShowCaughtDeviceError(this);
    }
  }
  // Queued even after an error, so a refused value is replaced by the camera's own. All rows are
  // read because one option can change others, as automatic exposure does.
  CallAfter(&Rssdk2PropertyDialog::UpdateAll);
}

void Rssdk2PropertyDialog::OnSlider(wxScrollEvent& event) {
  // The lambda may hold the event by reference because Change calls it before returning; only the
  // reading of the rows is put off.
  Change(kSliderBase, event.GetId(), [&](const rs2::sensor& s, const Prop& p) { SetFromSlider(s, p, event); });
}

void Rssdk2PropertyDialog::OnText(wxCommandEvent& event) {
  Change(kTextBase, event.GetId(), [&](const rs2::sensor& s, const Prop& p) { SetFromText(s, p, event); });
}

void Rssdk2PropertyDialog::OnCheck(wxCommandEvent& event) {
  Change(kChoiceBase, event.GetId(), [&](const rs2::sensor& s, const Prop& p) { SetFromCheck(s, p, event); });
}

void Rssdk2PropertyDialog::OnChoice(wxCommandEvent& event) {
  Change(kChoiceBase, event.GetId(), [&](const rs2::sensor& s, const Prop& p) { SetFromChoice(s, p, event); });
}

}  // namespace yoreva::app
