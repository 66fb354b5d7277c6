#pragma once
// The program's label: paints one text, possibly of several lines, over its whole area with the
// alignment of its creation style, in the colours its parent had when it was created. Never
// takes the focus. GUI thread only.
#include <wx/window.h>

namespace yoreva::ui {

class ywStaticText : public wxWindow {
 public:
  ywStaticText() = default;
  // A fresh id and the default position.
  ywStaticText(wxWindow* parent, const wxString& label, const wxSize& size = wxDefaultSize, long style = 0,
               const wxString& name = "staticText");
  ~ywStaticText() override;

  bool Create(wxWindow* parent, wxWindowID id, const wxString& label, const wxPoint& pos, const wxSize& size,
              long style, const wxString& name);

  // Stores the text and repaints, even when it is unchanged.
  void SetLabel(const wxString& text) override;
  wxString GetLabel() const override { return label_; }
  bool AcceptsFocus() const override { return false; }
  bool AcceptsFocusFromKeyboard() const override { return false; }

  int alignment() const { return alignment_; }

 protected:
  // The text's extent, one pixel taller.
  wxSize DoGetBestClientSize() const override;
  void OnPaint(wxPaintEvent& event);

  wxString label_;
  int alignment_ = 0;

 private:
  wxDECLARE_DYNAMIC_CLASS(ywStaticText);
  wxDECLARE_EVENT_TABLE();
};

}  // namespace yoreva::ui
