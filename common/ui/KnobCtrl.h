#pragma once
// A rotary control for one integer value between 0 and a maximum. Dragging vertically changes
// the value by one per device pixel (upwards increasing); a double-click opens a small entry over
// the knob for typing a number. Every change the user makes is announced through `value_changed`
// before the value is stored. GUI thread only.
#include "common/ui/CairoRenderer.h"

#include <boost/signals2/signal.hpp>
#include <wx/textctrl.h>

#include <optional>

namespace yoreva::ui {

class KnobCtrl : public CairoRendererWindow {
 public:
  // The maximum must exceed 0; the other toolkit arguments are accepted but not used.
  KnobCtrl(wxWindow* parent, int maximum, const wxSize& size = wxDefaultSize, wxWindowID id = wxID_ANY,
           const wxPoint& pos = wxDefaultPosition, long style = 0, const wxString& name = "panel");
  ~KnobCtrl() override;

  // Shows a value that changed elsewhere: neither clamped nor announced.
  void SetValue(int value);
  int GetValue() const { return value_; }
  int GetMinimum() const { return minimum_; }
  int GetMaximum() const { return maximum_; }
  wxTextCtrl* entry() const { return entry_; }

  boost::signals2::signal<void(int)> value_changed;

  void Draw(cairo_t* context, const wxSize& size) override;
  virtual bool ClampValue(int& value);
  virtual wxString FormatValue(int value);
  // A whole base-10 number, clamped; nothing for any other text.
  virtual std::optional<int> ParseValue(const wxString& text);
  virtual void OnBeginDrag() {}
  virtual void OnEndDrag() {}
  virtual void OnCancelDrag() {}
  virtual void OnDragValue(int value) {}
  virtual void OnTextValue(int value) {}

 protected:
  void OnLeftDown(wxMouseEvent& event);
  void OnLeftUp(wxMouseEvent& event);
  void OnMotion(wxMouseEvent& event);
  void OnCaptureLost(wxMouseCaptureLostEvent& event);
  void OnLeftDClick(wxMouseEvent& event);
  void OnEntryEnter(wxCommandEvent& event);
  void OnEntryKillFocus(wxFocusEvent& event);

  int DragValue(int y) const;
  // Applies typed text: announces and stores a valid value that differs.
  void ApplyEntry();
  // Announces and stores a value that differs from the current one.
  void Change(int value);

  int minimum_ = 0;
  int maximum_ = 0;
  int value_ = 0;
  wxTextCtrl* entry_ = nullptr;
  int dragStartValue_ = 0;
  wxPoint dragStartPoint_{0, 0};

 private:
  wxDECLARE_EVENT_TABLE();
};

}  // namespace yoreva::ui
