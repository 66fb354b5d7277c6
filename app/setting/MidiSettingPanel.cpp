/*
 * Builds the page with the tables of MIDI inputs and outputs, whose check boxes switch notes, CC
 * and clock for each device. The panel hands the device lists of the MidiModel to one
 * MidiDeviceListModel per table, at first directly and later from the model's signals. The list
 * model connects to each device's signals and tells the view which cell changed, while a click on
 * a check box goes back to the device through SetValueByRow(). Changes of rows also reach a
 * RowsNotifier, which has the column widths of both tables measured again in a deferred call. The
 * destructor has to undo this in order: deferred calls, notifiers, connections, then the rows.
 */
#include "app/setting/MidiSettingPanel.h"

#include <wx/intl.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/thread.h>

#include <gtk/gtk.h>

#include <algorithm>
#include <initializer_list>
#include <iterator>
#include <utility>

namespace yoreva::app {

namespace midi = device::midi;

namespace {

// Only the refresh id is in the event table; edits in the lists reach the devices through their
// list models.
enum : int { kInputId = 6000, kOutputId = 6001, kMidiSettingRefreshId = 6002 };

// The width a column's header needs: GTK gives a column the width it is set to and cuts a header
// that needs more, as "Clock" does at 50 DIP, and the Japanese headers at their widths.
int ColumnHeaderWidth(wxDataViewColumn* column) {
  // The header is a button widget, and its minimum width is what the title needs. Without a button
  // the result is 0, and the other widths in FitColumns() decide.
  GtkWidget* button = gtk_tree_view_column_get_button(GTK_TREE_VIEW_COLUMN(column->GetGtkHandle()));
  int width = 0;
  if (button) gtk_widget_get_preferred_width(button, &width, nullptr);
  return width;
}

// The width a column needs for the cells of every row, as its renderers ask for them, with the
// space GTK keeps between a column's edges and its cells; 0 with no rows. GTK cuts a cell's text
// at the width the column is set to.
int ColumnCellsWidth(wxDataViewCtrl* list, wxDataViewColumn* wx_column) {
  GtkTreeView* view = GTK_TREE_VIEW(list->GtkGetTreeView());
  auto* column = GTK_TREE_VIEW_COLUMN(wx_column->GetGtkHandle());
  GtkTreeModel* rows = gtk_tree_view_get_model(view);
  GList* renderers = gtk_cell_layout_get_cells(GTK_CELL_LAYOUT(column));
  int widest = 0;
  GtkTreeIter row;
  // With no model attached, `rows` is null and the loop is skipped, so the result is 0.
  for (gboolean more = rows && gtk_tree_model_get_iter_first(rows, &row); more;
       more = gtk_tree_model_iter_next(rows, &row)) {
    // Loads this row's values into the renderers, which are shared by all rows. Without it each
    // pass would measure whatever the renderers held last.
    gtk_tree_view_column_cell_set_cell_data(column, rows, &row, FALSE, FALSE);
    int width = 0;
    for (GList* r = renderers; r; r = r->next) {
      auto* renderer = GTK_CELL_RENDERER(r->data);
      int natural = 0;
      if (gtk_cell_renderer_get_visible(renderer)) {
        gtk_cell_renderer_get_preferred_width(renderer, GTK_WIDGET(view), nullptr, &natural);
      }
      width += natural;
    }
    // Widths add up over the renderers of a row, and the widest row counts: rows of 16 + 100 and
    // 16 + 140 give 156, and with a separator of 2 the column needs 158.
    widest = std::max(widest, width);
  }
  // Frees the list alone; the renderers belong to the column.
  g_list_free(renderers);
  if (widest == 0) return 0;
  int separator = 0;
  gtk_widget_style_get(GTK_WIDGET(view), "horizontal-separator", &separator, nullptr);
  return widest + separator;
}

// What the list needs to show every column whole: the columns, its frame and its scroll bar.
int ListWidthForColumns(wxDataViewCtrl* list) {
  auto* scrolled = GTK_SCROLLED_WINDOW(list->GetHandle());
  // While this is on, the scrolled window reports the natural width of the tree view inside it. It
  // is turned off again after measuring, so that later layouts are not affected.
  gtk_scrolled_window_set_propagate_natural_width(scrolled, TRUE);
  int width = 0;
  gtk_widget_get_preferred_width(list->GetHandle(), nullptr, &width);
  gtk_scrolled_window_set_propagate_natural_width(scrolled, FALSE);
  return width;
}

// The widths are least widths: each column as wide as its header and the cells of its rows need,
// the same in both lists, so that their columns line up, and each list as wide as its columns.
void FitColumns(std::initializer_list<wxDataViewCtrl*> lists) {
  // One least width in DIP for each column, in the order of AddColumns(). A new column needs an
  // entry here, and a place in GetColumnCount() and GetValueByRow().
  const int least[] = {150, 50, 50, 50, 200};
  for (unsigned i = 0; i < std::size(least); ++i) {
    int width = 0;
    for (wxDataViewCtrl* list : lists) {
      wxDataViewColumn* column = list->GetColumn(i);
      // The maximum runs over both lists before either is set. At 100% scale, a least width of 50,
      // a header of 58 and cells of 20 give 58 in both.
      width = std::max({width, list->FromDIP(least[i]), ColumnHeaderWidth(column), ColumnCellsWidth(list, column)});
    }
    for (wxDataViewCtrl* list : lists) list->GetColumn(i)->SetWidth(width);
  }
  for (wxDataViewCtrl* list : lists) {
    // Measured only after all columns have their widths, since the list's natural width follows
    // from them.
    list->SetMinSize(wxSize(ListWidthForColumns(list), list->FromDIP(100)));
    list->InvalidateBestSize();
  }
}

// The numbers 0 to 4 are the model columns that GetColumnType(), GetValueByRow() and
// SetValueByRow() switch on. Activatable cells can be toggled by the user, inert ones only show
// their value.
void AddColumns(wxDataViewCtrl* list) {
  const auto w = [list](int width) { return list->FromDIP(width); };
  list->AppendTextColumn(_("Name"), 0, wxDATAVIEW_CELL_INERT, w(150), wxALIGN_LEFT, wxDATAVIEW_COL_RESIZABLE);
  list->GetColumn(0)->SetMinWidth(w(80));
  list->AppendToggleColumn(_("Note"), 1, wxDATAVIEW_CELL_ACTIVATABLE, w(50), wxALIGN_CENTER, 0);
  list->AppendToggleColumn(_("CC"), 2, wxDATAVIEW_CELL_ACTIVATABLE, w(50), wxALIGN_CENTER, 0);
  list->AppendToggleColumn(_("Clock"), 3, wxDATAVIEW_CELL_ACTIVATABLE, w(50), wxALIGN_CENTER, 0);
  list->AppendTextColumn(_("Status"), 4, wxDATAVIEW_CELL_INERT, w(200), wxALIGN_LEFT, wxDATAVIEW_COL_RESIZABLE);
}

// Tells of every change of a list model's rows: rows listed again, a cell's value changed.
class RowsNotifier : public wxDataViewModelNotifier {
 public:
  explicit RowsNotifier(std::function<void()> changed) : changed_(std::move(changed)) {}
  bool ItemAdded(const wxDataViewItem&, const wxDataViewItem&) override { return Changed(); }
  bool ItemDeleted(const wxDataViewItem&, const wxDataViewItem&) override { return Changed(); }
  bool ItemChanged(const wxDataViewItem&) override { return Changed(); }
  bool ValueChanged(const wxDataViewItem&, unsigned int) override { return Changed(); }
  // A Reset() of the list model arrives here too, as the base class passes the end of a reset on
  // to Cleared().
  bool Cleared() override { return Changed(); }
  // Sorting moves rows but changes no text, so the widths stay valid.
  void Resort() override {}

 private:
  bool Changed() {
    changed_();
    return true;
  }
  std::function<void()> changed_;
};

}  // namespace

MidiDeviceListModel::MidiDeviceListModel() : wxDataViewIndexListModel(0) {}

MidiDeviceListModel::~MidiDeviceListModel() {
  deferred_.Cancel();
  connections_.clear();
}

// Makes the slot that reports one cell as changed: at once on the main thread, otherwise as a
// posted call, because the view may only be touched there. The list can shrink before a posted
// call runs, so the row is checked then: a call for row 3 is dropped when two rows are left.
std::function<void()> MidiDeviceListModel::CellChanged(unsigned row, unsigned column) {
  std::function<void()> tell = [this, row, column] {
    if (row < devices_.size()) RowValueChanged(row, column);
  };
  return [tell, post = deferred_.Poster(tell)] { wxIsMainThread() ? tell() : post(); };
}

void MidiDeviceListModel::SetDevices(const std::vector<std::shared_ptr<midi::MidiDevice>>& devices) {
  devices_ = devices;
  // Drops the slots of the former devices, which carry the old row numbers, before new ones are
  // connected.
  connections_.clear();
  connections_.resize(devices_.size());
  for (unsigned i = 0; i < devices_.size(); ++i) {
    // A null device gets an empty entry as well, so that `connections_` and `devices_` keep the
    // same indices.
    connections_[i] = std::make_unique<RowConnections>();
    if (!devices_[i]) continue;
    midi::MidiDevice& d = *devices_[i];
    connections_[i]->note = d.ConnectEnableNote(binding::Slot(CellChanged(i, 1)));
    connections_[i]->cc = d.ConnectEnableCC(binding::Slot(CellChanged(i, 2)));
    connections_[i]->clock = d.ConnectEnableClock(binding::Slot(CellChanged(i, 3)));
    connections_[i]->status = d.ConnectStatus(binding::Slot(CellChanged(i, 4)));
  }
  // Comes last, because the view may ask for the values of the new rows as soon as it is told of
  // them.
  Reset(static_cast<unsigned>(devices_.size()));
}

unsigned int MidiDeviceListModel::GetColumnCount() const { return 5; }

wxString MidiDeviceListModel::GetColumnType(unsigned int column) const {
  // The names are wxVariant types: the toggle columns need "bool", and SetValueByRow() checks for
  // the same name.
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
      // State 2 reads "Not Connected." when `absent` is 1 and "Error" otherwise. For a state other
      // than 0, 1 or 2 the variant stays untouched.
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
  // This copy keeps the device alive through the call even if the row list is replaced meanwhile.
  // The lock is declared after it and so is released before the device can go.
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
  // Only the failed state is coloured; the others keep the attribute's defaults.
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
  // The control takes its own reference to the model, so the model can outlive the panel's
  // pointer.
  input_list->AssociateModel(input_model.get());
  AddColumns(input_list);
  output_model = new MidiDeviceListModel;
  output_list->AssociateModel(output_model.get());
  AddColumns(output_list);
  if (model) {
    // Held while the lists are read and the slots connected, so that no change of devices is
    // missed in between.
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
  FitColumns({input_list, output_list});
  // The lists fit again once the view has taken in a change of their rows.
  fit_later_ = deferred_.Poster([this] {
    // Cleared before fitting, so that a change arriving during the fit posts another one.
    fit_pending_ = false;
    FitLists();
  });
  const auto changed = [this] {
    // Many changes in a row, such as five cells at once, lead to a single fit.
    if (fit_pending_) return;
    fit_pending_ = true;
    fit_later_();
  };
  input_notifier_ = new RowsNotifier(changed);
  // The list model owns the notifier from here on and deletes it in RemoveNotifier().
  input_model->AddNotifier(input_notifier_);
  output_notifier_ = new RowsNotifier(changed);
  output_model->AddNotifier(output_notifier_);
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
  deferred_.Cancel();
  // The notifiers go before SetDevices({}) below, whose Reset() would otherwise call back into
  // this panel and ask for another fit.
  input_model->RemoveNotifier(input_notifier_);
  output_model->RemoveNotifier(output_notifier_);
  input_connection_.disconnect();
  output_connection_.disconnect();
  // Empties the rows so that the list models let go of the devices and their signals, even where a
  // control still holds the model.
  input_model->SetDevices({});
  output_model->SetDevices({});
}

void MidiSettingPanel::FitLists() {
  FitColumns({input_list, output_list});
  // Applies the new minimum sizes within the page before the window is grown to hold it.
  Layout();
  GrowWindowToPage(this);
}

void MidiSettingPanel::OnRefresh(wxCommandEvent&) {
  if (!model) return;
  midi::MidiModel::Proof lock(*model);
  // Nothing is read back here: changed lists arrive through the slots connected in the
  // constructor.
  model->Refresh(lock);
}

}  // namespace yoreva::app
