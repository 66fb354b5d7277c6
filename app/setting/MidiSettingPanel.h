#pragma once
// The "MIDI" page of the device settings: the input and output ports the MIDI model found, one
// row each, with the note, control-change and clock switches and the port's state, and
// "Refresh", which has the model list the ports again. Every change goes straight to the MIDI
// model's devices. Each column is as wide as its widest text, the rows' included: when the
// rows change, the lists and the window grow to them, within the screen. GUI thread only.
#include "app/setting/SettingConnection.h"
#include "device/midi/MidiModel.h"

#include <wx/button.h>
#include <wx/dataview.h>
#include <wx/panel.h>

#include <functional>
#include <memory>
#include <vector>

namespace yoreva::app {

// The rows of one list: name, the three switches and the state of each device.
class MidiDeviceListModel : public wxDataViewIndexListModel {
 public:
  MidiDeviceListModel();
  ~MidiDeviceListModel() override;

  void SetDevices(const std::vector<std::shared_ptr<device::midi::MidiDevice>>& devices);

  unsigned int GetColumnCount() const override;
  wxString GetColumnType(unsigned int column) const override;
  void GetValueByRow(wxVariant& variant, unsigned int row, unsigned int column) const override;
  bool SetValueByRow(const wxVariant& variant, unsigned int row, unsigned int column) override;
  bool GetAttrByRow(unsigned int row, unsigned int column, wxDataViewItemAttr& attr) const override;

 private:
  struct RowConnections {
    boost::signals2::scoped_connection note, cc, clock, status;
  };
  // The slot of one cell's signal: it tells the view that the cell changed, at once on the GUI
  // thread and queued from any other (a port failing while a message is sent reports on the
  // sending thread). Called off the GUI thread it reaches nothing of this model, which may be
  // going meanwhile.
  std::function<void()> CellChanged(unsigned row, unsigned column);

  std::vector<std::shared_ptr<device::midi::MidiDevice>> devices_;
  std::vector<std::unique_ptr<RowConnections>> connections_;
  DeferredCalls deferred_;
};

class MidiSettingPanel : public wxPanel {
 public:
  MidiSettingPanel(wxWindow* parent, std::shared_ptr<device::midi::MidiModel> model);
  ~MidiSettingPanel() override;

  void OnRefresh(wxCommandEvent& event);

  wxDataViewCtrl* input_list;
  wxDataViewCtrl* output_list;
  wxButton* refresh_button;
  std::shared_ptr<device::midi::MidiModel> model;
  wxObjectDataPtr<MidiDeviceListModel> input_model;
  wxObjectDataPtr<MidiDeviceListModel> output_model;

 private:
  // Fits the lists' columns to their texts, and the window to the lists.
  void FitLists();

  boost::signals2::scoped_connection input_connection_;
  boost::signals2::scoped_connection output_connection_;
  // Owned by the list models; each tells of its list's changes.
  wxDataViewModelNotifier* input_notifier_ = nullptr;
  wxDataViewModelNotifier* output_notifier_ = nullptr;
  bool fit_pending_ = false;
  std::function<void()> fit_later_;
  DeferredCalls deferred_;

  wxDECLARE_EVENT_TABLE();
};

}  // namespace yoreva::app
