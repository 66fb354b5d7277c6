/*
 * Edits one cue's repeat count through three cooperating parts: the painted control, its popup and
 * a value handler. A typed text reaches the handler by OnTextEnter, a pressed button by the
 * popup's value_signal and OnPopupValue. The handler's value_changed then leads to
 * OnHandlerChanged, which turns the count into a command on the cue. The way back runs from the
 * cue's repeat signal through a posted UpdateFromQ, which reads the count under the cue's lock and
 * hands it to the handler. SetQ has to bind a cue before any of this has an effect.
 */
#include "app/component/NumRepeatCtrl.h"

#include "app/component/GuiPost.h"
#include "app/creator/TimelineCommands.h"
#include "common/logger/Logger.h"
#include "common/ui/ywButton.h"

#include <wx/dcbuffer.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>
#include <wx/xrc/xmlres.h>

namespace yoreva::app {

namespace {

constexpr wchar_t kInfinity[] = L"\u221E";
constexpr int kMaxRepeat = 32;

}  // namespace

// ----- RepeatValueHandler -----

wxString RepeatValueHandler::GetText() {
  if (GetValue() == -1) return wxString(kInfinity);
  return ui::ywTextCtrlHandler<int>::GetText();
}

bool RepeatValueHandler::Verify(int& value) {
  // The value is corrected in place: 50 becomes 32 and is accepted. 0 and -5 fail both tests and
  // are refused, while -1 passes as endless.
  if (value > kMaxRepeat) value = kMaxRepeat;
  return value == -1 || value >= 1;
}

// ----- NumRepeatPopup -----

NumRepeatPopup::NumRepeatPopup(wxWindow* parent) : wxPopupTransientWindow(parent, wxBORDER_NONE) {
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  text_ctrl = new wxTextCtrl(this, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize,
                             wxTE_PROCESS_ENTER | wxBORDER_NONE, wxDefaultValidator, "text");
  sizer->Add(text_ctrl, 0, wxEXPAND);
  entries.push_back({-1, kInfinity, nullptr});
  for (int value = 1; value <= 8; ++value) entries.push_back({value, std::to_wstring(value), nullptr});
  // By reference, so that the button pointer is kept in the entry itself. The sizer stacks the
  // buttons in the order of the entries, under the text field.
  for (Entry& entry : entries) {
    auto* button = new ui::ywButton;
    if (!wxXmlResource::Get()->LoadObject(button, this, "button_template", "ywButton")) {
      // Without the program's templates (a window hosted on its own): the template's looks.
      button->Create(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, ui::ResIcon(), wxString(), 0, 0, "button");
      button->SetBackgroundColour(wxColour(0x19, 0x19, 0x1A));
      button->SetForegroundColour(*wxWHITE);
      button->SetHoverColour(wxColour(0x93, 0x93, 0x99));
      button->SetSelectedColour(wxColour(0x27, 0xB3, 0xEE));
    }
    button->SetId(entry.value + kIdBase);
    button->SetLabel(entry.label);
    button->SetClickOnPress(true);
    button->Bind(wxEVT_BUTTON, &NumRepeatPopup::OnButton, this);
    entry.button = button;
    sizer->Add(button, 0, wxEXPAND);
  }
  SetSizerAndFit(sizer);
}

NumRepeatPopup::~NumRepeatPopup() = default;

void NumRepeatPopup::OnButton(wxCommandEvent& event) {
  const int id = event.GetId();
  // Subtracting kIdBase recovers the count: id 6012 gives 3 and 6008 gives -1. Id 6009 would stand
  // for a count of 0 and is passed over, like any id below 6008.
  if (id == kIdBase - 1 || id >= kIdBase + 1) value_signal(id - kIdBase);
}

// ----- NumRepeatCtrl -----

// clang-format off
wxBEGIN_EVENT_TABLE(NumRepeatCtrl, wxWindow)
  EVT_PAINT(NumRepeatCtrl::OnPaint)
  EVT_LEFT_DOWN(NumRepeatCtrl::OnLeftDown)
wxEND_EVENT_TABLE()
// clang-format on

NumRepeatCtrl::NumRepeatCtrl(wxWindow* parent) : wxWindow(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, "panel") {
  // wxAutoBufferedPaintDC in OnPaint requires this style; the handler therefore clears the whole
  // background itself.
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  SetBackgroundColour(wxColour(25, 25, 26));
  SetForegroundColour(*wxWHITE);
  // The popup is a child window, so wxWidgets destroys it with the control and no delete is needed
  // here.
  popup = new NumRepeatPopup(this);
  popup_connection_ = popup->value_signal.connect([this](int value) { OnPopupValue(value); });
  popup->text_ctrl->Bind(wxEVT_TEXT_ENTER, &NumRepeatCtrl::OnTextEnter, this);
  handler = std::make_shared<RepeatValueHandler>();
  handler->Attach(this);
}

NumRepeatCtrl::~NumRepeatCtrl() = default;

// Closes the popup and cuts both connections before the cue is replaced, so that neither an open
// list nor the old cue's signal acts on the new binding. The cue's lock ends with the if block;
// UpdateFromQ then takes it again for its own read.
void NumRepeatCtrl::SetQ(std::shared_ptr<core::Timeline::Q> q) {
  popup->Dismiss();
  cue_connection.disconnect();
  handler_connection.disconnect();
  cue = std::move(q);
  if (cue) {
    core::ItemLock lock(*cue);
    // Any thread: only the refresh is posted, and it runs only while the control lives.
    cue_connection = cue->connect_repeat(
        [this, token = std::weak_ptr<bool>(alive_)](int) { PostWhileAlive(token, [this] { UpdateFromQ(); }); });
    handler_connection = handler->value_changed.connect([this](int value) { OnHandlerChanged(value); });
  }
  UpdateFromQ();
}

void NumRepeatCtrl::UpdateFromQ() {
  if (!cue) {
    // The old text is kept, but OnPaint draws only the background while the control is disabled,
    // so the control looks blank.
    Disable();
    Refresh();
    return;
  }
  {
    core::ItemLock lock(*cue);
    handler->SetValue(cue->repeat);
  }
  Enable();
  Refresh();
}

void NumRepeatCtrl::SetText(const wxString& value) {
  text = value.ToStdWstring();
  // A hidden field needs no update, because ShowPopup fills it from text each time it opens.
  // ChangeValue sets the field without sending a text event.
  if (popup->text_ctrl->IsShownOnScreen()) popup->text_ctrl->ChangeValue(value);
  Refresh();
}

void NumRepeatCtrl::OnPaint(wxPaintEvent&) {
  wxAutoBufferedPaintDC dc(this);
  dc.SetBackground(wxBrush(GetBackgroundColour()));
  dc.Clear();
  if (!IsEnabled()) return;
  dc.SetFont(GetFont());
  dc.SetTextForeground(GetForegroundColour());
  dc.DrawLabel(text, wxRect(GetClientSize()), wxALIGN_RIGHT | wxALIGN_CENTER_VERTICAL);
}

void NumRepeatCtrl::OnLeftDown(wxMouseEvent&) {
  LOG(log::Debug, "NumRepeatCtrl::OnLeftDown");
  if (!IsEnabled()) return;
  // The event is not passed on, so the click would leave the focus where it was (a field that
  // captures keys, say): the control takes it before its list opens.
  SetFocus();
  ShowPopup();
}

// Lays the popup exactly over the control: its corner goes to the control's client origin, and the
// field inside takes the control's size and colours. The popup takes the control's width but keeps
// its own height, which the buttons need. Popup receives the field so that typing goes there.
void NumRepeatCtrl::ShowPopup() {
  wxTextCtrl* field = popup->text_ctrl;
  field->ChangeValue(text);
  field->SetSize(wxRect(wxPoint(0, 0), GetSize()));
  field->SetBackgroundColour(GetBackgroundColour());
  field->SetForegroundColour(GetForegroundColour());
  field->SelectAll();
  popup->SetSize(wxSize(GetSize().x, popup->GetSize().y));
  popup->Move(ClientToScreen(wxPoint(0, 0)));
  popup->Popup(field);
}

void NumRepeatCtrl::OnTextEnter(wxCommandEvent&) {
  LOG(log::Debug, "NumRepeatCtrl::OnTextEnter");
  wxTextCtrl* field = popup->text_ctrl;
  if (!field->IsShown()) return;
  // On success the handler's form of the count is shown, so a typed 40 reads 32 afterwards. A
  // refused entry leaves text alone, and the field goes back to the previous count.
  if (handler->Commit(field->GetValue())) text = handler->GetText().ToStdWstring();
  field->ChangeValue(text);
  popup->Dismiss();
  Refresh();
}

void NumRepeatCtrl::OnPopupValue(int value) {
  if (value != -1 && value <= 0) return;
  handler->UpdateValue(value);
  popup->Dismiss();
}

void NumRepeatCtrl::OnHandlerChanged(int value) {
  if (!cue) return;
  // A null command means there is nothing to run, so no undo step is made.
  if (const std::shared_ptr<QRepeatCommand> command = CreateQRepeatCommand(cue, value)) ExecuteCommand(this, command);
}

}  // namespace yoreva::app
