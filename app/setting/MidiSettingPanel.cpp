#include "app/setting/MidiSettingPanel.h"

#include <wx/intl.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/thread.h>

#include <gtk/gtk.h>

#include <algorithm>

namespace yoreva::app {

namespace midi = device::midi;

namespace {

enum : int { kInputId = 6000, kOutputId = 6001, kMidiSettingRefreshId = 6002 };

// The width a column's header needs: GTK gives a column the width it is set to and cuts a header
// that needs more, as "Clock" does at 50 DIP, and the Japanese headers at their widths.
int ColumnHeaderWidth(wxDataViewColumn* column) {
  GtkWidget* button = gtk_tree_view_column_get_button(GTK_TREE_VIEW_COLUMN(column->GetGtkHandle()));
  int width = 0;
  if (button) gtk_widget_get_preferred_width(button, &width, nullptr);
  return width;
}

// What the list needs to show every column whole: the columns, its frame and its scroll bar.
int ListWidthForColumns(wxDataViewCtrl* list) {
  auto* scrolled = GTK_SCROLLED_WINDOW(list->GetHandle());
  gtk_scrolled_window_set_propagate_natural_width(scrolled, TRUE);
  int width = 0;
  gtk_widget_get_preferred_width(list->GetHandle(), nullptr, &width);
  gtk_scrolled_window_set_propagate_natural_width(scrolled, FALSE);
  return width;
}

void AddColumns(wxDataViewCtrl* list) {
  const auto w = [list](int width) { return list->FromDIP(width); };
  list->AppendTextColumn(_("Name"), 0, wxDATAVIEW_CELL_INERT, w(150), wxALIGN_LEFT, wxDATAVIEW_COL_RESIZABLE);
  list->GetColumn(0)->SetMinWidth(w(80));
  list->AppendToggleColumn(_("Note"), 1, wxDATAVIEW_CELL_ACTIVATABLE, w(50), wxALIGN_CENTER, 0);
  list->AppendToggleColumn(_("CC"), 2, wxDATAVIEW_CELL_ACTIVATABLE, w(50), wxALIGN_CENTER, 0);
  list->AppendToggleColumn(_("Clock"), 3, wxDATAVIEW_CELL_ACTIVATABLE, w(50), wxALIGN_CENTER, 0);
  list->AppendTextColumn(_("Status"), 4, wxDATAVIEW_CELL_INERT, w(200), wxALIGN_LEFT, wxDATAVIEW_COL_RESIZABLE);
  // The widths are least widths: each column as wide as its header needs.
  const int widths[] = {150, 50, 50, 50, 200};
  for (unsigned i = 0; i < list->GetColumnCount(); ++i) {
    wxDataViewColumn* column = list->GetColumn(i);
    column->SetWidth(std::max(w(widths[i]), ColumnHeaderWidth(column)));
  }
  list->SetMinSize(wxSize(ListWidthForColumns(list), w(100)));
}

}  // namespace

MidiDeviceListModel::MidiDeviceListModel() : wxDataViewIndexListModel(0) {}

MidiDeviceListModel::~MidiDeviceListModel() {
  deferred_.Cancel();
  connections_.clear();
}

std::function<void()> MidiDeviceListModel::CellChanged(unsigned row, unsigned column) {
  std::function<void()> tell = [this, row, column] {
    if (row < devices_.size()) RowValueChanged(row, column);
  };
  return [tell, post = deferred_.Poster(tell)] { wxIsMainThread() ? tell() : post(); };
}

void MidiDeviceListModel::SetDevices(const std::vector<std::shared_ptr<midi::MidiDevice>>& devices) {
  devices_ = devices;
  connections_.clear();
  connections_.resize(devices_.size());
  for (unsigned i = 0; i < devices_.size(); ++i) {
    connections_[i] = std::make_unique<RowConnections>();
    if (!devices_[i]) continue;
    midi::MidiDevice& d = *devices_[i];
    connections_[i]->note = d.ConnectEnableNote(binding::Slot(CellChanged(i, 1)));
    connections_[i]->cc = d.ConnectEnableCC(binding::Slot(CellChanged(i, 2)));
    connections_[i]->clock = d.ConnectEnableClock(binding::Slot(CellChanged(i, 3)));
    connections_[i]->status = d.ConnectStatus(binding::Slot(CellChanged(i, 4)));
  }
  Reset(static_cast<unsigned>(devices_.size()));
}

unsigned int MidiDeviceListModel::GetColumnCount() const { return 5; }

wxString MidiDeviceListModel::GetColumnType(unsigned int column) const {
  return column >= 1 && column <= 3 ? "bool" : "string";
}

void MidiDeviceListModel::GetValueByRow(wxVariant& variant, unsigned int row, unsigned int column) const {
  if (row >= devices_.size() || !devices_[row]) return;
  midi::MidiDevice& d = *devices_[row];
  midi::MidiDevice::Proof lock(d);
  const midi::MidiDeviceInfo& info = d.GetInfo(lock);
  switch (column) {
    case 0: variant = wxString(info.name); break;
    case 1: variant = info.enable_note; break;
    case 2: variant = info.enable_cc; break;
    case 3: variant = info.enable_clock; break;
    case 4: {
      const midi::MidiDeviceStatus status = d.GetStatus();
      if (status.state == 0) {
        variant = wxString();
      } else if (status.state == 1) {
        variant = _("OK");
      } else if (status.state == 2) {
        variant = status.absent == 1 ? _("Not Connected.") : _("Error");
      }
      break;
    }
    default: break;
  }
}

bool MidiDeviceListModel::SetValueByRow(const wxVariant& variant, unsigned int row, unsigned int column) {
  if (row >= devices_.size() || !devices_[row]) return false;
  if (variant.GetType() != "bool") return false;
  std::shared_ptr<midi::MidiDevice> device = devices_[row];
  midi::MidiDevice::Proof lock(*device);
  const bool on = variant.GetBool();
  switch (column) {
    case 1: device->SetEnableNote(lock, on); return true;
    case 2: device->SetEnableCC(lock, on); return true;
    case 3: device->SetEnableClock(lock, on); return true;
    default: return false;
  }
}

bool MidiDeviceListModel::GetAttrByRow(unsigned int row, unsigned int column, wxDataViewItemAttr& attr) const {
  if (column != 4 || row >= devices_.size() || !devices_[row]) return false;
  if (devices_[row]->GetStatus().state == 2) attr.SetColour(wxColour(255, 0, 0));
  return true;
}

wxBEGIN_EVENT_TABLE(MidiSettingPanel, wxPanel)
  EVT_BUTTON(kMidiSettingRefreshId, MidiSettingPanel::OnRefresh)
wxEND_EVENT_TABLE()

MidiSettingPanel::MidiSettingPanel(wxWindow* parent, std::shared_ptr<midi::MidiModel> midi_model)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxNO_BORDER, "panel"),
      model(std::move(midi_model)) {
  auto* input_label = new wxStaticText(this, wxID_ANY, _("Input Device :"), wxDefaultPosition, wxDefaultSize, 0, "staticText");
  input_list = new wxDataViewCtrl(this, kInputId, wxDefaultPosition, FromDIP(wxSize(-1, 100)), 0, wxDefaultValidator,
                                  "dataviewCtrl");
  auto* output_label = new wxStaticText(this, wxID_ANY, _("Output Device :"), wxDefaultPosition, wxDefaultSize, 0, "staticText");
  output_list = new wxDataViewCtrl(this, kOutputId, wxDefaultPosition, FromDIP(wxSize(-1, 100)), 0, wxDefaultValidator,
                                   "dataviewCtrl");
  input_model = new MidiDeviceListModel;
  input_list->AssociateModel(input_model.get());
  AddColumns(input_list);
  output_model = new MidiDeviceListModel;
  output_list->AssociateModel(output_model.get());
  AddColumns(output_list);
  if (model) {
    midi::MidiModel::Proof lock(*model);
    input_model->SetDevices(model->GetInputDevices(lock));
    input_connection_ = model->ConnectInputDevices(lock, [this](const midi::MidiModel::DeviceList& devices) {
      input_model->SetDevices(devices);
    });
    output_model->SetDevices(model->GetOutputDevices(lock));
    output_connection_ = model->ConnectOutputDevices(lock, [this](const midi::MidiModel::DeviceList& devices) {
      output_model->SetDevices(devices);
    });
  }
  refresh_button = new wxButton(this, kMidiSettingRefreshId, _("Refresh"), wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator, "button");

  auto* inner = new wxBoxSizer(wxVERTICAL);
  inner->AddSpacer(FromDIP(8));
  inner->Add(input_label, 0, wxEXPAND);
  inner->Add(input_list, 0, wxEXPAND);
  inner->AddSpacer(FromDIP(8));
  inner->Add(output_label, 0, wxEXPAND);
  inner->Add(output_list, 0, wxEXPAND);
  inner->AddSpacer(FromDIP(8));
  inner->Add(refresh_button, 0);
  auto* outer = new wxBoxSizer(wxHORIZONTAL);
  outer->AddSpacer(FromDIP(8));
  outer->Add(inner, 1, wxEXPAND);
  outer->AddSpacer(FromDIP(8));
  SetSizer(outer);
}

MidiSettingPanel::~MidiSettingPanel() {
  input_connection_.disconnect();
  output_connection_.disconnect();
  input_model->SetDevices({});
  output_model->SetDevices({});
}

void MidiSettingPanel::OnRefresh(wxCommandEvent&) {
  if (!model) return;
  midi::MidiModel::Proof lock(*model);
  model->Refresh(lock);
}

}  // namespace yoreva::app
