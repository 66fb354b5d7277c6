/*
 * Creates a label window, keeps the alignment bits of its style apart from the rest and paints the
 * stored text with them. Create sets colours and text once the native window exists. SetLabel and
 * OnPaint share label_: the first replaces it and asks for a repaint, the second draws what it
 * then holds.
 */
#include "common/ui/ywStaticText.h"

#include <wx/dcbuffer.h>
#include <wx/dcclient.h>

namespace yoreva::ui {

wxIMPLEMENT_DYNAMIC_CLASS(ywStaticText, wxWindow);

wxBEGIN_EVENT_TABLE(ywStaticText, wxWindow)
  EVT_PAINT(ywStaticText::OnPaint)
wxEND_EVENT_TABLE()

ywStaticText::ywStaticText(wxWindow* parent, const wxString& label, const wxSize& size, long style,
                           const wxString& name) {
  Create(parent, wxID_ANY, label, wxDefaultPosition, size, style, name);
}

ywStaticText::~ywStaticText() = default;

bool ywStaticText::Create(wxWindow* parent, wxWindowID id, const wxString& label, const wxPoint& pos,
                          const wxSize& size, long style, const wxString& name) {
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  // Only the bits under 0xF00 serve DrawLabel, and they are stripped from the window's own style:
  // 0x900 sets alignment_ to 0x900 and passes no bit of it on.
  alignment_ = static_cast<int>(style & 0xF00);
  if (!wxWindow::Create(parent, id, pos, size, (style & ~0xF00L) | wxFULL_REPAINT_ON_RESIZE, name)) return false;
  SetBackgroundColour(parent->GetBackgroundColour());
  SetForegroundColour(parent->GetForegroundColour());
  SetLabel(label);
  return true;
}

void ywStaticText::SetLabel(const wxString& text) {
  label_ = text;
  Refresh();
}

void ywStaticText::OnPaint(wxPaintEvent&) {
  wxAutoBufferedPaintDC dc(this);
  dc.SetBackground(wxBrush(GetBackgroundColour()));
  dc.Clear();
  dc.SetFont(GetFont());
  dc.SetTextForeground(GetForegroundColour());
  // Index -1 underlines no accelerator character.
  dc.DrawLabel(label_, wxNullBitmap, wxRect(wxPoint(0, 0), GetSize()), alignment_, -1);
}

wxSize ywStaticText::DoGetBestClientSize() const {
  wxClientDC dc(const_cast<ywStaticText*>(this));
  dc.SetFont(GetFont());
  wxCoord w = 0, h = 0;
  dc.GetMultiLineTextExtent(label_, &w, &h);
  return wxSize(w, h + 1);
}

}  // namespace yoreva::ui
