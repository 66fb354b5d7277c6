/*
 * Implements a button in two layers. ywButtonBase turns mouse events into pressed, hover and
 * selected states and sends wxEVT_BUTTON on release, or on press when clickOnPress_ is set.
 * ywButton reads those states at paint time and picks one of five looks, which all end in Draw.
 * There the background, state picture and icon go into a cairo bitmap, which is copied to the
 * device context before wxWidgets writes the label over it.
 */
#include "common/ui/ywButton.h"

#include <wx/dcmemory.h>
#include <wx/image.h>
#include <wx/utils.h>

#include <algorithm>

namespace yoreva::ui {

// ----- ywButtonBase -----

wxIMPLEMENT_ABSTRACT_CLASS(ywButtonBase, wxWindow);

wxBEGIN_EVENT_TABLE(ywButtonBase, wxWindow)
  EVT_LEFT_DOWN(ywButtonBase::OnLeftDown)
  EVT_LEFT_DCLICK(ywButtonBase::OnLeftDClick)
  EVT_LEFT_UP(ywButtonBase::OnLeftUp)
  EVT_ENTER_WINDOW(ywButtonBase::OnEnterWindow)
  EVT_LEAVE_WINDOW(ywButtonBase::OnLeaveWindow)
wxEND_EVENT_TABLE()

ywButtonBase::~ywButtonBase() = default;

bool ywButtonBase::Enable(bool enable) {
  const bool changed = wxWindow::Enable(enable);
  // wxWindow::Enable returns false when the state was already as asked, which saves the repaint.
  if (changed) Refresh();
  return changed;
}

void ywButtonBase::SetSelected(bool selected) {
  if (selected_ == selected) return;
  selected_ = selected;
  Refresh();
}

void ywButtonBase::SendClick() {
  wxCommandEvent event(wxEVT_BUTTON, GetId());
  // Handlers run before this returns. They must not delete the button directly, because the mouse
  // handlers go on using it after the click.
  ProcessEvent(event);
}

void ywButtonBase::DoUpdateWindowUI(wxUpdateUIEvent& event) {
  if (event.GetSetShown()) Show(event.GetShown());
  // The checked state of an update handler becomes the selected look. Update events come again and
  // again in idle time, so a repaint is requested just on a difference.
  if (event.GetSetChecked() && event.GetChecked() != selected_) {
    selected_ = event.GetChecked();
    Refresh();
  }
  if (event.GetSetEnabled()) Enable(event.GetEnabled());
}

void ywButtonBase::OnLeftDown(wxMouseEvent& event) {
  pressed_ = true;
  if (clickOnPress_) {
    // On this path the event is not skipped, so wxWidgets' default handling of a press does not
    // follow.
    SendClick();
    return;
  }
  Refresh();
  event.Skip();
}

void ywButtonBase::OnLeftDClick(wxMouseEvent& event) {
  // The second press of a quick pair arrives as a double-click instead of a left-down. Treating it
  // as a press keeps every second fast click from being lost.
  pressed_ = true;
  if (clickOnPress_) SendClick();
  Refresh();
  event.Skip();
}

void ywButtonBase::OnLeftUp(wxMouseEvent& event) {
  if (pressed_) {
    // Cleared before the click is sent, so a handler that repaints sees the button released.
    pressed_ = false;
    if (!clickOnPress_) SendClick();
  }
  Refresh();
  event.Skip();
}

void ywButtonBase::OnEnterWindow(wxMouseEvent& event) {
  hover_ = true;
  Refresh();
  event.Skip();
}

void ywButtonBase::OnLeaveWindow(wxMouseEvent& event) {
  // Cancels the press: leaving the button and coming back with the mouse still down sends no click
  // on release.
  pressed_ = false;
  hover_ = false;
  Refresh();
  event.Skip();
}

// ----- ywButton -----

wxIMPLEMENT_DYNAMIC_CLASS(ywButton, ywButtonBase);

wxBEGIN_EVENT_TABLE(ywButton, ywButtonBase)
  EVT_PAINT(ywButton::OnPaint)
wxEND_EVENT_TABLE()

ywButton::ywButton(wxWindow* parent, wxWindowID id, const wxSize& size, const ResIcon& icon, const wxString& label,
                   int spacing, const wxString& name) {
  Create(parent, id, wxDefaultPosition, size, icon, label, spacing, wxALIGN_CENTER, name);
}

ywButton::~ywButton() = default;

bool ywButton::Create(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, const ResIcon& icon,
                      const wxString& label, int spacing, long style, const wxString& name) {
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  if (parent) SetBackgroundColour(parent->GetBackgroundColour());
  // These style bits are the button's own alignment, read by CalcLayout; they are taken out of the
  // style handed to wxWindow::Create.
  alignment_ = static_cast<int>(style & 0xF00);
  // Centred content moves with every change of size, so the whole window has to be repainted on a
  // resize, not just the newly exposed part.
  if (!wxWindow::Create(parent, id, pos, size, (style & ~0xF00L) | wxFULL_REPAINT_ON_RESIZE, name)) return false;
  icon_ = icon;
  SetLabel(label);
  spacing_ = spacing;
  return true;
}

wxColour ywButton::GetNormalColour() const { return normalColour_.IsOk() ? normalColour_ : GetBackgroundColour(); }
wxColour ywButton::GetHoverColour() const { return hoverColour_.IsOk() ? hoverColour_ : GetBackgroundColour(); }
wxColour ywButton::GetSelectedColour() const {
  return selectedColour_.IsOk() ? selectedColour_ : GetBackgroundColour();
}
// Falls back in two steps: first to the selected colour, and through that to the window's
// background.
wxColour ywButton::GetSelectedHoverColour() const {
  return selectedHoverColour_.IsOk() ? selectedHoverColour_ : GetSelectedColour();
}

void ywButton::OnPaint(wxPaintEvent&) {
  // Repairs states left behind when a leave event was missed.
  const wxRect screen(GetScreenPosition(), GetSize());
  if (!screen.Contains(wxGetMouseState().GetPosition())) {
    pressed_ = false;
    hover_ = false;
  }
  // Created before the early return, because a paint handler has to construct a wxPaintDC even
  // when it draws nothing; otherwise, on Windows, the area stays invalid and paint events keep
  // coming.
  wxPaintDC dc(this);
  const wxSize size = dc.GetSize();
  if (size.x == 0 || size.y == 0) return;
  // Asks about this window's own flag, so a disabled parent alone does not give the button its
  // disabled look.
  if (!IsThisEnabled()) {
    DrawDisabled(dc);
  } else if (pressed_ || selected_) {
    hover_ ? DrawSelectedHover(dc) : DrawSelected(dc);
  } else {
    hover_ ? DrawHover(dc) : DrawNormal(dc);
  }
}

void ywButton::DrawNormal(wxDC& dc) { Draw(dc, normalPicture_, GetNormalColour(), GetForegroundColour()); }

void ywButton::DrawHover(wxDC& dc) {
  // Without a hover picture the normal one is used, while the colour has its own fallback in
  // GetHoverColour.
  Draw(dc, hoverPicture_.empty() ? normalPicture_ : hoverPicture_, GetHoverColour(), GetForegroundColour());
}

void ywButton::DrawSelected(wxDC& dc) { Draw(dc, selectedPicture_, GetSelectedColour(), GetForegroundColour()); }

void ywButton::DrawSelectedHover(wxDC& dc) {
  Draw(dc, selectedHoverPicture_.empty() ? selectedPicture_ : selectedHoverPicture_, GetSelectedHoverColour(),
       GetForegroundColour());
}

void ywButton::Draw(wxDC& dc, const ResIcon& picture, const wxColour& face, const wxColour& text) {
  const wxSize size = ToDIP(dc.GetSize());
  renderer_.Resize(size.x, size.y, GetContentScaleFactor());
  cairo_t* cr = renderer_.context();
  if (!cr) return;
  // The context belongs to renderer_, which outlives a single paint; a path left over from earlier
  // drawing would otherwise join the background fill.
  cairo_new_path(cr);
  DrawBackground(cr, size, face);
  if (picture.draw) picture.draw(cr);
  // The font must be set before CalcLayout, which measures the label with this device context.
  dc.SetFont(GetFont());
  dc.SetTextForeground(text);
  wxPoint iconPosition(0, 0), labelPosition(0, 0);
  CalcLayout(dc, iconPosition, labelPosition);
  if (icon_.draw) {
    cairo_save(cr);
    cairo_translate(cr, iconPosition.x, iconPosition.y);
    icon_.draw(cr);
    cairo_restore(cr);
  }
  // The bitmap is copied without a mask and covers the whole area, so the label has to be drawn
  // after it. Layout is in logical units, hence the FromDIP for the label.
  dc.DrawBitmap(renderer_.GetBitmap(), 0, 0, false);
  const wxString label = GetLabel();
  if (!label.empty()) dc.DrawText(label, FromDIP(labelPosition));
}

void ywButton::DrawBackground(cairo_t* context, const wxSize& size, const wxColour& colour) {
  SetSourceColour(context, colour);
  cairo_rectangle(context, 0, 0, size.x, size.y);
  cairo_fill(context);
}

void ywButton::CalcLayout(wxDC& dc, wxPoint& iconPosition, wxPoint& labelPosition) {
  const wxSize area = ToDIP(dc.GetSize());
  const wxString label = GetLabel();
  const wxSize text = label.empty() ? wxSize(0, 0) : ToDIP(dc.GetTextExtent(label));
  const int iw = icon_.empty() ? 0 : icon_.width;
  const int ih = icon_.empty() ? 0 : icon_.height;
  // For an area of 100 x 30, an icon of 16 x 16, text of 40 x 14 and a spacing of 4, x0 is 20, the
  // icon sits at (20, 7) and the label at (40, 8). Without the centring flag the row starts at 0.
  const int x0 = (alignment_ & wxALIGN_CENTER_HORIZONTAL) ? (area.x - iw - text.x - spacing_) / 2 : 0;
  iconPosition = wxPoint(x0, (area.y - ih) / 2);
  labelPosition = wxPoint(x0 + iw + spacing_, (area.y - text.y) / 2);
}

void ywButton::DrawDisabled(wxDC& dc) {
  const wxSize size = dc.GetSize();
  wxBitmap bitmap(size);
  {
    // The inner block ends the memory DC's hold on the bitmap before it is converted; a bitmap
    // still selected into a DC may not be ready to read.
    wxMemoryDC memory(bitmap);
    DrawNormal(memory);
  }
  wxImage image = bitmap.ConvertToImage();
  const wxColour bg = GetBackgroundColour();
  const int b[3] = {bg.Red(), bg.Green(), bg.Blue()};
  unsigned char* p = image.GetData();
  const long n = long(image.GetWidth()) * image.GetHeight();
  for (long i = 0; i < n; ++i, p += 3) {
    // Mixes about 70 percent background with 30 percent picture. The weights add up to 255, so the
    // result stays in range: a black pixel on a background of 200 becomes 200 * 179 / 255 = 140.
    for (int c = 0; c < 3; ++c) p[c] = static_cast<unsigned char>(std::clamp((b[c] * 179 + p[c] * 76) / 255, 0, 255));
  }
  dc.DrawBitmap(wxBitmap(image), 0, 0, false);
}

wxSize ywButton::DoGetBestClientSize() const {
  const wxSize min = FromDIP(wxSize(20, 20));
  const wxString label = GetLabel();
  if (label.empty()) return min;
  // Its pixels are never used; it is there to be selected, so that the label can be measured
  // outside a paint event.
  wxBitmap bitmap(min);
  wxMemoryDC dc(bitmap);
  dc.SetFont(GetFont());
  wxCoord w = 0, h = 0, d = 0, e = 0;
  dc.GetTextExtent(label, &w, &h, &d, &e);
  return wxSize(std::max(min.x, w), std::max(min.y, h + d + e));
}

}  // namespace yoreva::ui
