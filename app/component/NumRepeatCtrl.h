#pragma once
// The repeat count of one timeline cue: a small painted field that shows the count right-aligned
// (-1, endless, as "∞") and, on a click, a popup lying over it with a text field and buttons for
// endless and 1 to 8. A typed or chosen count goes through RepeatValueHandler (counts above 32
// become 32; 0, other negatives and non-numbers are refused) and becomes one undoable repeat
// command of the bound cue. Without a bound cue the control is disabled and blank. GUI thread
// only; the cue's repeat signal may fire on any thread and only posts a refresh.
#include "common/ui/ywTextCtrl.h"
#include "core/model/Timeline.h"

#include <boost/signals2/connection.hpp>
#include <boost/signals2/signal.hpp>
#include <wx/popupwin.h>
#include <wx/window.h>

#include <memory>
#include <string>
#include <vector>

class wxTextCtrl;

namespace yoreva::ui {
class ywButton;
}

namespace yoreva::app {

// The count's text form and its check: -1 is endless, 1 to 32 are counts, more is 32.
class RepeatValueHandler : public ui::ywTextCtrlHandler<int> {
 public:
  wxString GetText() override;
  bool Verify(int& value) override;
};

class NumRepeatPopup : public wxPopupTransientWindow {
 public:
  // Button ids are the value + 6009: 6008 for endless, 6010 to 6017 for 1 to 8.
  static constexpr int kIdBase = 6009;

  struct Entry {
    int value;
    std::wstring label;
    ui::ywButton* button;
  };

  explicit NumRepeatPopup(wxWindow* parent);
  ~NumRepeatPopup() override;

  std::vector<Entry> entries;
  wxTextCtrl* text_ctrl = nullptr;
  boost::signals2::signal<void(int)> value_signal;

 private:
  void OnButton(wxCommandEvent& event);
};

class NumRepeatCtrl : public wxWindow, public ui::ywTextCtrlInterface {
 public:
  explicit NumRepeatCtrl(wxWindow* parent);
  ~NumRepeatCtrl() override;

  // Binds the control to a cue (may be empty: disabled).
  void SetQ(std::shared_ptr<core::Timeline::Q> q);
  void SetText(const wxString& value) override;
  // Opens the popup over the control with the shown count selected.
  void ShowPopup();

  NumRepeatPopup* popup = nullptr;
  std::shared_ptr<core::Timeline::Q> cue;
  std::shared_ptr<RepeatValueHandler> handler;
  boost::signals2::scoped_connection cue_connection;
  boost::signals2::scoped_connection handler_connection;
  std::wstring text;

 private:
  void UpdateFromQ();
  void OnPaint(wxPaintEvent& event);
  void OnLeftDown(wxMouseEvent& event);
  void OnTextEnter(wxCommandEvent& event);
  void OnPopupValue(int value);
  void OnHandlerChanged(int value);

  boost::signals2::scoped_connection popup_connection_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

  wxDECLARE_EVENT_TABLE();
};

}  // namespace yoreva::app
