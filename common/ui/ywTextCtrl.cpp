/*
 * Switches one field between painted text and a child editor laid over it. A click or the focus
 * leads to BeginEdit, which loads text_ into the editor and focuses it; losing the focus runs
 * TransferDataFromWindow and then EndEdit. text_ is what the panel paints and what a rejected
 * entry falls back to, while a handler, if set, decides what a commit turns it into.
 */
#include "common/ui/ywTextCtrl.h"

#include "common/logger/Logger.h"

#include <wx/dcclient.h>

namespace yoreva::ui {

wxIMPLEMENT_DYNAMIC_CLASS(ywTextCtrl, wxPanel);

wxBEGIN_EVENT_TABLE(ywTextCtrl, wxPanel)
  EVT_PAINT(ywTextCtrl::OnPaint)
  EVT_SIZE(ywTextCtrl::OnSize)
  EVT_LEFT_DOWN(ywTextCtrl::OnLeftDown)
  EVT_SET_FOCUS(ywTextCtrl::OnSetFocus)
wxEND_EVENT_TABLE()

ywTextCtrl::ywTextCtrl(wxWindow* parent, const wxString& value, const wxSize& size, const wxString& name) {
  Create(parent, wxID_ANY, value, wxDefaultPosition, size, wxALIGN_CENTER, name);
}

ywTextCtrl::~ywTextCtrl() = default;

bool ywTextCtrl::Create(wxWindow* parent, wxWindowID id, const wxString& value, const wxPoint& pos,
                        const wxSize& size, long style, const wxString& name) {
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  if (!wxPanel::Create(parent, id, pos, size, style | wxFULL_REPAINT_ON_RESIZE, name)) return false;
  alignment_ = static_cast<int>(style & 0xF00);
  text_ = value;
  // The panel owns the editor as its child. Without wxTE_PROCESS_ENTER no wxEVT_TEXT_ENTER would
  // arrive to commit the entry.
  editor_ = new wxTextCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                           wxTE_PROCESS_ENTER | wxBORDER_NONE, wxDefaultValidator, "text");
  editor_->Bind(wxEVT_TEXT_ENTER, &ywTextCtrl::OnTextEnter, this);
  editor_->Bind(wxEVT_SET_FOCUS, &ywTextCtrl::OnTextSetFocus, this);
  editor_->Bind(wxEVT_KILL_FOCUS, &ywTextCtrl::OnTextKillFocus, this);
  editor_->Hide();
  SetBackgroundColour(editor_->GetBackgroundColour());
  SetForegroundColour(editor_->GetForegroundColour());
  return true;
}

void ywTextCtrl::SetHandler(std::shared_ptr<ywTextCtrlHandlerInterface> handler) {
  // Detaching before attaching lets the same handler be set again: it ends up attached to this
  // field.
  if (handler_) handler_->Attach(nullptr);
  handler_ = std::move(handler);
  if (handler_) {
    handler_->Attach(this);
    text_ = handler_->GetText();
    if (editor_ && editor_->IsShown()) editor_->SetValue(text_);
  }
}

void ywTextCtrl::SetText(const wxString& text) {
  text_ = text;
  // ChangeValue, unlike SetValue, sends no wxEVT_TEXT.
  if (editor_ && editor_->IsShown()) editor_->ChangeValue(text_);
  Refresh();
}

bool ywTextCtrl::Enable(bool enable) {
  const bool result = wxPanel::Enable(enable);
  Refresh();
  return result;
}

// With a ywTextCtrlRangeVerifier<int> of 0 to 100, typing "250" commits 100, and both text_ and
// the editor then read "100". Typing "abc" fails to parse, so the editor gets the old text_ back.
// The result is true even then.
bool ywTextCtrl::TransferDataFromWindow() {
  if (!editor_ || !editor_->IsShown()) return true;
  const wxString entered = editor_->GetValue();
  if (handler_) {
    if (handler_->Commit(entered)) text_ = handler_->GetText();
    // Commit can run value_changed listeners, so the editor's visibility is asked again.
    if (editor_->IsShown()) editor_->ChangeValue(text_);
  } else {
    text_ = entered;
  }
  return true;
}

void ywTextCtrl::BeginEdit() {
  if (!editor_) return;
  editor_->SetValue(text_);
  // Size and colours are taken over at each opening, since OnSize leaves a hidden editor alone.
  editor_->SetSize(wxRect(wxPoint(0, 0), GetSize()));
  editor_->SetBackgroundColour(GetBackgroundColour());
  editor_->SetForegroundColour(GetForegroundColour());
  editor_->SelectAll();
  editor_->Show();
  editor_->Refresh();
  editor_->SetFocus();
}

void ywTextCtrl::EndEdit() {
  LOG(log::Debug, "TextCtrl::end_edit");
  if (editor_) editor_->Hide();
  Refresh();
  Update();
}

wxSize ywTextCtrl::DoGetBestClientSize() const {
  return editor_ ? editor_->GetBestSize() : wxDefaultSize;
}

void ywTextCtrl::OnPaint(wxPaintEvent&) {
  wxPaintDC dc(this);
  dc.SetBackground(wxBrush(GetBackgroundColour()));
  dc.Clear();
  // A disabled field shows its background only, which is why Enable repaints.
  if (!IsEnabled()) return;
  dc.SetFont(GetFont());
  dc.SetTextForeground(GetForegroundColour());
  const wxSize size = dc.GetSize();
  dc.DrawLabel(text_, wxNullBitmap, wxRect(0, 0, size.x, size.y), alignment_, -1);
}

void ywTextCtrl::OnSize(wxSizeEvent& event) {
  if (editor_ && editor_->IsShown()) editor_->SetSize(wxRect(wxPoint(0, 0), event.GetSize()));
  event.Skip();
}

void ywTextCtrl::OnLeftDown(wxMouseEvent& event) {
  LOG(log::Debug, "TextCtrl::OnLeftDown");
  if (IsEnabled()) BeginEdit();
  event.Skip();
}

void ywTextCtrl::OnSetFocus(wxFocusEvent& event) {
  LOG(log::Debug, "TextCtrl::OnSetFocus");
  BeginEdit();
  event.Skip();
}

void ywTextCtrl::OnTextEnter(wxCommandEvent&) {
  LOG(log::Debug, "TextCtrl::OnTextEnter");
  TransferDataFromWindow();
}

void ywTextCtrl::OnTextSetFocus(wxFocusEvent& event) {
  LOG(log::Debug, "TextCtrl::OnTextSetFocus");
  event.Skip();
}

void ywTextCtrl::OnTextKillFocus(wxFocusEvent& event) {
  LOG(log::Debug, "TextCtrl::OnTextKillFocus");
  // The commit must come before EndEdit: TransferDataFromWindow ignores a hidden editor, so the
  // typed text would be lost.
  TransferDataFromWindow();
  EndEdit();
  event.Skip();
}

}  // namespace yoreva::ui
