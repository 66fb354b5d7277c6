#pragma once
// The program's own buttons. ywButtonBase follows the mouse, keeps the pressed, hover and
// selected states and sends the click as a wxEVT_BUTTON command event with the window's id;
// ywButton paints the face with cairo: a colour and an optional full-size picture per state, an
// optional icon and the label side by side, washed out when disabled. Sizes inside the button are
// device-independent pixels. GUI thread only.
#include "common/ui/CairoRenderer.h"
#include "common/ui/ResIcon.h"

#include <wx/window.h>

namespace yoreva::ui {

class ywButtonBase : public wxWindow {
 public:
  ywButtonBase() = default;
  ~ywButtonBase() override;

  bool Enable(bool enable = true) override;
  bool AcceptsFocus() const override { return false; }
  bool AcceptsFocusFromKeyboard() const override { return false; }

  void SetSelected(bool selected);
  bool IsSelected() const { return selected_; }
  // Sends the click when the left button goes down instead of when it comes up.
  void SetClickOnPress(bool on) { clickOnPress_ = on; }
  bool IsClickOnPress() const { return clickOnPress_; }
  bool IsPressed() const { return pressed_; }
  bool IsHover() const { return hover_; }

  // A wxEVT_BUTTON with the window's id, processed by the window itself (and then its parents).
  void SendClick();

  // Update-UI handlers drive the shown, selected (through the check state) and enabled states.
  void DoUpdateWindowUI(wxUpdateUIEvent& event) override;

 protected:

  void OnLeftDown(wxMouseEvent& event);
  void OnLeftDClick(wxMouseEvent& event);
  void OnLeftUp(wxMouseEvent& event);
  void OnEnterWindow(wxMouseEvent& event);
  void OnLeaveWindow(wxMouseEvent& event);

  bool pressed_ = false;
  bool hover_ = false;
  bool selected_ = false;
  bool clickOnPress_ = false;

 private:
  wxDECLARE_ABSTRACT_CLASS(ywButtonBase);
  wxDECLARE_EVENT_TABLE();
};

class ywButton : public ywButtonBase {
 public:
  ywButton() = default;
  // Created at the default position with centred alignment.
  ywButton(wxWindow* parent, wxWindowID id, const wxSize& size, const ResIcon& icon, const wxString& label,
           int spacing = 0, const wxString& name = "button");
  ~ywButton() override;

  bool Create(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, const ResIcon& icon,
              const wxString& label, int spacing, long style, const wxString& name);

  // Plain stores: owners set them right after construction; nothing is repainted.
  void SetNormalColour(const wxColour& c) { normalColour_ = c; }
  void SetHoverColour(const wxColour& c) { hoverColour_ = c; }
  void SetSelectedColour(const wxColour& c) { selectedColour_ = c; }
  void SetSelectedHoverColour(const wxColour& c) { selectedHoverColour_ = c; }
  void SetNormalPicture(const ResIcon& p) { normalPicture_ = p; }
  void SetHoverPicture(const ResIcon& p) { hoverPicture_ = p; }
  void SetSelectedPicture(const ResIcon& p) { selectedPicture_ = p; }
  void SetSelectedHoverPicture(const ResIcon& p) { selectedHoverPicture_ = p; }
  void SetIcon(const ResIcon& icon) { icon_ = icon; }
  void SetSpacing(int spacing) { spacing_ = spacing; }

  // The colours the states draw with: an unset colour falls back to the window's background
  // colour (the selected-hover colour to the selected one).
  wxColour GetNormalColour() const;
  wxColour GetHoverColour() const;
  wxColour GetSelectedColour() const;
  wxColour GetSelectedHoverColour() const;

  const wxColour& normalColour() const { return normalColour_; }
  const wxColour& hoverColour() const { return hoverColour_; }
  const wxColour& selectedColour() const { return selectedColour_; }
  const wxColour& selectedHoverColour() const { return selectedHoverColour_; }
  const ResIcon& icon() const { return icon_; }
  const ResIcon& normalPicture() const { return normalPicture_; }
  int spacing() const { return spacing_; }
  int alignment() const { return alignment_; }

  // Paints the whole button with a state picture and colours.
  virtual void Draw(wxDC& dc, const ResIcon& picture, const wxColour& face, const wxColour& text);
  virtual void DrawNormal(wxDC& dc);
  virtual void DrawHover(wxDC& dc);
  virtual void DrawSelected(wxDC& dc);
  virtual void DrawSelectedHover(wxDC& dc);
  virtual void DrawDisabled(wxDC& dc);
  virtual void DrawBackground(cairo_t* context, const wxSize& size, const wxColour& colour);
  // Where the icon and the label go, in DIP: the group icon, spacing, label is centred
  // horizontally with wxALIGN_CENTER_HORIZONTAL and starts at the left edge otherwise; each is
  // centred vertically.
  virtual void CalcLayout(wxDC& dc, wxPoint& iconPosition, wxPoint& labelPosition);

 protected:
  wxSize DoGetBestClientSize() const override;
  void OnPaint(wxPaintEvent& event);

  CairoRenderer renderer_;
  wxColour normalColour_;
  wxColour hoverColour_;
  wxColour selectedColour_;
  wxColour selectedHoverColour_;
  ResIcon normalPicture_;
  ResIcon hoverPicture_;
  ResIcon selectedPicture_;
  ResIcon selectedHoverPicture_;
  ResIcon icon_;
  int spacing_ = 0;
  int alignment_ = 0;

 private:
  wxDECLARE_DYNAMIC_CLASS(ywButton);
  wxDECLARE_EVENT_TABLE();
};

}  // namespace yoreva::ui
